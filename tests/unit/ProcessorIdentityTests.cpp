#include <gtest/gtest.h>

#include "PluginProcessor.h"

TEST (ProcessorIdentity, NewInstanceAnswers)
{
    VelmoraAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Velmora");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (processor.inputLevelDb.load(), -100.0f);
    EXPECT_EQ (processor.outputLevelDb.load(), -100.0f);
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
}

TEST (ProcessorIdentity, BusesAreOneStereoInputAndOneStereoOutput)
{
    VelmoraAudioProcessor processor;

    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabledByDefault());
    EXPECT_FALSE (processor.canAddBus (true));
    EXPECT_FALSE (processor.canRemoveBus (false));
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

TEST (ProcessorIdentity, AcceptsEveryProposedLayout)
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
    }
}

TEST (ProcessorIdentity, NameIsStableAcrossPreparation)
{
    VelmoraAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    EXPECT_EQ (processor.getName(), "Velmora");
    processor.releaseResources();
    EXPECT_EQ (processor.getName(), "Velmora");
}
