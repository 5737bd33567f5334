/*
 * Exchanges one newline-terminated request and its answer over Unix domain stream sockets, as
 * client and as server. ask() blocks its caller: it connects, sends and reads up to the first
 * newline, with poll() bounding the waits. LocalListener works from the Qt event loop instead:
 * listen() puts the socket file in place, a notifier calls acceptPending(), and each Connection
 * collects a line, passes it to the handler, sends the reply and deletes itself. The sockets are
 * non-blocking, so EAGAIN means "wait until ready" rather than failure.
 */
#include "platform/LocalSocket.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Closes the descriptor it holds when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    // Hands the descriptor to the caller; the destructor then finds -1 and closes nothing.
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

bool fillAddress(const QByteArray& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The path and its terminating null must both fit: with the 108 bytes Linux gives sun_path, a
    // path of 107 bytes passes and one of 108 fails.
    if (path.isEmpty() || path.size() + 1 > qsizetype(sizeof address.sun_path)) return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()) + 1);
    return true;
}

int newSocket() { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); }

// Waits until `fd` is ready for `events` (or in error, which the next call
// on it reports) or the deadline passes.
bool waitFor(int fd, short events, const QDeadlineTimer& deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        const qint64 left = deadline.remainingTime();
        // A deadline that never expires reports -1, which poll() also takes as no limit. The time
        // left is worked out again on each turn, so interrupting signals do not lengthen the wait.
        const int ms = left < 0 ? -1 : int(std::min<qint64>(left, INT_MAX));
        const int ready = ::poll(&entry, 1, ms);
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

bool connectTo(int fd, const sockaddr_un& address, const QDeadlineTimer& deadline) {
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
        switch (errno) {
        case EISCONN: return true;
        case EAGAIN:
            // The listener's queue is full: it is busy or still starting.
            if (deadline.hasExpired()) return false;
            ::poll(nullptr, 0, 10);
            // Nothing is under way in the background in this case, so connect() itself is tried
            // again after the 10 ms pause.
            continue;
        case EINTR:
        case EINPROGRESS:
        case EALREADY: {
            // The connection goes on by itself; its outcome shows once the socket is writable.
            if (!waitFor(fd, POLLOUT, deadline)) return false;
            // A writable socket may also be one whose connection failed; only a zero SO_ERROR
            // means it succeeded.
            int failure = 0;
            socklen_t length = sizeof failure;
            return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &length) == 0 && failure == 0;
        }
        default: return false;
        }
    }
}

}  // namespace

// An absolute path is kept as it is; any other name goes in the temporary folder, so "board"
// becomes "/tmp/board" where that folder is /tmp.
QString LocalSocket::pathFor(const QString& name) {
    if (name.startsWith(QLatin1Char('/'))) return name;
    return QDir::cleanPath(QDir::tempPath()) + QLatin1Char('/') + name;
}

// Answers true when nothing was there to remove. It does not check for a listener still using the
// file; the caller has to settle that first.
bool LocalSocket::removeStale(const QString& name) {
    const QString path = pathFor(name);
    return !QFileInfo::exists(path) || QFile::remove(path);
}

