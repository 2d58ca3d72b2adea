/*
 * Reimplements the saturator's signal path as a test reference. prepare builds a 2x and a 4x
 * oversampler, designs one tone filter per channel for each stage, and sizes the per-channel state
 * vectors, which are all indexed by channel. It also sets the latency and the delay line that
 * feeds the input meters. process then clears the unused inputs and handles a change of quality.
 * It meters the input, saturates at host rate or oversampled, follows the output level, optionally
 * evens out the gain, crossfades against the delayed dry input for bypass, and meters the output.
 * prepare must run before process; release zeroes that state but keeps its sizes.
 */
#include "ReferenceSaturator.h"

#include <cmath>

namespace velmora::test
{
    namespace
    {
        // The values settings.model selects; applySaturation ignores any model outside 0 to 3.
        enum ModelIndex
        {
            magnetic = 0,
            tube = 1,
            transformer = 2,
            diode = 3
        };

        // A NaN passes through unchanged, as a plain comparison chain lets it.
        float limit (float value, float lowest, float highest)
        {
            if (value < lowest)
                return lowest;

            if (value > highest)
                return highest;

            return value;
        }

        // One stage doubles the rate and two stages quadruple it. Integer latency is not
        // requested, so the reported latency may be fractional. initProcessing sizes the internal
        // buffers for blocks up to maximumBlockSize.
        std::unique_ptr<juce::dsp::Oversampling<float>> makeOversampler (int numChannels, size_t numStages, int maximumBlockSize)
        {
            auto oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
                static_cast<size_t> (numChannels),
                numStages,
                juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                true,
                false);
            oversampler->initProcessing (static_cast<size_t> (maximumBlockSize));
            return oversampler;
        }

