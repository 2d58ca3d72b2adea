// The bundle used from several threads at once, as hosts do: parameters written by automation
// and by the UI while the audio thread processes, and the state saved and restored on the
// message thread while audio runs. Afterwards every parameter holds a legal value, a save is a
// well-formed block, and the audio is still sound.

#include <cstring>
#include <iostream>
#include <map>

#include "AudioThread.h"
#include "StateBlocks.h"
#include "TestSupport.h"

using namespace velmora;
using namespace velmora::hosttest;

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int maximumBlockSize = 256;

    // The input here peaks near -3 dBFS, well within the full scale the output bound allows for.
    constexpr float outputBound = expected::outputBound;
    const std::vector<int> hostBlockSizes { 256, 64, 1, 200, 17 };

    // Plain values by parameter ID, as the plug-in's own block holds them.
    using SavedValues = std::map<juce::String, double>;

    const juce::StringArray parameterIds = []
    {
        juce::StringArray ids;

        for (const auto& p : expected::parameters)
            ids.add (p.id);

        return ids;
    }();

    // Takes the plug-in's own block out of a host state and checks its layout: the magic "VC2!",
    // the text's length in bytes 4 to 7 equal to the block's size less 9, a closing zero byte, and
    // a "Parameters" element with one "PARAM" per parameter, each value a legal plain value.
    juce::Result readSavedValues (const juce::MemoryBlock& hostState, SavedValues& values)
    {
        const auto component = host::state::componentStateOf (hostState);

        if (! component.has_value())
            return juce::Result::fail ("no component state in the host state");

        const auto block = host::state::splitComponentState (*component).pluginBlock;
        const auto* bytes = static_cast<const juce::uint8*> (block.getData());

        if (block.getSize() < 9 || std::memcmp (bytes, "VC2!", 4) != 0)
            return juce::Result::fail ("the plug-in block does not start with VC2!");

        if (juce::ByteOrder::littleEndianInt (bytes + 4) != block.getSize() - 9 || bytes[block.getSize() - 1] != 0)
            return juce::Result::fail ("the plug-in block's length field or closing zero is wrong");

        const auto xml = host::state::xmlOf (block);

        if (xml == nullptr || ! xml->hasTagName ("Parameters"))
            return juce::Result::fail ("the plug-in block holds no Parameters element");

        values.clear();

        for (const auto* element : xml->getChildIterator())
            if (element->hasTagName ("PARAM") && element->hasAttribute ("value"))
                values[element->getStringAttribute ("id")] = element->getDoubleAttribute ("value");

        if (values.size() != (size_t) xml->getNumChildElements() || values.size() != (size_t) parameterIds.size())
            return juce::Result::fail ("expected one valued PARAM per parameter: " + xml->toString());

        // Within its range, on one of its steps (a continuous value as near as its text shows).
        for (const auto& p : expected::parameters)
        {
            const auto value = values[p.id];
            const auto steps = (value - p.minimum) / p.step;
            const auto tolerance = p.type == expected::ParameterType::continuous ? 1.0e-3 : 1.0e-9;

            if (! (value >= p.minimum && value <= p.maximum && std::abs (steps - std::round (steps)) < tolerance))
                return juce::Result::fail ("a saved value is not a legal one: " + xml->toString());
        }

        return juce::Result::ok();
    }

    // The host's view: every value in 0 to 1, every discrete one on one of its texts.
    void expectHostValuesLegal (const host::HostedPlugin& plugin)
    {
        for (const auto& p : plugin.getParameters())
        {
            SCOPED_TRACE (p.name + " = " + p.text);
            EXPECT_GE (p.value, 0.0f);
            EXPECT_LE (p.value, 1.0f);

            if (! p.valueTexts.isEmpty())
            {
                EXPECT_TRUE (p.valueTexts.contains (p.text));
            }
        }
    }

    // Blocks on the calling thread, as a host plays after any upheaval, with the message loop run
    // in between to pass the plug-in's news on, until the host has heard of the latency that the
    // quality it shows implies. Every output must be finite.
    void settle (host::HostedPlugin& plugin)
    {
        const auto latency = expected::latencyOf (plugin.getParameterText ("Quality").toStdString());
        auto block = makeTestSignal (2, maximumBlockSize, sampleRate);

        const auto settled = waitFor ([&]
        {
            plugin.process (block);
            EXPECT_TRUE (allFinite (block));
            return plugin.getLatencySamples() == latency;
        });

        EXPECT_TRUE (settled) << "the host still reports " << plugin.getLatencySamples() << " samples, not " << latency;
    }

    // A thread that writes random values, the edges 0 and 1 among them, to all four parameters
    // through the hosted instance's parameters, as fast as it can until stopped.
    class ParameterWriter
    {
    public:
        ParameterWriter (const std::vector<juce::AudioProcessorParameter*>& parametersIn, int seed)
            : parameters (parametersIn), thread ([this, seed] { run (seed); })
        {
        }

        ~ParameterWriter() { stop(); }

        void stop()
        {
            stopRequested = true;

            if (thread.joinable())
                thread.join();
        }

        int writesDone() const noexcept { return writes.load(); }

    private:
        void run (int seed)
        {
            juce::Random random (seed);

            while (! stopRequested.load())
            {
                auto* parameter = parameters[(size_t) random.nextInt ((int) parameters.size())];
                const auto edge = random.nextInt (4);
                parameter->setValueNotifyingHost (edge == 0 ? 0.0f : edge == 1 ? 1.0f : random.nextFloat());
                writes.fetch_add (1);
            }
        }

        const std::vector<juce::AudioProcessorParameter*> parameters;
        std::atomic<int> writes { 0 };
        std::atomic<bool> stopRequested { false };
        std::thread thread; // last: starts once everything above exists
    };
} // namespace

