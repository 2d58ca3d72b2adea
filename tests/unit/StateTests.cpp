/*
 * Tests the saved state block: a 32-bit magic, a 32-bit length, the XML text and a terminating
 * zero. The helpers build blocks by hand, with the length or magic overridden when a test needs
 * it. They set every parameter away from its default and read back the plain values, so an ignored
 * block shows as values left unchanged. The tests pin the exact default bytes, round trips, which
 * malformed blocks are rejected whole, how accepted text is clamped, defaulted and written back,
 * and that a restored block saves and restores to the same values.
 */
#include <gtest/gtest.h>

#include "PluginProcessor.h"

namespace
{
    // The expected text of a fresh instance: one space between the XML declaration and the root,
    // and the PARAM elements sorted by id, each holding its default value.
    const juce::String defaultStateText =
        R"(<?xml version="1.0" encoding="UTF-8"?> <Parameters>)"
        R"(<PARAM id="AUTOGAIN" value="0.0"/>)"
        R"(<PARAM id="INTENSITY" value="50.0"/>)"
        R"(<PARAM id="MODEL" value="0.0"/>)"
        R"(<PARAM id="QUALITY" value="1.0"/>)"
        R"(</Parameters>)";

    juce::MemoryBlock saveState (VelmoraAudioProcessor& processor)
    {
        // A fresh block each time, so a test never compares against bytes left over from an
        // earlier save.
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    // A block in the saved format: magic, length field, text, terminating zero.
    juce::MemoryBlock makeBlock (const std::string& text, std::optional<int32_t> lengthField = {}, uint32_t magic = 0x21324356)
    {
        juce::MemoryOutputStream out;
        out.writeInt (static_cast<int> (magic));
        // By default the length counts only the text bytes, not the header or the terminating
        // zero; a test passes its own value to make the field disagree with the data.
        out.writeInt (lengthField.value_or (static_cast<int32_t> (text.size())));
        out.write (text.data(), text.size());
        // The zero comes after the counted text, so a well-formed block is always 9 bytes longer
        // than its length field says.
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    juce::MemoryBlock makeBlock (const juce::String& text)
    {
        // toStdString gives the UTF-8 bytes; the texts passed here are plain ASCII, so the length
        // equals the character count.
        return makeBlock (text.toStdString());
    }

    struct Values
    {
        // Plain values, not normalised ones, so expected values read as the parameter ranges do
        // (intensity 75, model 3).
        float intensity, model, quality, autoGain;

        // The defaulted comparison is exact, so every restored value must match to the last bit.
        bool operator== (const Values&) const = default;
    };

    Values valuesOf (VelmoraAudioProcessor& processor)
    {
        // The raw parameter value holds the plain, denormalised number.
        auto raw = [&] (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); };
        return { raw ("INTENSITY"), raw ("MODEL"), raw ("QUALITY"), raw ("AUTOGAIN") };
    }

    // Moves every parameter away from its default, so a restore that changes nothing can be told
    // apart from one that loads the defaults.
    void setNonDefaults (VelmoraAudioProcessor& processor)
    {
        auto set = [&] (const char* id, float plain)
        {
            auto* p = processor.parameters.getParameter (id);
            // setValueNotifyingHost takes a 0 to 1 value, hence the conversion from the plain
            // value.
            p->setValueNotifyingHost (p->convertTo0to1 (plain));
        };
        set ("INTENSITY", 75.0f);
        set ("MODEL", 3.0f);
        set ("QUALITY", 2.0f);
        set ("AUTOGAIN", 1.0f);
    }

    // Must stay in step with the values set in setNonDefaults.
    const Values nonDefaults { 75.0f, 3.0f, 2.0f, 1.0f };
} // namespace

TEST (StateBlock, NewInstanceSavesTheExact207ByteBlock)
{
    VelmoraAudioProcessor processor;
    const auto block = saveState (processor);

    // 207 bytes means 198 bytes of text between the 8-byte header and the terminating zero.
    ASSERT_EQ (block.getSize(), 207u);
    EXPECT_EQ (block, makeBlock (defaultStateText));
    // Saving must leave no trace in the processor that would change a later save.
    EXPECT_EQ (saveState (processor), block) << "saving twice must give the same bytes";
}

TEST (StateBlock, HeaderLengthAndTerminatorAreConsistent)
{
    VelmoraAudioProcessor processor;
    setNonDefaults (processor);

    // Saving into a block that already holds data replaces it.
    juce::MemoryBlock block (4096, true);
    processor.getStateInformation (block);

    // 9 bytes is the smallest block possible: the header plus the terminator, with no text.
    ASSERT_GE (block.getSize(), 9u);
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    // The length field counts the text alone, so the header and the terminator are subtracted.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);
}

TEST (StateBlock, RoundTripsIntoANewInstance)
{
    VelmoraAudioProcessor source;
    setNonDefaults (source);
    const auto block = saveState (source);

    VelmoraAudioProcessor destination;
    destination.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_EQ (valuesOf (destination), nonDefaults);
    // Byte equality shows nothing was lost or reordered on the way through.
    EXPECT_EQ (saveState (destination), block);
}

// Blocks a host might hand back that do not qualify: every parameter must stay as it was.
TEST (StateBlock, UnusableBlocksAreIgnored)
{
    const auto good = makeBlock (defaultStateText);

    struct Case
    {
        std::string name;
        juce::MemoryBlock block;
    };

    std::vector<Case> cases;

    // Sizes 0 to 8 inclusive: at 8 the header is whole but no text follows.
    for (size_t size = 0; size <= 8; ++size)
        cases.push_back ({ "truncated to " + std::to_string (size) + " bytes", juce::MemoryBlock (good.getData(), size) });

    cases.push_back ({ "wrong magic", makeBlock (defaultStateText.toStdString(), {}, 0x21324357) });
    cases.push_back ({ "magic bytes reversed", makeBlock (defaultStateText.toStdString(), {}, 0x56433221) });
    cases.push_back ({ "length zero", makeBlock (defaultStateText.toStdString(), 0) });
    cases.push_back ({ "length negative", makeBlock (defaultStateText.toStdString(), -5) });
    // Read as a signed 32-bit number this length is negative, so it must be rejected like the case
    // above.
    cases.push_back ({ "length with top bit set", makeBlock (defaultStateText.toStdString(), static_cast<int32_t> (0x80000010u)) });
    // The first 120 characters end inside the root element, so the XML never closes.
    cases.push_back ({ "text cut short", makeBlock (defaultStateText.substring (0, 120).toStdString()) });
    cases.push_back ({ "length field larger than the data, text cut", [&]
                       {
                           // The length claims far more than the data; cutting the block to 100
                           // bytes also drops the text's end and the terminator.
                           auto b = makeBlock (defaultStateText.toStdString(), 10000);
                           b.setSize (100);
                           return b;
                       }() });
    cases.push_back ({ "not XML", makeBlock (std::string ("hello, host")) });
    // Three zero bytes under a length of 3: the text is empty once the first zero ends it.
    cases.push_back ({ "empty text", makeBlock (std::string ("\0\0\0", 3)) });
    // The root's name must be Parameters; the accepted cases below show that its case does not
    // matter.
    cases.push_back ({ "root named Params", makeBlock (std::string (R"(<Params><PARAM id="INTENSITY" value="10.0"/></Params>)")) });
    cases.push_back ({ "root named PARAM", makeBlock (std::string (R"(<PARAM id="INTENSITY" value="10.0"/>)")) });
    // Not valid UTF-8: the framework's XML reader would read past the end of such text.
    cases.push_back ({ "invalid UTF-8 in the header", makeBlock (std::string ("<?xml versio\x92\xb9\"1.0\" encoding=\"UTF") + std::string (48, '\xff') + "-8\"?> <Parameters><PARAM id=\"INTENSITY\" value=\"20.0\"/></Parameters>") });
    // Each repeated lead byte lacks the continuation byte it announces.
    cases.push_back ({ "a lead byte followed by another lead byte", makeBlock (std::string ("<?xm") + std::string (58, '\xce') + "l version=\"1.0\" encoding=\"UTF-8\"?> <Parameters><PARAM id=\"INTENSITY\" value=\"20.0\"/></Parameters>") });
    // The text ends on the first two bytes of a four-byte sequence.
    cases.push_back ({ "a truncated multi-byte sequence", makeBlock (std::string ("<Parameters><PARAM id=\"INTENSITY\" value=\"20.0\"/></Parameters>\xf0\x9f")) });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new instance per case, so no case can see what an earlier one changed.
        VelmoraAudioProcessor processor;
        setNonDefaults (processor);
        processor.setStateInformation (c.block.getData(), static_cast<int> (c.block.getSize()));
        // Every rejected block leaves all four parameters at their non-default values.
        EXPECT_EQ (valuesOf (processor), nonDefaults);
    }
}