        // Every channel gets the same design, written into its existing coefficient object; the
        // reset clears any state left from an earlier design.
        void designInto (std::vector<juce::dsp::IIR::Filter<float>>& filters,
                         const juce::dsp::IIR::Coefficients<float>& design)
        {
            for (auto& filter : filters)
            {
                *filter.coefficients = design;
                filter.reset();
            }
        }
    } // namespace

    // Order matters: the oversamplers must exist before reportLatencyOf reads their latency, and
    // latencySamples must be set before restartInputHistory sizes the delay lines with it.
    void ReferenceSaturator::prepare (double sampleRate, int maximumBlockSize, int numChannels, int quality)
    {
        const auto channels = static_cast<size_t> (numChannels);

        oversamplerMid = makeOversampler (numChannels, 1, maximumBlockSize);
        oversamplerHigh = makeOversampler (numChannels, 2, maximumBlockSize);

        transformerLowPeak.resize (channels);
        transformerHighShelf.resize (channels);
        designInto (transformerLowPeak,
                    *Coefficients::makePeakFilter (sampleRate, 60.0f, 0.7f, juce::Decibels::decibelsToGain (2.0f)));
        designInto (transformerHighShelf,
                    *Coefficients::makeHighShelf (sampleRate, 8000.0f, 0.7f, juce::Decibels::decibelsToGain (1.0f)));

        tubePeak.resize (channels);
        designInto (tubePeak, *Coefficients::makePeakFilter (sampleRate, 3000.0f, 0.7f, juce::Decibels::decibelsToGain (1.5f)));

        magneticLowPeak.resize (channels);
        magneticLowPass.resize (channels);
        magnetisation.resize (channels, 0.0f);
        magneticLastInput.resize (channels, 0.0f);
        designInto (magneticLowPeak, *Coefficients::makePeakFilter (sampleRate, 80.0f, 0.7f, juce::Decibels::decibelsToGain (2.5f)));
        designInto (magneticLowPass, *Coefficients::makeLowPass (sampleRate, 12000.0f, 0.707f));

        inputRms.resize (channels, 0.0f);
        outputRms.resize (channels, 0.0f);

        const auto fs = static_cast<float> (sampleRate);
        // Smoothing factor of a one-pole follower with a 100 ms constant, e.g. 48 kHz gives
        // exp(-1/4800) ≈ 0.999792; updateRmsFollowers applies it once per block, not once per
        // sample.
        rmsSmoothing = ::expf (-1.0f / (0.1f * fs));

        activeQuality = quality;
        reportLatencyOf (activeQuality);

        inputHistory.resize (channels);
        restartInputHistory();

        // A crossfade lasts 10 ms, rounded to whole samples.
        crossfadeLength = static_cast<int> (std::lround (sampleRate / 100.0));
        // At 48 kHz crossfadeLength is 480; the bypass history starts empty.
        everyInput.assign (channels, {});
        runSincePreparation = false;
    }

    // Each delay line holds exactly latencySamples zeros, so it delays by the latency now
    // reported.
    void ReferenceSaturator::restartInputHistory()
    {
        for (auto& history : inputHistory)
            history.assign (static_cast<size_t> (latencySamples), 0.0f);
    }

    // Pushing first and reading the front afterwards gives a delay of exactly the deque's length.
    // With a latency of 3, output sample i is input sample i-3, preceded by the three zeros. With
    // a latency of 0, each sample comes out unchanged. Channels beyond the prepared count are
    // copied undelayed.
    juce::AudioBuffer<float> ReferenceSaturator::inputAsTheFollowersHearIt (const juce::AudioBuffer<float>& buffer)
    {
        juce::AudioBuffer<float> heard (buffer);

        for (int channel = 0; channel < juce::jmin (buffer.getNumChannels(), static_cast<int> (inputHistory.size())); ++channel)
        {
            auto& history = inputHistory[(size_t) channel];

            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                history.push_back (buffer.getSample (channel, i));
                heard.setSample (channel, i, history.front());
                history.pop_front();
            }
        }

        return heard;
    }

    // Clears signal state but keeps vector sizes, latency, quality and crossfade length, so
    // process may follow without a new prepare. towardsDry is left as it is, but clearing
    // runSincePreparation makes the next block set it again from the switch.
    void ReferenceSaturator::release()
    {
        if (oversamplerMid != nullptr)
            oversamplerMid->reset();

        if (oversamplerHigh != nullptr)
            oversamplerHigh->reset();

        for (auto* filters : { &transformerLowPeak, &transformerHighShelf, &tubePeak, &magneticLowPeak, &magneticLowPass })
            for (auto& filter : *filters)
                filter.reset();

        for (auto* values : { &magnetisation, &magneticLastInput, &inputRms, &outputRms })
            std::fill (values->begin(), values->end(), 0.0f);

        restartInputHistory();

        everyInput.assign (everyInput.size(), {});
        runSincePreparation = false;
    }

    void ReferenceSaturator::applyBypass (juce::AudioBuffer<float>& processed, const juce::AudioBuffer<float>& input, bool bypassed)
    {
        // The first block after preparation starts where the switch is; every later change of
        // the switch moves one crossfade step per sample, in either direction. A block without
        // channels does not count.
        if (processed.getNumChannels() == 0)
            return;

        if (! runSincePreparation)
            towardsDry = bypassed ? crossfadeLength : 0;

        runSincePreparation = true;
        // Every channel restarts from the same step, so all channels follow one ramp, and
        // towardsDry ends where that ramp ends. With length 480 and the switch turned on from 0, a
        // 256-sample block ends at 256/480 dry. The step moves before it is used, so the first
        // ramped sample is already 1/480 dry.
        const auto stepsAtStart = towardsDry;

        for (int channel = 0; channel < juce::jmin (processed.getNumChannels(), static_cast<int> (everyInput.size())); ++channel)
        {
            auto& history = everyInput[(size_t) channel];
            // The input is appended to the channel's history, which grows by every block until
            // release or prepare. blockStart is where this block begins in it, so the delayed dry
            // sample sits latencySamples further back; before that much input exists, the dry part
            // is 0.
            const auto blockStart = static_cast<int> (history.size());

            for (int i = 0; i < input.getNumSamples(); ++i)
                history.push_back (input.getSample (channel, i));

            towardsDry = stepsAtStart;

            for (int i = 0; i < processed.getNumSamples(); ++i)
            {
                if (bypassed && towardsDry < crossfadeLength)
                    ++towardsDry;
                else if (! bypassed && towardsDry > 0)
                    --towardsDry;

                // The dry stream: the input as it came, as late as the latency now reported.
                const auto sourceIndex = blockStart + i - latencySamples;
                const auto dry = sourceIndex >= 0 ? history[(size_t) sourceIndex] : 0.0f;
                const auto wet = processed.getSample (channel, i);
                const auto dryShare = static_cast<float> (towardsDry) / static_cast<float> (crossfadeLength);

                processed.setSample (channel, i, (1.0f - dryShare) * wet + dryShare * dry);
            }
        }
    }

    // Only quality 1 and 2 add latency, and only once their oversampler exists; the fractional
    // latency is truncated towards zero.
    void ReferenceSaturator::reportLatencyOf (int quality)
    {
        float latency = 0.0f;

        if (quality == 2 && oversamplerHigh != nullptr)
            latency = oversamplerHigh->getLatencyInSamples();
        else if (quality == 1 && oversamplerMid != nullptr)
            latency = oversamplerMid->getLatencyInSamples();

        latencySamples = static_cast<int> (latency);
    }

    void ReferenceSaturator::process (juce::AudioBuffer<float>& buffer, const ReferenceSettings& settings, int numInputChannels)
    {
        const juce::ScopedNoDenormals noDenormals;

        const auto numSamples = buffer.getNumSamples();
        const auto numOutputChannels = static_cast<int> (inputRms.size());

        // Clears from the first missing input up to the prepared channel count, so the buffer is
        // expected to have at least that many channels.
        if (numInputChannels >= 0)
            for (auto channel = numInputChannels; channel < numOutputChannels; ++channel)
                buffer.clear (channel, 0, numSamples);

        // On a change of quality, the latency, the delay line feeding the input meters and both
        // oversamplers start over. A new latency also moves where applyBypass reads its dry
        // sample.
        if (settings.quality != activeQuality)
        {
            activeQuality = settings.quality;
            reportLatencyOf (activeQuality);
            restartInputHistory();

            if (oversamplerMid != nullptr)
                oversamplerMid->reset();

            if (oversamplerHigh != nullptr)
                oversamplerHigh->reset();
        }

        // The unsaturated, cleared input, kept as the bypass's dry source.
        const juce::AudioBuffer<float> input (buffer);

        inputLevelDb = measurePeakDb (buffer);
        // The input meter is undelayed, while the input followers hear the delayed copy, so that
        // they line up with the output followers.
        updateRmsFollowers (inputAsTheFollowersHearIt (buffer), inputRms);

        const auto modelInRange = settings.model >= 0 && settings.model <= 3;

        if (settings.quality == 0)
        {
            // With no channels, the output meter is set to its floor and the output followers,
            // auto gain and bypass are skipped.
            if (buffer.getNumChannels() == 0)
            {
                outputLevelDb = -100.0f;
                return;
            }

            if (numSamples >= 1 && modelInRange)
                applySaturation (juce::dsp::AudioBlock<float> (buffer), settings.model, settings.intensity);
        }
        else
        {
            // Quality 1 selects the 2x oversampler; any other non-zero quality selects the 4x one.
            auto* oversampler = settings.quality == 1 ? oversamplerMid.get() : oversamplerHigh.get();

            if (oversampler != nullptr)
            {
                juce::dsp::AudioBlock<float> hostRateBlock (buffer);
                // Saturation runs on the oversampled block; processSamplesDown then filters it
                // back down into buffer.
                auto upsampled = oversampler->processSamplesUp (hostRateBlock);

                if (upsampled.getNumChannels() >= 1 && upsampled.getNumSamples() >= 1 && modelInRange)
                    applySaturation (upsampled, settings.model, settings.intensity);

                oversampler->processSamplesDown (hostRateBlock);
            }
        }

        // The output followers hear the saturated signal before auto gain and bypass, so auto gain
        // compares it with the input of the same block.
        updateRmsFollowers (buffer, outputRms);

        if (settings.autoGain > 0.5f)
            applyAutoGain (buffer);

        applyBypass (buffer, input, settings.bypassed);

        outputLevelDb = measurePeakDb (buffer);
    }

    // Below 0.1 the block is left untouched, and no filter or magnetic state advances. Otherwise
    // mix is the wet share and drive grows with it; for example tube at intensity 50 gives mix
    // 0.5, dry 0.5 and drive 1 + 4.5 × 0.5 = 3.25.
    void ReferenceSaturator::applySaturation (juce::dsp::AudioBlock<float> block, int model, float intensity)
    {
        if (intensity < 0.1f)
            return;

        const auto mix = intensity / 100.0f;
        const auto dry = 1.0f - mix;

        float k = 0.0f;

        switch (model)
        {
            case magnetic:    k = 3.0f; break;
            case tube:        k = 4.5f; break;
            case transformer: k = 7.5f; break;
            case diode:       k = 6.0f; break;
            default:          return;
        }

        const auto drive = 1.0f + k * mix;

        // The block's channel index also indexes the per-channel filters and magnetic state, so
        // the block cannot have more channels than were prepared.
        for (size_t channel = 0; channel < block.getNumChannels(); ++channel)
        {
            auto* samples = block.getChannelPointer (channel);

            for (size_t i = 0; i < block.getNumSamples(); ++i)
            {
                const auto x = samples[i];
                float w = 0.0f;

                switch (model)
                {
                    case magnetic:
                        w = magneticSample (x, drive, channel);
                        break;
                    case tube:
                        w = tubePeak[channel].processSample (tubeShape (x, drive));
                        break;
                    case transformer:
                        w = transformerHighShelf[channel].processSample (
                            transformerLowPeak[channel].processSample (transformerShape (x, drive)));
                        break;
                    // Only the diode model reaches this branch, because the first switch returned
                    // on any other value.
                    default:
                        w = diodeShape (x, drive);
                        break;
                }

                const auto dryPart = x * dry;
                const auto wetPart = w * mix;
                samples[i] = dryPart + wetPart;
            }
        }
    }

    // Keeps a magnetisation M per channel and steps it by the change in field, dH = H − P, clamped
    // to ±0.3. Man is the Langevin function of the effective field He, and S is its slope times
    // 2.5. For x = 0.04, drive 2.5 and zero state: H = 0.1, He = 0.25, Man ≈ 0.0830, S ≈ 0.823, D
    // ≈ 0.1992 and dM ≈ 1.075, so N ≈ 0.1075 before the two filters.
    float ReferenceSaturator::magneticSample (float x, float drive, size_t channel)
    {
        const auto M = magnetisation[channel];
        const auto P = magneticLastInput[channel];

        const auto H = drive * x;
        const auto dH = limit (H - P, -0.3f, 0.3f);
        // A field that does not change counts as rising.
        const auto direction = dH >= 0.0f ? 1.0f : -1.0f;

        const auto He = (M * 0.01f + H) / 0.4f;

        // Below |He| = 0.3 the Langevin function and its slope come from their Taylor series;
        // above, from the closed forms.
        float Man = 0.0f;
        float S = 0.0f;

        if (std::abs (He) < 0.3f)
        {
            // The series are L(x) = x/3 − x³/45 + 2x⁵/945 − x⁷/4725 and its derivative 1/3 − x²/15
            // + 2x⁴/189 − x⁶/675. The 2.5 in S is 1/0.4, the slope of He with respect to H.
            const auto x2 = He * He;
            const auto c1 = 1.0f / 3.0f, c3 = 1.0f / 45.0f, c5 = 2.0f / 945.0f, c7 = 1.0f / 4725.0f;
            const auto d0 = 1.0f / 3.0f, d2 = 1.0f / 15.0f, d4 = 2.0f / 189.0f, d6 = 1.0f / 675.0f;

            Man = He * (c1 - x2 * (c3 - x2 * (c5 - x2 * c7)));
            S = 2.5f * (d0 - x2 * (d2 - x2 * (d4 - x2 * d6)));
        }
        else
        {
            // With E = exp(2He), (E+1)/(E−1) is coth He; the exponent is clamped to ±30 so that E
            // stays finite.
            const auto E = ::expf (limit (2.0f * He, -30.0f, 30.0f));
            Man = (E + 1.0f) / (E - 1.0f) - 1.0f / He;

            const auto h = limit (He, -15.0f, 15.0f);
            const auto E2 = ::expf (2.0f * h);
            const auto q = (E2 + 1.0f) / (E2 - 1.0f);
            // The Langevin slope is 1/h² + 1 − coth² h, with h clamped to ±15 before the
            // exponential.
            S = (1.0f / (h * h) + (1.0f - q * q)) * 2.5f;
        }

        const auto D = direction * 0.2f + (Man - M) * (-0.01f);
        const auto dM = std::abs (D) > 0.01f ? (Man - M) / D + 0.8f * S
                                             : 0.8f * S;

        // dM is clamped to ±5 and the new magnetisation to ±1. A non-finite result restarts at 0,
        // and values under 1e-8 are flushed to zero.
        auto N = limit (limit (dM, -5.0f, 5.0f) * dH + M, -1.0f, 1.0f);

        if (! std::isfinite (N))
            N = 0.0f;

        if (std::abs (N) < 0.00000001f)
            N = 0.0f;

        magnetisation[channel] = N;
        magneticLastInput[channel] = H;

        return magneticLowPass[channel].processSample (magneticLowPeak[channel].processSample (N));
    }

    // Positive input goes through u/(|u|+1) and negative input through tanh(1.5u)/1.5, which is
    // asymmetric. An even term 0.1v², signed like v, is added. For u = 1: v = 0.5, giving (0.025 +
    // 0.5) × 1.2 = 0.63.
    float ReferenceSaturator::tubeShape (float x, float drive)
    {
        const auto u = drive * x;
        const auto v = u >= 0.0f ? u / (std::abs (u) + 1.0f)
                                 : ::tanhf (1.5f * u) / 1.5f;
        const auto s = v > 0.0f ? 1.0f : -1.0f;
        return (((v * v) * 0.1f) * s + v) * 1.2f;
    }

    float ReferenceSaturator::transformerShape (float x, float drive)
    {
        // Bounded to ±0.8 with unit slope at zero.
        return ::tanhf ((drive * x) / 0.8f) * 0.8f;
    }

    float ReferenceSaturator::diodeShape (float x, float drive)
    {
        const auto u = drive * x;
        // For u = 1: v = 1/2^0.7 ≈ 0.6156, giving 0.554 + 0.0233 ≈ 0.577.
        const auto v = u / ::powf (std::abs (u) + 1.0f, 0.7f);
        return v * 0.9f + ((v * v) * v) * 0.1f;
    }

    float ReferenceSaturator::measurePeakDb (const juce::AudioBuffer<float>& buffer)
    {
        // The peak is taken over all channels; anything at or below 1e-5, which is −100 dB,
        // reports the −100 floor.
        const auto peak = buffer.getMagnitude (0, buffer.getNumSamples());

        if (peak > 0.00001f)
            return juce::Decibels::gainToDecibels (peak);

        return -100.0f;
    }

    void ReferenceSaturator::updateRmsFollowers (const juce::AudioBuffer<float>& buffer, std::vector<float>& followers) const
    {
        const auto numSamples = buffer.getNumSamples();

        // An empty block carries no level: the followers keep their values.
        if (numSamples == 0)
            return;

        const auto numChannels = juce::jmin (buffer.getNumChannels(), static_cast<int> (followers.size()));

        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto* samples = buffer.getReadPointer (channel);
            float sum = 0.0f;

            for (int i = 0; i < numSamples; ++i)
                sum += samples[i] * samples[i];

            const auto rms = std::sqrt (sum / static_cast<float> (numSamples));
            // One smoothing step per block, towards that block's RMS. For example, from 0 towards
            // an RMS of 0.5 at 48 kHz the follower reaches ≈ 0.000104. Values under 1e-8 are
            // flushed to 0.
            auto value = rmsSmoothing * followers[(size_t) channel] + (1.0f - rmsSmoothing) * rms;

            if (value < 0.00000001f)
                value = 0.0f;

            followers[(size_t) channel] = value;
        }
    }

    void ReferenceSaturator::applyAutoGain (juce::AudioBuffer<float>& buffer) const
    {
        const auto numChannels = juce::jmin (buffer.getNumChannels(), static_cast<int> (outputRms.size()));

        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto outputLevel = outputRms[(size_t) channel];

            // The negated test also skips a NaN level; near-silent output keeps its gain.
            if (! (outputLevel > 0.000001f))
                continue;

            // Matches the output level to the input level, e.g. input 0.2 and output 0.4 give a
            // gain of 0.5, clamped to between 0.1 and 10.
            const auto gain = limit (inputRms[(size_t) channel] / outputLevel, 0.1f, 10.0f);
            auto* samples = buffer.getWritePointer (channel);

            for (int i = 0; i < buffer.getNumSamples(); ++i)
                samples[i] = samples[i] * gain;
        }
    }
} // namespace velmora::test
