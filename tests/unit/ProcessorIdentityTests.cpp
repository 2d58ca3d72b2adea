// What a host learns from the processor besides its audio. The identity a host's scan lists
// (name, vendor, category, MIDI, editor, buses) is checked through the built bundle in
// tests/host/IdentityTests.cpp.
#include <gtest/gtest.h>

#include "PluginProcessor.h"

TEST (ProcessorIdentity, ReportsNoLatencyAndSilentMetersBeforeItIsPrepared)
{
    // MID is the default quality, but until preparation there is no oversampler to delay anything.
    VelmoraAudioProcessor processor;
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (processor.inputLevelDb.load(), -100.0f);
    EXPECT_EQ (processor.outputLevelDb.load(), -100.0f);
}

TEST (ProcessorIdentity, ProgramCallsChangeNothingReadable)
{
    VelmoraAudioProcessor processor;

    for (int index : { -1, 0, 1, 7 })
    {
        processor.setCurrentProgram (index);
        processor.changeProgramName (index, "Renamed");
        EXPECT_EQ (processor.getCurrentProgram(), 0);
        EXPECT_EQ (processor.getProgramName (index), "");
        EXPECT_EQ (processor.getNumPrograms(), 1);
    }
}

// The host may give the one input and the one output bus any layout, but add or remove none.
TEST (ProcessorIdentity, AcceptsEveryProposedLayoutOfItsTwoBuses)
{
    using Set = juce::AudioChannelSet;

    const std::pair<Set, Set> layouts[] {
        { Set::mono(), Set::mono() },
        { Set::mono(), Set::stereo() },
        { Set::stereo(), Set::mono() },
        { Set::create5point1(), Set::create5point1() },
    };

    for (const auto& [in, out] : layouts)
    {
        SCOPED_TRACE (in.getDescription() + " -> " + out.getDescription());
        VelmoraAudioProcessor processor;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        EXPECT_TRUE (processor.setBusesLayout (layout));
        EXPECT_EQ (processor.getTotalNumOutputChannels(), out.size());

        EXPECT_FALSE (processor.canAddBus (true));
        EXPECT_FALSE (processor.canAddBus (false));
        EXPECT_FALSE (processor.canRemoveBus (true));
        EXPECT_FALSE (processor.canRemoveBus (false));
    }
}
