// The bundle under the conditions hosts create: every sample rate and block size we know hosts
// to use, every model and quality, full-scale and near-denormal input, and automation arriving
// from another thread on every block. No output sample may be NaN, infinite or subnormal, and
// none may stray far from what the models can produce.

#include <iostream>

#include "AudioThread.h"
#include "AutomationThread.h"
#include "TestSupport.h"

using namespace velmora;
using namespace velmora::hosttest;

namespace
{
    constexpr float outputBound = expected::outputBound;

    constexpr double secondsPerCombination = 0.15;
    constexpr int minimumBlocksPerCombination = 8;

    constexpr auto modelNames = expected::parameter ("MODEL").choices;
    constexpr auto qualityNames = expected::parameter ("QUALITY").choices;
    constexpr auto numModels = (int) modelNames.size();
    constexpr auto numQualities = (int) qualityNames.size();

    struct BlockPattern
    {
        juce::String name;
        std::vector<int> sizes; // used in turn, repeating
        int maximum() const { return *std::max_element (sizes.begin(), sizes.end()); }
    };

    // What some hosts send: sizes that change from block to block, between 1 and the prepared
    // maximum, both ends included.
    BlockPattern varyingBlocks()
    {
        constexpr int maximum = 1024;
        juce::Random random (20240611);
        BlockPattern pattern { "varying 1-" + juce::String (maximum), { 1, maximum } };

        for (int i = 0; i < 21; ++i)
            pattern.sizes.push_back (1 + random.nextInt (maximum));

        return pattern;
    }

    std::vector<BlockPattern> blockPatterns()
    {
        std::vector<BlockPattern> patterns;

        for (const auto size : { 1, 32, 64, 480, 512, 2048 })
            patterns.push_back ({ juce::String (size), { size } });

        patterns.push_back (varyingBlocks());
        return patterns;
    }

    // Stereo programme in 10 ms segments that take turns: full-scale tones (a sine left, a square
    // right); exact silence; a sine near Nyquist with full-scale noise; a tone at 1e-36, so that
    // the filters and the mix compute numbers below the normal range; full-scale DC steps.
    juce::AudioBuffer<float> makeGauntletProgramme (double sampleRate)
    {
        const auto segment = juce::roundToInt (sampleRate / 100.0);
        const auto numSamples = 10 * segment;
        juce::AudioBuffer<float> programme (2, numSamples);
        juce::Random noise (77);
        const auto twoPi = juce::MathConstants<double>::twoPi;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto t = i / sampleRate;
            const auto positionInSegment = i % segment;
            double left = 0.0, right = 0.0;

            switch ((i / segment) % 5)
            {
                case 0:
                    left = std::sin (twoPi * 997.0 * t);
                    right = std::sin (twoPi * 110.0 * t) >= 0.0 ? 1.0 : -1.0;
                    break;
                case 1:
                    break;
                case 2:
                    left = std::sin (twoPi * 0.45 * sampleRate * t);
                    right = noise.nextDouble() * 2.0 - 1.0;
                    break;
                case 3:
                    left = right = 1.0e-36 * std::sin (twoPi * 440.0 * t);
                    break;
                default:
                    left = positionInSegment < segment / 2 ? 1.0 : -1.0;
                    right = -left;
                    break;
            }

            programme.setSample (0, i, (float) left);
            programme.setSample (1, i, (float) right);
        }

        // Only the output is under test: the input itself holds no subnormal number.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
                if (std::fpclassify (programme.getSample (ch, i)) == FP_SUBNORMAL)
                    programme.setSample (ch, i, 0.0f);

