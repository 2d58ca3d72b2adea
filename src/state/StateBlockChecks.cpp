#include "state/StateBlockChecks.h"

#include <cmath>
#include <cstdint>

namespace velmora::state
{
    namespace
    {
        // Whether text up to its first zero byte is well-formed UTF-8: every multi-byte sequence
        // complete, made of real continuation bytes, and within the code point ranges.
        bool isWellFormedUtf8 (const char* text, int length)
        {
            for (int i = 0; i < length && text[i] != 0;)
            {
                const auto lead = static_cast<uint8_t> (text[i]);
                const int extra = lead < 0x80 ? 0 : lead >= 0xc2 && lead < 0xe0 ? 1 : lead >= 0xe0 && lead < 0xf0 ? 2 : lead >= 0xf0 && lead <= 0xf4 ? 3 : -1;

                if (extra < 0 || i + extra >= length)
                    return false;

                for (int k = 1; k <= extra; ++k)
                    if ((static_cast<uint8_t> (text[i + k]) & 0xc0) != 0x80)
                        return false;

                i += extra + 1;
            }

            // The framework's own check adds the overlong, surrogate and range rules.
            return juce::CharPointer_UTF8::isValidString (text, length);
        }
    } // namespace

    // The framework's XML reader counts characters one way and steps over them another when a
    // multi-byte sequence is broken, which can walk it past the end of the text. A block whose
    // text is not well-formed UTF-8 is therefore unusable. Blocks too short to hold any text are
    // left to the framework's own checks.
    bool textIsWellFormed (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes <= 8)
            return true;

        const auto* bytes = static_cast<const char*> (data);
        const auto declaredLength = static_cast<int> (juce::ByteOrder::littleEndianInt (bytes + 4));
        const auto length = juce::jmin (sizeInBytes - 8, declaredLength);

        return length <= 0 || isWellFormedUtf8 (bytes + 8, length);
    }

    // A copy of a restored tree that the parameters can use as it stands:
    // - an element that names a property twice keeps the first (the one the parameters read;
    //   otherwise the next save would write the other one and change the value on reload);
    // - a "value" of nan counts as missing, so its parameter takes the default (nan has no
    //   place in any range and would reach the parameters and the audio as it is; infinities
    //   and other out-of-range values are clamped by the parameters themselves).
    juce::ValueTree usableState (const juce::ValueTree& restored)
    {
        juce::ValueTree usable (restored.getType());

        for (int i = 0; i < restored.getNumProperties(); ++i)
        {
            const auto name = restored.getPropertyName (i);
            const auto& value = restored.getProperty (name);

            if (usable.hasProperty (name) || (name == juce::Identifier ("value") && std::isnan (static_cast<double> (value))))
                continue;

            usable.setProperty (name, value, nullptr);
        }

        for (const auto& child : restored)
            usable.appendChild (usableState (child), nullptr);

        return usable;
    }
} // namespace velmora::state
