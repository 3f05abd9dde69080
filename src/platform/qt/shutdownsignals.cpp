/*
 * On Unix, carries SIGTERM and SIGINT to the event loop through a self-pipe. OnSignal writes one
 * byte into the write end, a QSocketNotifier on the read end calls Drain, and Drain empties the
 * pipe and emits requested. The handler and the object share the pipe's ends through one
 * file-scope array.
 */
#include "platform/qt/shutdownsignals.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace velmora {

#ifdef Q_OS_UNIX
namespace {

int g_pipe[2] = {-1, -1};

void OnSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

void Install(void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace

ShutdownSignals::ShutdownSignals(QObject* parent) : QObject(parent) {
    if (::pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) != 0) return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ShutdownSignals::Drain);
    Install(OnSignal);
}

ShutdownSignals::~ShutdownSignals() {
    if (!m_notifier) return;
    // The default handlers come back before the pipe closes, so no later signal writes to a closed
    // descriptor.
    Install(SIG_DFL);
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void ShutdownSignals::Drain() {
    char buffer[64];
    // Reads until the non-blocking pipe is empty, so several signals give one emission.
    while (::read(g_pipe[0], buffer, sizeof buffer) > 0) {
    }
    emit requested();
}

#else

ShutdownSignals::ShutdownSignals(QObject* parent) : QObject(parent) {}
ShutdownSignals::~ShutdownSignals() = default;
void ShutdownSignals::Drain() {}

#endif

}  // namespace velmora
