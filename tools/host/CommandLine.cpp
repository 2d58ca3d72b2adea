/*
 * Holds the command line as a list of strings that commands consume by name: flags, single or
 * repeated options (as "--name value" or "--name=value") and positionals are each removed when
 * taken, so expectNothingLeft can reject whatever no command claimed. The number and NAME=VALUE
 * parsers check the whole text and a range. Every problem is thrown as UsageError or Failure,
 * never returned.
 */
#include "CommandLine.h"

#include <cmath>
#include <cstdlib>

namespace velmora::host::cli
{

void failUsage (const juce::String& message) { throw UsageError (message.toStdString()); }
void fail (const juce::String& message) { throw Failure (message.toStdString()); }

Arguments::Arguments (int argc, const char* const* argv)
{
    // Starts at 1 to skip the program name.
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
}

bool Arguments::takeFlag (const juce::String& name)
{
    const auto index = args.indexOf (name);

    if (index < 0)
        return false;

    args.remove (index);
    return true;
}

std::optional<juce::String> Arguments::takeOption (const juce::String& name)
{
    // Both spellings are gathered and removed together, so "--name a --name=b" yields two values
    // and a usage error.
    const auto values = takeRepeatedOption (name);

    if (values.size() > 1)
        failUsage (name + " given more than once");

    return values.isEmpty() ? std::nullopt : std::optional (values[0]);
}

juce::StringArray Arguments::takeRepeatedOption (const juce::String& name)
{
    juce::StringArray values;

    // i advances only when nothing was removed, because a removal shifts the next argument into
    // slot i.
    for (int i = 0; i < args.size();)
    {
        if (args[i] == name)
        {
            if (i + 1 >= args.size())
                failUsage (name + " needs a value");

            // The following argument is taken whatever it looks like, so "--set --bypass" consumes
            // "--bypass" as the value.
            values.add (args[i + 1]);
            args.removeRange (i, 2);
        }
        else if (args[i].startsWith (name + "="))
        {
            // Splits at the first "=", so "--set=Gain=1" gives "Gain=1", and "--set=" gives an
            // empty value.
            values.add (args[i].fromFirstOccurrenceOf ("=", false, false));
            args.remove (i);
        }
        else
        {
            ++i;
        }
    }

    return values;
}

std::optional<juce::String> Arguments::takePositional()
{
    // Takes the earliest argument left that does not start with "--", so options must be taken
    // first or an option's value could be taken as a positional.
    for (int i = 0; i < args.size(); ++i)
    {
        // A lone "-" is a plain argument; anything else starting with "--" is an option.
        if (! args[i].startsWith ("--"))
        {
            auto value = args[i];
            args.remove (i);
            return value;
        }
    }

    return std::nullopt;
}

juce::String Arguments::takePositional (const juce::String& whatIsMissing)
{
    if (auto value = takePositional())
        return *value;

    failUsage ("missing " + whatIsMissing);
}

void Arguments::expectNothingLeft() const
{
    // Leftover options are reported before leftover plain arguments.
    for (const auto& arg : args)
        if (arg.startsWith ("--"))
            failUsage ("unknown option " + arg);

    if (! args.isEmpty())
        failUsage ("unexpected argument \"" + args[0] + "\"");
}

//==============================================================================
static bool parseWhole (const juce::String& text, double& value, bool integer)
{
    const auto s = text.trim().toStdString();

    // trim() shortens text with surrounding spaces, so the length comparison rejects " 5" or "5 "
    // as well as blank text.
    if (s.empty() || s.size() != (size_t) text.length())
        return false;

    char* end = nullptr;
    value = std::strtod (s.c_str(), &end);

    // end must reach the last character, so "5x" fails; isfinite rejects "inf" and "nan".
    if (end != s.c_str() + s.size() || ! std::isfinite (value))
        return false;

    return ! integer || juce::exactlyEqual (value, std::floor (value));
}

int parseInteger (const juce::String& text, const juce::String& what, int minimum, int maximum)
{
    double value = 0.0;

    // Rejects "2.0" and "1e3" even though they parse to whole values.
    if (! parseWhole (text, value, true) || text.containsAnyOf (".eE"))
        failUsage (what + " must be a whole number, not \"" + text + "\"");

    // Compared as a double before the cast, so out-of-range text never reaches the int conversion.
    if (value < minimum || value > maximum)
        failUsage (what + " must be between " + juce::String (minimum) + " and " + juce::String (maximum));

    return (int) value;
}

double parseDecimal (const juce::String& text, const juce::String& what, double minimum, double maximum)
{
    double value = 0.0;

    if (! parseWhole (text, value, false))
        failUsage (what + " must be a number, not \"" + text + "\"");

    if (value < minimum || value > maximum)
        failUsage (what + " must be between " + juce::String (minimum) + " and " + juce::String (maximum));

    return value;
}

std::pair<juce::String, juce::String> parseAssignment (const juce::String& text, const juce::String& option)
{
    // Needs an "=" and a non-blank name; the value may be empty, so "Gain=" gives {"Gain", ""},
    // with both sides trimmed.
    if (! text.containsChar ('=') || text.upToFirstOccurrenceOf ("=", false, false).trim().isEmpty())
        failUsage (option + " expects NAME=VALUE, not \"" + text + "\"");

    return { text.upToFirstOccurrenceOf ("=", false, false).trim(), text.fromFirstOccurrenceOf ("=", false, false).trim() };
}

} // namespace velmora::host::cli
