// The processor as hosts use it: the audio thread processing while automation arrives from other
// threads and the host saves and restores the state on its own thread. Run in the sanitizer
// trees too, where ThreadSanitizer checks the same paths for data races.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ProcessorTestSupport.h"

using namespace velmora::test;

TEST (Concurrency, AutomationAndStateWhileProcessing)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 128;

    VelmoraAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);

    std::atomic<bool> running { true };
    std::atomic<int> blocksProcessed { 0 };
    std::atomic<bool> allOutputFinite { true };

    std::thread audio ([&]
    {
        auto programme = makeProgramme (2, blockSize, sampleRate);
        juce::MidiBuffer midi;

        for (int count = 0; running.load(); ++count)
        {
            juce::AudioBuffer<float> block (programme);

            // The host's bypass switched now and then: the bypassed path runs the same pipeline.
            if ((count / 7) % 2 == 1)
                processor.processBlockBypassed (block, midi);
            else
                processor.processBlock (block, midi);

            if (! allFinite (block))
                allOutputFinite = false;

            ++blocksProcessed;
        }
    });

    // Two automation sources, as a host's automation thread and a control surface might be.
    auto automate = [&] (int seed, std::initializer_list<const char*> ids)
    {
        return std::thread ([&, seed, ids = std::vector<const char*> (ids)]
        {
            juce::Random random (seed);

            while (running.load())
                for (auto* id : ids)
                    processor.parameters.getParameter (id)->setValueNotifyingHost (random.nextFloat());
        });
    };

    auto first = automate (1, { ParameterIDs::intensity, ParameterIDs::model });
    auto second = automate (2, { ParameterIDs::quality, ParameterIDs::autoGain, ParameterIDs::intensity });

    // The host's own thread saves and restores while all that goes on, and reads the meters.
    for (int i = 0; i < 300 || blocksProcessed.load() < 2000; ++i)
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        EXPECT_FALSE (std::isnan (processor.inputLevelDb.load()));
    }

    running = false;
    audio.join();
    first.join();
    second.join();

    EXPECT_TRUE (allOutputFinite.load());

    for (auto* parameter : processor.getParameters())
    {
        const auto value = parameter->getValue();
        EXPECT_GE (value, 0.0f);
        EXPECT_LE (value, 1.0f);
    }

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    ASSERT_GE (saved.getSize(), 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (saved.getData()), 0x21324356u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (static_cast<const char*> (saved.getData()) + 4), saved.getSize() - 9);
}