        return programme;
    }

    float normalisedChoice (int index, int numChoices)
    {
        return (float) index / (float) (numChoices - 1);
    }

    struct HostParameters
    {
        juce::AudioProcessorParameter *intensity, *model, *quality, *autoGain;
    };

    // Moves a choice parameter away from the combination's own value for one step, every so
    // many samples of audio, taking each of the other choices in turn.
    struct Excursion
    {
        juce::AudioProcessorParameter* parameter;
        int home, numChoices;
        juce::int64 everySamples;
        juce::int64 taken = 0;
        bool away = false;

        void step (juce::int64 samplesSoFar)
        {
            if (away)
            {
                parameter->setValueNotifyingHost (normalisedChoice (home, numChoices));
                away = false;
            }
            else if (samplesSoFar / everySamples > taken)
            {
                ++taken;
                const auto elsewhere = (home + 1 + (int) (taken % (numChoices - 1))) % numChoices;
                parameter->setValueNotifyingHost (normalisedChoice (elsewhere, numChoices));
                away = true;
            }
        }
    };

    // The automation a host plays while one combination (model, quality) runs, a step per block:
    // INTENSITY sweeps 0 to 100 and back every 64 steps, landing on both ends; AUTOGAIN toggles
    // every 5 steps once warmed up; MODEL moves elsewhere for a step every 15 ms of audio, and
    // QUALITY every 25 ms.
    class HostAutomation
    {
    public:
        HostAutomation (const HostParameters& p, int model, int quality, double sampleRate)
            : parameters (p),
              modelExcursion { p.model, model, numModels, std::lround (0.015 * sampleRate) },
              qualityExcursion { p.quality, quality, numQualities, std::lround (0.025 * sampleRate) }
        {
        }

        void operator() (int step, juce::int64 samplesSoFar)
        {
            const auto phase = step % 64;
            parameters.intensity->setValueNotifyingHost ((float) (phase <= 32 ? phase : 64 - phase) / 32.0f);

            if (step % 5 == 0)
                parameters.autoGain->setValueNotifyingHost ((step / 5) % 2 == 0 ? 1.0f : 0.0f);

            modelExcursion.step (samplesSoFar);
            qualityExcursion.step (samplesSoFar);
        }

    private:
        const HostParameters& parameters;
        Excursion modelExcursion, qualityExcursion;
    };

    class HostGauntlet : public testing::TestWithParam<double>
    {
    };
} // namespace

TEST_P (HostGauntlet, EveryBlockSizeModelAndQualityUnderAutomation)
{
    const auto sampleRate = GetParam();
    auto plugin = loadVelmora();
    ASSERT_NE (plugin, nullptr);

    const HostParameters parameters { plugin->findParameter ("INTENSITY"),
                                      plugin->findParameter ("MODEL"),
                                      plugin->findParameter ("QUALITY"),
                                      plugin->findParameter ("AUTOGAIN") };
    ASSERT_TRUE (parameters.intensity != nullptr && parameters.model != nullptr && parameters.quality != nullptr
                 && parameters.autoGain != nullptr);

    const auto programme = makeGauntletProgramme (sampleRate);
    int combinations = 0;
    juce::int64 blocks = 0, steps = 0;
    float largest = 0.0f;

    for (const auto& pattern : blockPatterns())
    {
        const auto samples = std::max ((juce::int64) std::lround (secondsPerCombination * sampleRate),
                                       (juce::int64) minimumBlocksPerCombination * pattern.maximum());

        for (int model = 0; model < numModels; ++model)
        {
            for (int quality = 0; quality < numQualities; ++quality)
            {
                SCOPED_TRACE (juce::String (sampleRate) + " Hz, blocks of " + pattern.name + ", " + modelNames[(size_t) model] + ", "
                              + qualityNames[(size_t) quality]);

                // The framework's VST3 host queues values set off the message thread for the
                // plug-in's edit controller and hands them on at its next flush, which would
                // otherwise land the last combination's automation on top of the values set here.
                // A save flushes the queue.
                plugin->getState();

                parameters.model->setValueNotifyingHost (normalisedChoice (model, 4));
                parameters.quality->setValueNotifyingHost (normalisedChoice (quality, 3));
                parameters.intensity->setValueNotifyingHost (1.0f);
                parameters.autoGain->setValueNotifyingHost (0.0f);
                plugin->prepare (sampleRate, pattern.maximum());

                AutomationThread automation (HostAutomation (parameters, model, quality, sampleRate));
                AudioThread audio (*plugin, programme, pattern.sizes, samples, &automation);
                audio.dispatchMessagesUntilFinished();
                automation.stop();

                const auto& audit = audio.getAudit();
                EXPECT_EQ (audit.samples, samples);
                EXPECT_FALSE (audit.hasBadSamples()) << audit.describe();
                EXPECT_LE (audit.largest, outputBound) << audit.describe();

                ++combinations;
                blocks += audio.blocksProcessed();
                steps += automation.stepsApplied();
                largest = std::max (largest, audit.largest);
            }
        }
    }

    plugin->release();

    std::cout << "[ gauntlet ] " << sampleRate << " Hz: " << combinations << " combinations (block patterns x models x qualities), "
              << blocks << " blocks, " << steps << " automation steps, largest output " << largest << std::endl;
}

INSTANTIATE_TEST_SUITE_P (AtEachSampleRate,
                          HostGauntlet,
                          testing::Values (22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0),
                          [] (const testing::TestParamInfo<double>& rate) { return std::to_string ((int) rate.param) + "Hz"; });
