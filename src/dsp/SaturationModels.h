#pragma once

#include <cmath>
#include <math.h>

// The per-sample transfer functions of the four saturation characters. They are written as
// plain single-precision arithmetic in the exact order of their reference formulas (the build
// forbids FMA contraction and reassociation), because the hysteresis model in particular turns
// a one-bit difference into an audible one. The tone filters that follow three of the shapers
// are run by the saturation stage (SaturationStage); these functions cover the shaper alone.
namespace velmora::dsp
{
    // Limits v to [lo, hi]; a NaN passes through unchanged, as the callers rely on.
    inline float limit (float v, float lo, float hi) noexcept
    {
        return v < lo ? lo : (hi < v ? hi : v);
    }

    // How hard each model is driven at full intensity: drive = 1 + k * mix.
    inline constexpr float magneticDriveRange = 3.0f;
    inline constexpr float tubeDriveRange = 4.5f;
    inline constexpr float transformerDriveRange = 7.5f;
    inline constexpr float diodeDriveRange = 6.0f;

    struct MixAmounts
    {
        float mix;   // share of the shaped signal
        float dry;   // share of the untouched signal
        float drive; // gain into the shaper
    };

    inline MixAmounts mixAmountsFor (float intensityPercent, float driveRange) noexcept
    {
        const float mix = intensityPercent / 100.0f;
        return { mix, 1.0f - mix, 1.0f + driveRange * mix };
    }

    // Wet/dry blend: both products are formed, then added. For one channel (float) or both of a
    // stereo pair side by side (FloatPair).
    template <typename Sample>
    Sample blend (Sample dry, Sample wet, const MixAmounts& amounts) noexcept
    {
        return dry * Sample (amounts.dry) + wet * Sample (amounts.mix);
    }

    // Per-channel memory of the hysteresis model.
    struct MagneticState
    {
        float& magnetisation; // M, kept within [-1, 1]
        float& lastInput;     // the previous driven input H
    };

    // Magnitudes of the Taylor coefficients of the Langevin function L (x) = x/3 - x^3/45 +
    // 2x^5/945 - x^7/4725 and of its slope L'(x) = 1/3 - x^2/15 + 2x^4/189 - x^6/675, each the
    // float nearest the fraction.
    inline constexpr float langevinSeries[] { 1.0f / 3.0f, 1.0f / 45.0f, 2.0f / 945.0f, 1.0f / 4725.0f };
    inline constexpr float langevinSlopeSeries[] { 1.0f / 3.0f, 1.0f / 15.0f, 2.0f / 189.0f, 1.0f / 675.0f };

    // Jiles-Atherton style hysteresis: Langevin anhysteretic curve with shape a = 0.4,
    // mean-field coupling 0.01, pinning 0.2 and a reversible weight of 0.8 on the slope.
    // Returns the new magnetisation, which is also the model's wet signal before its filters.
    inline float magneticStep (float x, float drive, MagneticState state) noexcept
    {
        const float m = state.magnetisation;
        const float h = drive * x;

        const float dH = limit (h - state.lastInput, -0.3f, 0.3f);
        const float direction = dH >= 0.0f ? 1.0f : -1.0f;

        const float he = (m * 0.01f + h) / 0.4f;

        // The Langevin curve L (He) and its slope. Near zero both closed forms subtract two
        // nearly equal large numbers and single precision leaves only noise (S of -91.7 for
        // 0.833), which the hysteresis then integrates into hiss on quiet material; below 0.3
        // their Taylor series are exact to float precision instead. Above it, exp (2 He)
        // serves both curves: limiting 2 He to +/-30 and doubling He limited to +/-15 give the
        // same float, so one exponential (and one division) per sample is enough.
        float anhysteretic;
        float slope;

        if (std::abs (he) < 0.3f)
        {
            const float x2 = he * he;
            anhysteretic = he * (langevinSeries[0] - x2 * (langevinSeries[1] - x2 * (langevinSeries[2] - x2 * langevinSeries[3])));
            slope = 2.5f * (langevinSlopeSeries[0] - x2 * (langevinSlopeSeries[1] - x2 * (langevinSlopeSeries[2] - x2 * langevinSlopeSeries[3])));
        }
        else
        {
            const float e = ::expf (limit (2.0f * he, -30.0f, 30.0f));
            const float coth = (e + 1.0f) / (e - 1.0f);
            anhysteretic = coth - 1.0f / he;

            const float hl = limit (he, -15.0f, 15.0f);
            slope = (1.0f / (hl * hl) + (1.0f - coth * coth)) * 2.5f;
        }

        const float pinning = direction * 0.2f + (anhysteretic - m) * (-0.01f);
        const float dM = std::abs (pinning) > 0.01f ? (anhysteretic - m) / pinning + 0.8f * slope
                                                    : 0.8f * slope;

        float next = limit (limit (dM, -5.0f, 5.0f) * dH + m, -1.0f, 1.0f);
        if (! std::isfinite (next))
            next = 0.0f;
        if (std::abs (next) < 0.00000001f)
            next = 0.0f; // never let the remanence decay into denormals

        state.magnetisation = next;
        state.lastInput = h;
        return next;
    }

    // Asymmetric tube stage: rational curve for positive, tanh for negative half-waves, plus
    // a signed-square term that adds even harmonics.
    inline float tubeShape (float x, float drive) noexcept
    {
        const float u = drive * x;
        const float v = u >= 0.0f ? u / (std::abs (u) + 1.0f) : ::tanhf (1.5f * u) / 1.5f;
        const float s = v > 0.0f ? 1.0f : -1.0f;
        return (((v * v) * 0.1f) * s + v) * 1.2f;
    }

    // Symmetric transformer core: tanh clipper with a ceiling of 0.8.
    inline float transformerShape (float x, float drive) noexcept
    {
        return ::tanhf ((drive * x) / 0.8f) * 0.8f;
    }

    // Diode pair: power-law soft clipper blended with a cubic term. Memoryless.
    inline float diodeShape (float x, float drive) noexcept
    {
        const float u = drive * x;
        const float v = u / ::powf (std::abs (u) + 1.0f, 0.7f);
        return v * 0.9f + ((v * v) * v) * 0.1f;
    }
} // namespace velmora::dsp
