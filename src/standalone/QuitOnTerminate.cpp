// Linked into the standalone application only. The framework quits the application cleanly on
// SIGINT (its message loop sees the signal and calls quit(), so settings are saved and the audio
// device and the web view are closed), but leaves SIGTERM, what session managers, service
// managers and `kill` send, to its default action: ending the process on the spot. Turning
// SIGTERM into SIGINT gives both the same clean exit.
#include <csignal>

namespace
{
    void quitLikeOnInterrupt (int)
    {
        std::raise (SIGINT);
    }

    const bool installed = []
    {
        struct sigaction action {};
        action.sa_handler = quitLikeOnInterrupt;
        sigemptyset (&action.sa_mask);
        return sigaction (SIGTERM, &action, nullptr) == 0;
    }();
} // namespace