// The request must bring its own newline, since the listener waits for one. A successful answer
// includes its newline too, so an empty result always means failure.
QByteArray LocalSocket::ask(const QString& name, const QByteArray& request, int timeoutMs) {
    sockaddr_un address;
    if (!fillAddress(QFile::encodeName(pathFor(name)), address)) return {};
    const Descriptor socket(newSocket());
    if (socket.get() < 0) return {};
    // Connecting and sending share this one deadline.
    const QDeadlineTimer deadline(timeoutMs);
    if (!connectTo(socket.get(), address, deadline)) return {};
    for (qsizetype sent = 0; sent < request.size();) {
        // Never SIGPIPE: a listener that went away is an answer like any other.
        const ssize_t n = ::send(socket.get(), request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            // send() may take only part of the request; the next turn goes on from there.
            sent += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(socket.get(), POLLOUT, deadline)) {
            continue;
        } else {
            return {};
        }
    }
    // The answer gets the full time afresh, so with a timeout of 500 ms the waits can add up to
    // about a second.
    const QDeadlineTimer answerDeadline(timeoutMs);
    QByteArray received;
    for (;;) {
        const qsizetype newline = received.indexOf('\n');
        if (newline >= 0) return received.left(newline + 1);
        // The line must fit in maxLine bytes with its newline. Each read asks only for the room
        // left, so received never grows past that.
        if (received.size() >= maxLine) return {};
        char buffer[maxLine];
        const ssize_t n = ::recv(socket.get(), buffer, size_t(maxLine - received.size()), 0);
        if (n > 0) {
            received.append(buffer, n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
                   waitFor(socket.get(), POLLIN, answerDeadline)) {
            continue;
        } else {
            return {};  // closed before a whole line, failed, or timed out
        }
    }
}

// One accepted connection: reads its line, lets the handler answer, sends
// the answer and closes.
class LocalListener::Connection : public QObject {
public:
    // Takes over the descriptor. As a child of the listener, the connection is destroyed with it
    // at the latest.
    Connection(int fd, LocalListener* listener) : QObject(listener), m_fd(fd), m_listener(listener) {
        m_read = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(m_read, &QSocketNotifier::activated, this, [this] { readSome(); });
    }
    ~Connection() override {
        // Off the event loop before the descriptor is freed for reuse.
        delete m_read;
        delete m_write;
        ::close(m_fd);
    }

private:
    void readSome() {
        char buffer[LocalSocket::maxLine + 1];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                m_received.append(buffer, n);
                if (m_received.contains('\n') || m_received.size() > LocalSocket::maxLine) break;
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                break;
            } else {
                end();  // the other side left (or failed) before a whole line
                return;
            }
        }
        const qsizetype newline = m_received.indexOf('\n');
        // The last newline position accepted is maxLine - 1, the same limit ask() puts on answers.
        if (newline < 0 || newline >= LocalSocket::maxLine) {
            // A request is one short line; anything longer is not ours.
            if (newline >= 0 || m_received.size() > LocalSocket::maxLine) end();
            // An incomplete line within the limit stays in m_received, and the notifier calls
            // again when more arrives.
            return;
        }
        // One request per connection: bytes that follow the line are not acted on.
        m_read->setEnabled(false);
        // The handler may destroy the listener, and this connection with it; the guarded pointer
        // keeps the reply and the send below off a deleted object.
        QPointer<Connection> self(this);
        m_listener->m_handler(m_received.left(newline + 1), [self](const QByteArray& bytes) {
            if (self) self->m_unsent += bytes;
        });
        // The handler should reply before it returns: what m_unsent holds now is sent, and if it
        // is empty the connection just closes.
        if (self) sendSome();
    }

    void sendSome() {
        while (!m_unsent.isEmpty()) {
            const ssize_t n = ::send(m_fd, m_unsent.constData(), size_t(m_unsent.size()), MSG_NOSIGNAL);
            if (n > 0) {
                m_unsent.remove(0, n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                // The write notifier is made only once a send would block, as an idle socket is
                // nearly always writable and would keep waking the event loop.
                if (!m_write) {
                    m_write = new QSocketNotifier(m_fd, QSocketNotifier::Write, this);
                    connect(m_write, &QSocketNotifier::activated, this, [this] { sendSome(); });
                }
                m_write->setEnabled(true);
                return;
            } else {
                break;  // the other side is gone
            }
        }
        end();
    }

    // Often runs inside a notifier's own signal, so deletion is left to the event loop; the
    // notifiers are switched off now so that neither fires before then.
    void end() {
        m_read->setEnabled(false);
        if (m_write) m_write->setEnabled(false);
        deleteLater();
    }

    int m_fd;
    LocalListener* m_listener;
    QSocketNotifier* m_read = nullptr;
    QSocketNotifier* m_write = nullptr;
    QByteArray m_received;
    QByteArray m_unsent;
};

LocalListener::LocalListener(Handler handler, QObject* parent) : QObject(parent), m_handler(std::move(handler)) {}

LocalListener::~LocalListener() { close(); }

bool LocalListener::listen(const QString& name) {
    // An earlier socket is given up first, so a failed call leaves the listener closed.
    close();
    m_error.clear();
    const QString path = LocalSocket::pathFor(name);
    sockaddr_un target;
    if (!fillAddress(QFile::encodeName(path), target)) {
        m_error = QStringLiteral("%1 is too long for a socket address").arg(path);
        return false;
    }
    // bind() makes the socket file with the process's umask, which may let
    // others connect. So it is made in a folder of its own beside its place,
    // left to this user only, and then moved there.
    QTemporaryDir staging(QFileInfo(path).absolutePath() + QLatin1Char('/'));
    if (!staging.isValid()) {
        m_error = QStringLiteral("cannot make a folder beside %1: %2").arg(path, staging.errorString());
        return false;
    }
    // Being beside the target keeps rename() within one file system. This path needs its own
    // length check, as it can be longer than a target that fitted.
    const QByteArray stagingPath = QFile::encodeName(staging.path() + QStringLiteral("/s"));
    sockaddr_un address;
    if (!fillAddress(stagingPath, address)) {
        m_error = QStringLiteral("%1 is too long for a socket address").arg(QFile::decodeName(stagingPath));
        return false;
    }
    Descriptor socket(newSocket());
    // Reads errno, so it must be called straight after the step that failed. On these returns
    // Descriptor closes the socket and QTemporaryDir removes the folder.
    const auto failed = [this](const char* step) {
        m_error = QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    };
    if (socket.get() < 0) return failed("socket");
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return failed("bind");
    if (::listen(socket.get(), 50) != 0) return failed("listen");
    if (::chmod(stagingPath.constData(), S_IRWXU) != 0) return failed("chmod");
    // Replaces a file already at the path in one step.
    if (::rename(stagingPath.constData(), QFile::encodeName(path).constData()) != 0) return failed("rename");
    m_fd = socket.release();
    m_path = path;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { acceptPending(); });
    return true;
}

// Connections already accepted are left to finish; only the listening socket and its file go.
void LocalListener::close() {
    if (m_fd < 0) return;
    delete m_notifier;
    m_notifier = nullptr;
    ::close(m_fd);
    m_fd = -1;
    QFile::remove(m_path);
    m_path.clear();
}

void LocalListener::acceptPending() {
    for (;;) {
        const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client >= 0) {
            // No pointer is kept: the listener is its parent, and it deletes itself when done.
            new Connection(client, this);
            continue;
        }
        // A client that gave up before being accepted says nothing about the next in the queue.
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return;
        // Out of descriptors or memory: wait a moment rather than spin on a
        // socket that stays ready.
        m_notifier->setEnabled(false);
        QTimer::singleShot(100, this, [this] {
            // close() may have run during the 100 ms, leaving no notifier to enable.
            if (m_notifier) m_notifier->setEnabled(true);
        });
        return;
    }
}