TEST (HostConcurrency, ParametersWrittenFromTwoThreadsWhileAThirdProcesses)
{
    auto plugin = loadVelmora();
    ASSERT_NE (plugin, nullptr);

    std::vector<juce::AudioProcessorParameter*> parameters;

    for (const auto& id : parameterIds)
        parameters.push_back (plugin->findParameter (id));

    // The host's bypass too: the bypassed blocks run the same pipeline, crossfades included.
    parameters.push_back (plugin->getInstance().getBypassParameter());
    ASSERT_EQ (std::count (parameters.begin(), parameters.end(), nullptr), 0);

    plugin->prepare (sampleRate, maximumBlockSize);
    const auto input = makeTestSignal (2, (int) sampleRate, sampleRate);

    {
        AudioThread audio (*plugin, input, hostBlockSizes);
        ParameterWriter automation (parameters, 1);
        ParameterWriter interface (parameters, 2);

        // Keep at it until all three have done plenty, however the two cores are shared out. The
        // message thread meanwhile hands queued values on to the plug-in's controller.
        while (automation.writesDone() < 100000 || interface.writesDone() < 100000 || audio.blocksProcessed() < 3000)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        automation.stop();
        interface.stop();
        audio.stop();
        std::cout << "[ concurrency ] " << automation.writesDone() << " + " << interface.writesDone() << " parameter writes while "
                  << audio.blocksProcessed() << " blocks were processed; largest output " << audio.getAudit().largest << std::endl;
        EXPECT_FALSE (audio.getAudit().hasBadSamples()) << audio.getAudit().describe();
        EXPECT_LE (audio.getAudit().largest, outputBound) << audio.getAudit().describe();
    }

    settle (*plugin);
    expectHostValuesLegal (*plugin);

    // The save also hands the writers' last queued values on to the plug-in's controller, so none
    // of them can land on top of the values set next.
    SavedValues saved;
    const auto readResult = readSavedValues (plugin->getState(), saved);
    EXPECT_TRUE (readResult.wasOk()) << readResult.getErrorMessage();

    // Still in working order: a value set now arrives, and the plug-in saves it.
    for (const auto& [name, text] : { std::pair { "Intensity", "33.3" }, { "Model", "TUBE" }, { "Quality", "HIGH" }, { "Auto Gain", "On" } })
        ASSERT_TRUE (plugin->setParameterText (name, text).wasOk()) << name;

    settle (*plugin);
    ASSERT_TRUE (readSavedValues (plugin->getState(), saved).wasOk());
    EXPECT_NEAR (saved["INTENSITY"], 33.3, 1.0e-4);
    EXPECT_EQ (saved["MODEL"], 1.0);
    EXPECT_EQ (saved["QUALITY"], 2.0);
    EXPECT_EQ (saved["AUTOGAIN"], 1.0);
    EXPECT_EQ (plugin->getLatencySamples(), expected::latencyOf ("HIGH"));
}

