// velmora-process-tree: the running descendants of a process, by the editor tests' walk of the
// process table (ProcessResources), for tests in other languages that check what they leave.
//
//   velmora-process-tree PID
//
// Prints one "pid name" line for each running descendant of PID, this program left out. Exit
// status 2 for a usage error.

#include <iostream>

#include <unistd.h>

#include "ProcessResources.h"

int main (int argc, char* argv[])
{
    const auto root = argc == 2 ? juce::String (argv[1]).getIntValue() : 0;

    if (root <= 0 || juce::String (root) != juce::String (argv[1]))
    {
        std::cerr << "usage: velmora-process-tree PID" << std::endl;
        return 2;
    }

    const auto self = juce::String ((int) getpid()) + " ";

    for (const auto& entry : velmora::editortest::resources::listRunningDescendantsOf (root))
        if (! entry.startsWith (self))
            std::cout << entry << std::endl;

    return 0;
}
