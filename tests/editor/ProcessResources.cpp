/*
 * Takes a fresh snapshot of /proc on each call and keeps each process's parent, state letter and
 * command name, keyed by pid. Descendants are found by walking every process's parent chain up
 * towards the given root, while children need only a direct parent match. Both lists leave out
 * zombies ('Z') and come back as sorted "pid name" strings. Calling keepOrphanedDescendants first
 * keeps orphaned processes parented here, so a later walk still reaches them.
 */
#include "ProcessResources.h"

#include <map>

#include <sys/prctl.h>
#include <unistd.h>

namespace velmora::editortest::resources
{

namespace
{
    struct ProcessEntry
    {
        int parent = 0;
        char state = '?';
        juce::String name;
    };

    // /proc/<pid>/stat reads "pid (name) state ppid ...", and the name may hold spaces or ')'.
    std::map<int, ProcessEntry> readProcessTable()
    {
        std::map<int, ProcessEntry> table;

        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
        {
            const auto pid = entry.getFile().getFileName().getIntValue();

            // Entries such as "self" are not numbers, read as 0 and are skipped.
            if (pid <= 0)
                continue;

            const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
            // Searching from the end still finds the closing bracket when the name holds one; an
            // empty read (a process that has just exited) has no ')' and is skipped.
            const auto nameEnd = stat.lastIndexOfChar (')');

            if (nameEnd < 0)
                continue;

            // After the name come the state and the parent: for "42 (a b) S 7 ..." fields[0] is
            // "S" and fields[1] is "7".
            const auto fields = juce::StringArray::fromTokens (stat.substring (nameEnd + 1).trim(), " ", {});

            if (fields.size() < 2)
                continue;

            // The name is everything between the first '(' and the last ')', so "a b" in that
            // example.
            table[pid] = { fields[1].getIntValue(), fields[0][0] == 0 ? '?' : (char) fields[0][0],
                           stat.substring (stat.indexOfChar ('(') + 1, nameEnd) };
        }

        return table;
    }
} // namespace

void keepOrphanedDescendants()
{
    prctl (PR_SET_CHILD_SUBREAPER, 1);
}

juce::StringArray listRunningDescendantsOf (int root)
{
    const auto table = readProcessTable();
    juce::StringArray descendants;

    for (const auto& [pid, process] : table)
    {
        if (process.state == 'Z')
            continue;

        // Example with root 30: for a chain 50→40→30, pid 50 starts at 40, which is not the root;
        // its entry leads to 30, which matches. The walk ends without a match at pid 1, or at 0
        // once a parent is missing from the snapshot.
        for (auto ancestor = process.parent; ancestor > 1; )
        {
            if (ancestor == root)
            {
                descendants.add (juce::String (pid) + " " + process.name);
                break;
            }

            const auto next = table.find (ancestor);
            ancestor = next != table.end() ? next->second.parent : 0;
        }
    }

    // Sorted as text, so "100 x" comes before "9 y".
    descendants.sort (false);
    return descendants;
}

juce::StringArray listRunningDescendants()
{
    return listRunningDescendantsOf ((int) getpid());
}

juce::StringArray listRunningChildren()
{
    const auto self = (int) getpid();
    juce::StringArray children;

    for (const auto& [pid, process] : readProcessTable())
        if (process.state != 'Z' && process.parent == self)
            children.add (juce::String (pid) + " " + process.name);

    children.sort (false);
    return children;
}

int countOpenDescriptors()
{
    // Each entry of /proc/self/fd is one descriptor this process has open.
    return juce::File ("/proc/self/fd").getNumberOfChildFiles (juce::File::findFilesAndDirectories);
}

} // namespace velmora::editortest::resources
