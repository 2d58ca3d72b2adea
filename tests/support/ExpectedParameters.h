#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <stdexcept>
#include <string_view>

// The plug-in's parameters as the tests expect hosts and the page to see them. The table is
// tests/support/parameters.json, which the format and page tests read as it is; the build turns
// it into ExpectedParameterTable.h for the C++ suites. It never comes from the plug-in's code, so
// a test that compares the plug-in with it compares two independent statements.
namespace velmora::expected
{
    enum class ParameterType { continuous, choice, toggle };

    struct Parameter
    {
        const char* id;    // the string ID the host, the state and the page know it by
        const char* name;  // the name a host shows
        const char* label; // its unit
        ParameterType type;
        float minimum, maximum, step, defaultValue; // plain values
        std::span<const char* const> choices;       // the texts by index; none when continuous

        constexpr float normalised (float plain) const { return (plain - minimum) / (maximum - minimum); }

        // The index of a choice's text; no such text is an error (at compile time where it can be).
        constexpr int indexOf (std::string_view text) const
        {
            for (std::size_t i = 0; i < choices.size(); ++i)
                if (text == choices[i])
                    return (int) i;

            throw std::out_of_range ("no such choice");
        }
    };
} // namespace velmora::expected

#include "ExpectedParameterTable.h" // velmora::expected::parameters, in the hosts' order

namespace velmora::expected
{
    constexpr const Parameter& parameter (std::string_view id)
    {
        for (const auto& p : parameters)
            if (id == p.id)
                return p;

        throw std::out_of_range ("no such parameter");
    }
} // namespace velmora::expected
