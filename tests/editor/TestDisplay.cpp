#include "TestDisplay.h"

#include <cstdlib>
#include <memory>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora::editortest::display
{

namespace
{
    // A private X server from the project's launcher, which picks a free display number, prints
    // it once the server accepts connections and keeps the server until its standard input ends.
    // Both go when this process goes, also when a test crashes it: these tests are about
    // crashes, and a crash must not leave servers behind.
    class PrivateXServer
    {
    public:
        PrivateXServer()
        {
            int toLauncher[2], fromLauncher[2];

            // Close-on-exec, so that no program this process starts holds the launcher's input open.
            if (pipe2 (toLauncher, O_CLOEXEC) != 0)
                return;

            if (pipe2 (fromLauncher, O_CLOEXEC) != 0)
            {
                close (toLauncher[0]);
                close (toLauncher[1]);
                return;
            }

            const auto parent = getpid();
            pid = fork();

            if (pid == 0)
            {
                prctl (PR_SET_PDEATHSIG, SIGTERM);

                if (getppid() != parent)
                    _exit (1);

                dup2 (toLauncher[0], STDIN_FILENO);
                dup2 (fromLauncher[1], STDOUT_FILENO);
                // Room for the editor's window at a content scale of 2 (1200 x 900).
                execl (VELMORA_X_SERVER_LAUNCHER, VELMORA_X_SERVER_LAUNCHER, "--screen", "1600x1200x24",
                       static_cast<char*> (nullptr));
                _exit (127);
            }

            close (toLauncher[0]);
            close (fromLauncher[1]);
            launcherInput = toLauncher[1];

            if (pid > 0)
                displayNumber = readDisplayNumber (fromLauncher[0]);

            close (fromLauncher[0]);
        }

        ~PrivateXServer()
        {
            if (launcherInput >= 0)
                close (launcherInput);

            if (pid <= 0)
                return;

            kill (pid, SIGTERM);
            waitpid (pid, nullptr, 0);
        }

        bool isRunning() const noexcept { return displayNumber >= 0; }
        juce::String getName() const { return ":" + juce::String (displayNumber); }

    private:
        // The launcher prints ":N" and a newline once the server accepts connections, or ends
        // with nothing printed if there is no server to be had.
        static int readDisplayNumber (int fd)
        {
            std::string reply;

            while (reply.find ('\n') == std::string::npos)
            {
                char buffer[32];
                const auto n = read (fd, buffer, sizeof (buffer));

                if (n <= 0)
                    break;

                reply.append (buffer, (size_t) n);
            }

            return reply.size() > 1 && reply[0] == ':' && reply.find ('\n') != std::string::npos ? std::atoi (reply.c_str() + 1) : -1;
        }

        pid_t pid = -1;
        int launcherInput = -1;
        int displayNumber = -1;
    };

    std::unique_ptr<PrivateXServer> privateServer;
    bool available = false;
} // namespace

void setUp()
{
    privateServer = std::make_unique<PrivateXServer>();

    if (privateServer->isRunning())
    {
        ::setenv ("DISPLAY", privateServer->getName().toRawUTF8(), 1);
        available = true;
        return;
    }

    privateServer.reset();
    available = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

void tearDown()
{
    privateServer.reset();
}

bool isAvailable()
{
    return available;
}

} // namespace velmora::editortest::display
