// Leaks one object that carries the framework's leak detector, on purpose. Debug trees run it to
// show that the detector is live there: the suites' "no leaked objects" check means nothing if
// the detector is compiled out.

#include <juce_core/juce_core.h>

namespace
{
    struct DeliberatelyLeaked
    {
        JUCE_LEAK_DETECTOR (DeliberatelyLeaked)
    };
} // namespace

int main()
{
    [[maybe_unused]] auto* leaked = new DeliberatelyLeaked();
    return 0;
}
