// Feeds arbitrary bytes to the processor's state restore, as a host or a damaged project file
// might. Whatever the bytes, every parameter must stay within its range, and the next save
// must be a well-formed block that restores to the same values.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <juce_events/juce_events.h>

#include "PluginProcessor.h"

namespace
{
    void require (bool condition, const char* what)
    {
        if (! condition)
        {
            std::fprintf (stderr, "state fuzzer: %s\n", what);
            std::abort();
        }
    }

    struct Instances
    {
        juce::ScopedJuceInitialiser_GUI framework;
        VelmoraAudioProcessor processor;
        VelmoraAudioProcessor check;
        juce::MemoryBlock defaults;

        Instances() { processor.getStateInformation (defaults); }
    };

    Instances& instances()
    {
        static auto* shared = new Instances(); // lives for the whole run: no teardown order issues
        return *shared;
    }

    void requireParametersInRange (VelmoraAudioProcessor& processor)
    {
        for (auto* parameter : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            require (ranged != nullptr, "parameter without a range");

            const auto normalised = ranged->getValue();
            require (normalised >= 0.0f && normalised <= 1.0f, "normalised value out of [0, 1]");

            const auto& range = ranged->getNormalisableRange();
            const auto plain = processor.parameters.getRawParameterValue (ranged->getParameterID())->load();
            require (plain >= range.start && plain <= range.end, "plain value out of range");
        }
    }

    void requireWellFormedBlock (const juce::MemoryBlock& block)
    {
        const auto* bytes = static_cast<const uint8_t*> (block.getData());
        require (block.getSize() >= 9, "saved block shorter than its header");
        require (juce::ByteOrder::littleEndianInt (bytes) == 0x21324356u, "saved block without its magic number");
        require (juce::ByteOrder::littleEndianInt (bytes + 4) == block.getSize() - 9, "saved length field wrong");
        require (bytes[block.getSize() - 1] == 0, "saved block not zero-terminated");
    }
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return -1;

    auto& shared = instances();
    auto& processor = shared.processor;

    // Every input starts from a freshly defaulted instance.
    processor.setStateInformation (shared.defaults.getData(), static_cast<int> (shared.defaults.getSize()));
    processor.setStateInformation (data, static_cast<int> (size));
    requireParametersInRange (processor);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    requireWellFormedBlock (saved);

    // What was saved restores to the same values.
    shared.check.setStateInformation (shared.defaults.getData(), static_cast<int> (shared.defaults.getSize()));
    shared.check.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));

    for (const auto* id : { ParameterIDs::intensity, ParameterIDs::model, ParameterIDs::quality, ParameterIDs::autoGain })
        require (processor.parameters.getRawParameterValue (id)->load() == shared.check.parameters.getRawParameterValue (id)->load(),
                 "a saved state does not restore to the same values");

    return 0;
}