TEST (HostConcurrency, StateSavedAndRestoredWhileTheAudioThreadProcesses)
{
    auto plugin = loadVelmora();
    ASSERT_NE (plugin, nullptr);

    // Two states that differ in every parameter, QUALITY included, so that each restore also
    // switches the oversampler and the latency on the audio thread.
    struct NamedState
    {
        std::vector<std::pair<const char*, const char*>> texts;
        int latency;
        juce::MemoryBlock block;
        SavedValues values;
    };

    // The first is bypassed (the wrapper saves its bypass with the state), so restores also
    // switch the bypass while the audio thread runs.
    NamedState states[] { { { { "Intensity", "75" }, { "Model", "DIODE" }, { "Quality", "HIGH" }, { "Auto Gain", "On" }, { "Bypass", "On" } }, expected::latencyOf ("HIGH"), {}, {} },
                          { { { "Intensity", "12.3" }, { "Model", "TUBE" }, { "Quality", "LOW" }, { "Auto Gain", "Off" }, { "Bypass", "Off" } }, expected::latencyOf ("LOW"), {}, {} } };

    for (auto& state : states)
    {
        for (const auto& [name, text] : state.texts)
            ASSERT_TRUE (plugin->setParameterText (name, text).wasOk()) << name;

        state.block = plugin->getState();
        ASSERT_TRUE (readSavedValues (state.block, state.values).wasOk());
    }

    plugin->prepare (sampleRate, maximumBlockSize);
    const auto input = makeTestSignal (2, (int) sampleRate, sampleRate);
    int cycles = 0;

    {
        AudioThread audio (*plugin, input, hostBlockSizes);

        // Keep at it until both sides have done plenty, however the two cores are shared out.
        for (; cycles < 300 || audio.blocksProcessed() < 3000; ++cycles)
        {
            ASSERT_TRUE (plugin->setState (states[cycles % 2].block).wasOk());

            // A restore reaches the plug-in one parameter at a time and the audio thread may hand
            // on older values in between; every value saved is one of the two states'.
            SavedValues saved;
            const auto readResult = readSavedValues (plugin->getState(), saved);
            ASSERT_TRUE (readResult.wasOk()) << "cycle " << cycles << ": " << readResult.getErrorMessage();

            for (const auto& id : parameterIds)
                EXPECT_TRUE (std::abs (saved[id] - states[0].values[id]) < 1.0e-4 || std::abs (saved[id] - states[1].values[id]) < 1.0e-4)
                    << "cycle " << cycles << ": " << id << " = " << saved[id];

            if (cycles % 8 == 0)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }

        audio.stop();
        std::cout << "[ concurrency ] " << cycles << " restores and saves while " << audio.blocksProcessed()
                  << " blocks were processed; largest output " << audio.getAudit().largest << std::endl;
        EXPECT_FALSE (audio.getAudit().hasBadSamples()) << audio.getAudit().describe();
        EXPECT_LE (audio.getAudit().largest, outputBound) << audio.getAudit().describe();
    }

    settle (*plugin);
    expectHostValuesLegal (*plugin);

    // Each state restored now holds, and the host learns the latency of its quality.
    for (const auto& state : states)
    {
        SCOPED_TRACE (state.texts[2].second);
        ASSERT_TRUE (plugin->setState (state.block).wasOk());
        settle (*plugin);

        SavedValues saved;
        ASSERT_TRUE (readSavedValues (plugin->getState(), saved).wasOk());

        for (const auto& id : parameterIds)
            EXPECT_NEAR (saved[id], state.values.at (id), 1.0e-4) << id;

        EXPECT_EQ (plugin->getLatencySamples(), state.latency);
    }
}
