#include "TestDisplay.h"

#include <cstdlib>
#include <memory>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora::editortest::display
{

namespace
{
    constexpr const char* xvfbPath = "/usr/bin/Xvfb";
    constexpr int startTimeoutMs = 10000;

    // An Xvfb that picks a free display number itself and goes when this process goes, also when
    // a test crashes it: these tests are about crashes, and a crash must not leave servers behind.
    class PrivateXServer
    {
    public:
        PrivateXServer()
        {
            int numberPipe[2];

            if (access (xvfbPath, X_OK) != 0 || pipe (numberPipe) != 0)
                return;

            const auto parent = getpid();
            const auto numberFd = std::to_string (numberPipe[1]);
            pid = fork();

            if (pid == 0)
            {
                prctl (PR_SET_PDEATHSIG, SIGTERM);

                if (getppid() != parent)
                    _exit (1);

                const auto quiet = open ("/dev/null", O_WRONLY);
                dup2 (quiet, STDOUT_FILENO);
                dup2 (quiet, STDERR_FILENO);
                close (numberPipe[0]);
                // Room for the editor's window at a content scale of 2 (1200 x 900).
                execl (xvfbPath, "Xvfb", "-displayfd", numberFd.c_str(), "-screen", "0", "1600x1200x24", "-nolisten", "tcp",
                       static_cast<char*> (nullptr));
                _exit (127);
            }

            close (numberPipe[1]);

            if (pid > 0)
                displayNumber = readDisplayNumber (numberPipe[0]);

            close (numberPipe[0]);
        }

        ~PrivateXServer()
        {
            if (pid <= 0)
                return;

            kill (pid, SIGTERM);
            waitpid (pid, nullptr, 0);
        }

        bool isRunning() const noexcept { return displayNumber >= 0; }
        juce::String getName() const { return ":" + juce::String (displayNumber); }

    private:
        // The server writes its display number and a newline once it accepts connections.
        static int readDisplayNumber (int fd)
        {
            std::string reply;
            pollfd wanted { fd, POLLIN, 0 };

            while (reply.find ('\n') == std::string::npos && poll (&wanted, 1, startTimeoutMs) > 0)
            {
                char buffer[32];
                const auto n = read (fd, buffer, sizeof (buffer));

                if (n <= 0)
                    break;

                reply.append (buffer, (size_t) n);
            }

            return reply.find ('\n') != std::string::npos ? std::atoi (reply.c_str()) : -1;
        }

        pid_t pid = -1;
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