TEST (StateBlock, AcceptedBlocks)
{
    struct Case
    {
        std::string name;
        std::string text;
        Values expected;
    };

    // A block that is accepted resets every parameter it does not name to its default rather than
    // keeping the earlier value. The clamped results give the ranges: intensity 0 to 100, model 0
    // to 3, quality 0 to 2, auto-gain 0 to 1. For example, 1e39 overflows a float to infinity and
    // is clamped to quality 2.
    const Case cases[] {
        { "root in lower case", R"(<parameters><PARAM id="INTENSITY" value="12.5"/><PARAM id="MODEL" value="1.0"/></parameters>)", { 12.5f, 1.0f, 1.0f, 0.0f } },
        { "root in upper case", R"(<PARAMETERS><PARAM id="QUALITY" value="0.0"/></PARAMETERS>)", { 50.0f, 0.0f, 0.0f, 0.0f } },
        { "only INTENSITY: the rest return to defaults", R"(<Parameters><PARAM id="INTENSITY" value="20.0"/></Parameters>)", { 20.0f, 0.0f, 1.0f, 0.0f } },
        { "values out of range are brought into range", R"(<Parameters><PARAM id="INTENSITY" value="250.0"/><PARAM id="MODEL" value="9.0"/><PARAM id="QUALITY" value="-3.0"/><PARAM id="AUTOGAIN" value="7.0"/></Parameters>)", { 100.0f, 3.0f, 0.0f, 1.0f } },
        { "a PARAM without value takes the default", R"(<Parameters><PARAM id="INTENSITY"/><PARAM id="MODEL" value="2.0"/></Parameters>)", { 50.0f, 2.0f, 1.0f, 0.0f } },
        { "a value that is not a number takes the default", R"(<Parameters><PARAM id="INTENSITY" value="nan"/><PARAM id="MODEL" value="NaN"/><PARAM id="AUTOGAIN" value="nan"/></Parameters>)", { 50.0f, 0.0f, 1.0f, 0.0f } },
        { "a value named twice: the first counts", R"(<Parameters><PARAM id="QUALITY" value="0.0" value="2.0"/></Parameters>)", { 50.0f, 0.0f, 0.0f, 0.0f } },
        { "infinite values are brought into range", R"(<Parameters><PARAM id="INTENSITY" value="inf"/><PARAM id="MODEL" value="-inf"/><PARAM id="QUALITY" value="1e39"/></Parameters>)", { 100.0f, 0.0f, 2.0f, 0.0f } },
        // The framework's XML reader used to loop for ever on text after a processing instruction.
        { "a processing instruction followed by text", R"(<Parameters><?note?>text<PARAM id="INTENSITY" value="20.0"/></Parameters>)", { 20.0f, 0.0f, 1.0f, 0.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VelmoraAudioProcessor processor;
        // Starting from non-defaults, so the expected defaults prove the restore reset them.
        setNonDefaults (processor);
        const auto block = makeBlock (c.text);
        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        EXPECT_EQ (valuesOf (processor), c.expected);
    }
}

TEST (StateBlock, LengthFieldLargerThanTheDataUsesTheBytesPresent)
{
    // Unlike the cut case above, the whole text and its terminator are present; only the length
    // field overstates.
    auto block = makeBlock (defaultStateText.replace (R"("50.0")", R"("33.3")").toStdString(), 100000);
    VelmoraAudioProcessor processor;
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    // Reading 33.3 proves the text was parsed, not ignored.
    EXPECT_FLOAT_EQ (valuesOf (processor).intensity, 33.3f);
}

TEST (StateBlock, PartialBlockIsWrittenBackInItsOwnOrder)
{
    VelmoraAudioProcessor processor;
    const auto block = makeBlock (std::string (R"(<Parameters><PARAM id="INTENSITY" value="20.0"/></Parameters>)"));
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

    const auto saved = saveState (processor);
    // Skips the 8-byte header and leaves out the terminating zero.
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, static_cast<int> (saved.getSize()) - 9);
    // The restored element keeps its place first, and the parameters the block left out follow in
    // sorted order with their defaults.
    EXPECT_EQ (text,
               R"(<?xml version="1.0" encoding="UTF-8"?> <Parameters>)"
               R"(<PARAM id="INTENSITY" value="20.0"/>)"
               R"(<PARAM id="AUTOGAIN" value="0.0"/>)"
               R"(<PARAM id="MODEL" value="0.0"/>)"
               R"(<PARAM id="QUALITY" value="1.0"/>)"
               R"(</Parameters>)");
}

TEST (StateBlock, UnknownParamElementsAreKept)
{
    VelmoraAudioProcessor processor;
    // DRIVE is not a parameter of this processor.
    const auto block = makeBlock (std::string (R"(<Parameters><PARAM id="DRIVE" value="3.0"/><PARAM id="MODEL" value="2.0"/></Parameters>)"));
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

    EXPECT_EQ (valuesOf (processor).model, 2.0f);
    const auto saved = saveState (processor);
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, static_cast<int> (saved.getSize()) - 9);
    // The unknown element is written back as it was read.
    EXPECT_TRUE (text.contains (R"(<PARAM id="DRIVE" value="3.0"/>)")) << text;
}

// Whatever a restored block held, saving and restoring again gives the same values.
TEST (StateBlock, WhatARestoredBlockSavesRestoresTheSame)
{
    // Each text holds something the restore must resolve: a duplicate attribute, an out-of-range
    // value, a duplicate element, or a value that is not a number.
    const char* texts[] {
        R"(<Parameters><PARAM id="QUALITY" value="-3" value="7.0"/><PARAM id="MODEL" value="9.0"/></Parameters>)",
        R"(<Parameters><PARAM id="INTENSITY" value="250.0"/><PARAM id="INTENSITY" value="10.0"/></Parameters>)",
        R"(<Parameters><PARAM id="AUTOGAIN" value="nan"/><PARAM id="MODEL" value="1.0"/></Parameters>)",
    };

    for (const auto* text : texts)
    {
        SCOPED_TRACE (text);
        VelmoraAudioProcessor first;
        const auto block = makeBlock (std::string (text));
        first.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

        const auto saved = saveState (first);
        VelmoraAudioProcessor second;
        // The second instance starts from non-defaults, so any value the saved block fails to
        // carry would show as a mismatch.
        setNonDefaults (second);
        second.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
        EXPECT_EQ (valuesOf (second), valuesOf (first));
    }
}
