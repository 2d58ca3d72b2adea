#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"
#include "dsp/SaturationModels.h"

#include <cmath>
#include <vector>

// The hysteresis model in single precision against the same model in double precision, and
// the absence of noise on steady tones where a producer would hear it. The Langevin curve and
// its slope are where single precision is fragile: their closed forms cancel near zero field,
// and the hysteresis integrates whatever error they leave.

using namespace velmora::test;
namespace dsp = velmora::dsp;

namespace
{
    double limitTo (double value, double lo, double hi) { return value < lo ? lo : (hi < value ? hi : value); }

    // Langevin function coth (x) - 1/x and 2.5 times its slope 1/x^2 - 1/sinh^2 (x), each with
    // the model's limits on the field. Near zero the series (to x^9) is exact in double;
    // above 0.01 the closed forms lose at most a few 1e-12.
    double langevin (double he)
    {
        if (std::abs (he) < 0.01)
        {
            const auto x2 = he * he;
            return he * (1.0 / 3.0 - x2 * (1.0 / 45.0 - x2 * (2.0 / 945.0 - x2 * (1.0 / 4725.0 - x2 * (2.0 / 93555.0)))));
        }

        return 1.0 / std::tanh (limitTo (he, -15.0, 15.0)) - 1.0 / he;
    }

    double langevinSlopeTimes2p5 (double he)
    {
        if (std::abs (he) < 0.01)
        {
            const auto x2 = he * he;
            return 2.5 * (1.0 / 3.0 - x2 * (1.0 / 15.0 - x2 * (2.0 / 189.0 - x2 * (1.0 / 675.0 - x2 * (2.0 / 10395.0)))));
        }

        const auto h = limitTo (he, -15.0, 15.0);
        const auto s = std::sinh (h);
        return 2.5 * (1.0 / (h * h) - 1.0 / (s * s));
    }

    // The hysteresis step in double precision, with the same constants, limits and rules.
    struct DoubleMagnet
    {
        double magnetisation = 0.0;
        double lastInput = 0.0;

        double step (double x, double drive)
        {
            const auto M = magnetisation;
            const auto H = drive * x;
            const auto dH = limitTo (H - lastInput, -0.3, 0.3);
            const auto direction = dH >= 0.0 ? 1.0 : -1.0;
            const auto He = (M * 0.01 + H) / 0.4;
            const auto Man = langevin (He);
            const auto S = langevinSlopeTimes2p5 (He);
            const auto D = direction * 0.2 - 0.01 * (Man - M);
            const auto dM = std::abs (D) > 0.01 ? (Man - M) / D + 0.8 * S : 0.8 * S;
            auto N = limitTo (limitTo (dM, -5.0, 5.0) * dH + M, -1.0, 1.0);

            if (! std::isfinite (N) || std::abs (N) < 1.0e-8)
                N = 0.0;

            magnetisation = N;
            lastInput = H;
            return N;
        }
    };

    float sineSample (double amplitude, double frequency, double sampleRate, int index)
    {
        return static_cast<float> (amplitude * std::sin (juce::MathConstants<double>::twoPi * frequency * index / sampleRate));
    }

    /** The share of a signal's energy that does not repeat with the given period, in dB: the
        signal minus its average period, against the signal. This is the energy outside the
        harmonic bins (DC included) of a DFT over the same whole number of periods. */
    double aperiodicShareDb (const float* samples, int numSamples, int period)
    {
        const auto periods = numSamples / period;
        std::vector<double> average ((size_t) period, 0.0);

        for (int i = 0; i < periods * period; ++i)
            average[(size_t) (i % period)] += samples[i] / static_cast<double> (periods);

        double total = 0.0, aperiodic = 0.0;

        for (int i = 0; i < periods * period; ++i)
        {
            const auto off = samples[i] - average[(size_t) (i % period)];
            total += (double) samples[i] * samples[i];
            aperiodic += off * off;
        }

        if (aperiodic <= 0.0)
            return -std::numeric_limits<double>::infinity();

        return 10.0 * std::log10 (aperiodic / total);
    }
} // namespace

// Every steady sine of the table, from barely audible to full scale, at the host rate and at the
// rate the model sees at HIGH: single precision follows the exact model closely throughout.
TEST (MagneticPrecision, SinglePrecisionFollowsTheModelInDoublePrecision)
{
    const double levelsDb[] { -80.0, -40.0, -20.0, -6.0, 0.0 };
    const double frequencies[] { 50.0, 1000.0, 10000.0 };
    const float mixes[] { 0.1f, 0.5f, 1.0f };
    const double sampleRates[] { 48000.0, 192000.0 };

    for (auto sampleRate : sampleRates)
        for (auto levelDb : levelsDb)
            for (auto frequency : frequencies)
                for (auto mix : mixes)
                {
                    SCOPED_TRACE (std::to_string (frequency) + " Hz at " + std::to_string (levelDb) + " dBFS, mix "
                                  + std::to_string (mix) + ", " + std::to_string (sampleRate) + " Hz");

                    const auto drive = dsp::mixAmountsFor (mix * 100.0f, dsp::magneticDriveRange).drive;
                    const auto amplitude = std::pow (10.0, levelDb / 20.0);
                    float magnetisation = 0.0f, lastInput = 0.0f;
                    DoubleMagnet exact;
                    double largest = 0.0;

                    // One second, compared from the first sample on.
                    for (int i = 0; i < (int) sampleRate; ++i)
                    {
                        const auto x = sineSample (amplitude, frequency, sampleRate, i);
                        const auto single = dsp::magneticStep (x, drive, { magnetisation, lastInput });
                        largest = std::max (largest, std::abs (single - exact.step (x, drive)));
                    }

                    EXPECT_LE (largest, 1.0e-5);
                }
}

// A steady 1 kHz tone through MAGNETIC at full intensity comes out as a steady tone: whatever
// does not repeat with its period is noise the model made. Quiet tones are the telling ones.
TEST (MagneticPrecision, SteadyToneComesOutWithoutNoiseAtEveryQuality)
{
    constexpr double sampleRate = 48000.0;
    constexpr int period = 48; // 1 kHz
    constexpr int blockSize = 480;
    constexpr int settlingBlocks = 200; // two seconds
    constexpr int measuredBlocks = 10;  // a tenth of a second, a hundred periods

    const double levelsDb[] { -40.0, -26.0, -14.0, -6.0, 0.0 };

    for (int quality = LOW; quality <= HIGH; ++quality)
        for (auto levelDb : levelsDb)
        {
            SCOPED_TRACE (std::string (qualityNames[quality]) + " at " + std::to_string (levelDb) + " dBFS");

            VelmoraAudioProcessor processor;
            applySettings (processor, { MAGNETIC, quality, 100.0f, false });
            processor.prepareToPlay (sampleRate, blockSize);

            const auto amplitude = std::pow (10.0, levelDb / 20.0);
            juce::AudioBuffer<float> block (2, blockSize);
            std::vector<float> measured;
            int index = 0;

            for (int b = 0; b < settlingBlocks + measuredBlocks; ++b)
            {
                for (int i = 0; i < blockSize; ++i, ++index)
                    for (int ch = 0; ch < 2; ++ch)
                        block.setSample (ch, i, sineSample (amplitude, 1000.0, sampleRate, index));

                process (processor, block);

                if (b >= settlingBlocks)
                    measured.insert (measured.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
            }

            EXPECT_LT (aperiodicShareDb (measured.data(), (int) measured.size(), period), -80.0);
        }
}
