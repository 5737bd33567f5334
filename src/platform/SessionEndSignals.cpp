/*
 * Carries a signal from its handler to the Qt event loop through a non-blocking pipe: the handler
 * writes the signal number as one byte, and a notifier on the other end reads it and emits. The
 * pipe ends are shared by the whole process, so a second object finds them taken and stays without
 * a notifier.
 */
#include "platform/SessionEndSignals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> endSignals{SIGTERM, SIGHUP, SIGINT};
// The pipe's ends; -1 while no object listens. Read by the handler.
volatile sig_atomic_t writeEnd = -1;
int readEnd = -1;

void restoreDefaults() {
    struct sigaction usual{};
    usual.sa_handler = SIG_DFL;
    sigemptyset(&usual.sa_mask);
    for (const int number : endSignals) ::sigaction(number, &usual, nullptr);
}

// May interrupt the program anywhere, so it keeps to async-signal-safe calls and puts errno back
// for the interrupted code.
extern "C" void onEndSignal(int number) {
    const int saved = errno;
    const int fd = writeEnd;
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(number);
        [[maybe_unused]] const ssize_t ignored = ::write(fd, &byte, 1);
    }
    // A second signal ends the process as usual, should the quit hang.
    restoreDefaults();
    errno = saved;
}

}  // namespace

SessionEndSignals::SessionEndSignals(QObject* parent) : QObject(parent) {
    if (readEnd >= 0) return;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    readEnd = ends[0];
    writeEnd = ends[1];
    m_notifier = new QSocketNotifier(readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SessionEndSignals::readPipe);
    struct sigaction action{};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    // A system call the signal interrupts goes on.
    action.sa_flags = SA_RESTART;
    for (const int number : endSignals) ::sigaction(number, &action, nullptr);
}

SessionEndSignals::~SessionEndSignals() {
    if (!m_notifier) return;
    // The handlers go first, so that none writes to a descriptor already closed.
    restoreDefaults();
    delete m_notifier;
    const int fd = writeEnd;
    writeEnd = -1;
    ::close(fd);
    ::close(readEnd);
    readEnd = -1;
}

void SessionEndSignals::readPipe() {
    // The read end does not block, so the loop ends once the pipe is empty.
    unsigned char byte = 0;
    while (::read(readEnd, &byte, 1) == 1) emit received(int(byte));
}
