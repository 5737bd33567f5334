// The local socket one copy of the program asks another through: a real
// listener in a temporary folder, asked by LocalSocket::ask from another
// thread and by raw clients that misbehave.

#include "platform/LocalSocket.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Answers "pong\n" to "ping\n" and nothing to any other line.
struct PingListener {
    QList<QByteArray> lines;
    LocalListener listener{[this](const QByteArray& line, const LocalListener::Answer& answer) {
        lines.append(line);
        if (line == "ping\n") answer("pong\n");
    }};
};

// Asks from another thread while this one's event loop serves the listener.
QByteArray askWhileServing(const QString& name, const QByteArray& request) {
    auto asked = std::async(std::launch::async, [=] { return LocalSocket::ask(name, request, 5000); });
    const QDeadlineTimer deadline(30000);
    while (asked.wait_for(0ms) != std::future_status::ready && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return asked.get();
}

// A plain blocking client socket connected to `path`; -1 when it cannot connect.
int connectRaw(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()) + 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Serves the listener until the client's connection ends; answers all it got.
QByteArray readUntilClosed(int fd) {
    QByteArray received;
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        char buffer[256];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) received.append(buffer, n);
        else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return received;
    }
    ADD_FAILURE() << "the listener kept the connection open";
    return received;
}

// The socket inodes among a process's open descriptors.
QSet<QString> openSockets(const QStringList& links) {
    QSet<QString> sockets;
    for (const QString& link : links)
        if (link.startsWith(QStringLiteral("socket:"))) sockets.insert(link.trimmed());
    return sockets;
}

QStringList ownDescriptorLinks() {
    QStringList links;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& entry : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char target[256];
        const ssize_t n = ::readlink(QFile::encodeName(fds.filePath(entry)).constData(), target, sizeof target - 1);
        if (n > 0) links.append(QString::fromLocal8Bit(target, n));
    }
    return links;
}

}  // namespace

TEST(LocalListener, AnswersAWholeLineHoweverItComesAndDropsWhatIsNoRequest) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("test.socket"));
    PingListener ping;
    ASSERT_TRUE(ping.listener.listen(path)) << ping.listener.errorString().toStdString();
    const struct Case {
        const char* name;
        QList<QByteArray> pieces;
        QByteArray answer;
    } cases[] = {
        {"whole", {"ping\n"}, "pong\n"},
        {"in pieces", {"pi", "n", "g\n"}, "pong\n"},
        {"another line", {"hello\n"}, ""},
        {"no newline within the limit", {QByteArray(LocalSocket::maxLine + 10, 'p')}, ""},
        {"a line over the limit", {"ping" + QByteArray(LocalSocket::maxLine, ' ') + "\n"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int client = connectRaw(path);
        ASSERT_GE(client, 0);
        for (const QByteArray& piece : c.pieces) {
            ASSERT_EQ(::send(client, piece.constData(), size_t(piece.size()), MSG_NOSIGNAL), piece.size());
            QTest::qWait(30);
        }
        EXPECT_EQ(readUntilClosed(client), c.answer);
        ::close(client);
    }
    // The same through the asking side.
    EXPECT_EQ(askWhileServing(path, "ping\n"), "pong\n");
    EXPECT_EQ(askWhileServing(path, "hello\n"), "");
}

// A client that leaves before its answer, or stays and says nothing, neither
// ends the listening program (no SIGPIPE) nor keeps others from an answer.
TEST(LocalListener, ClientsThatLeaveEarlyOrStaySilentHarmNoOne) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("test.socket"));
    PingListener ping;
    ASSERT_TRUE(ping.listener.listen(path));

    const int leaver = connectRaw(path);
    ASSERT_GE(leaver, 0);
    ASSERT_EQ(::send(leaver, "ping\n", 5, MSG_NOSIGNAL), 5);
    ::close(leaver);
    const int silent = connectRaw(path);
    ASSERT_GE(silent, 0);
    // The answer to the leaver goes to a closed socket.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ping.lines.isEmpty(); }, 5000));
    QTest::qWait(50);

    EXPECT_EQ(askWhileServing(path, "ping\n"), "pong\n");
    ::close(silent);
    // Nothing listens once it is closed, and no socket file is left.
    ping.listener.close();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(LocalSocket::ask(path, "ping\n", 1000), "");
}

// Whatever the umask, only this user may connect; a leftover socket file at
// the place is replaced; a name without a folder lies in the temporary one.
TEST(LocalListener, TheSocketFileIsTheOwnersAndReplacesALeftover) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("test.socket"));
    {
        // A socket file whose listener is gone.
        const int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray encoded = QFile::encodeName(path);
        std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()) + 1);
        ASSERT_EQ(::bind(dead, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(dead);
        ASSERT_TRUE(QFileInfo::exists(path));
    }
    PingListener ping;
    const mode_t umaskBefore = ::umask(0);
    const bool listening = ping.listener.listen(path);
    ::umask(umaskBefore);
    ASSERT_TRUE(listening) << ping.listener.errorString().toStdString();
    struct stat info{};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, mode_t(S_IRWXU));
    EXPECT_EQ(askWhileServing(path, "ping\n"), "pong\n");
    // Nothing else was left in the folder by the way the file was made.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("test.socket")});

    EXPECT_EQ(LocalSocket::pathFor(QStringLiteral("brevant-abc")),
              QDir::cleanPath(QDir::tempPath()) + QStringLiteral("/brevant-abc"));
    EXPECT_EQ(LocalSocket::pathFor(path), path);
}

// A program the running copy starts (a browser, a mail client) does not
// inherit its sockets, which would keep them open after it ends.
TEST(LocalListener, StartedProgramsInheritNoSocket) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("test.socket"));
    const QSet<QString> before = openSockets(ownDescriptorLinks());
    PingListener ping;
    ASSERT_TRUE(ping.listener.listen(path));
    // A connection the listener has accepted and holds.
    const int silent = connectRaw(path);
    ASSERT_GE(silent, 0);
    QTest::qWait(100);
    const QSet<QString> ours = openSockets(ownDescriptorLinks()) - before;
    ASSERT_GE(ours.size(), 3);  // the listener's, the accepted one, the client's

    QProcess child;
    child.start(QStringLiteral("sh"),
                {QStringLiteral("-c"), QStringLiteral("for f in /proc/$$/fd/*; do readlink \"$f\"; done")});
    ASSERT_TRUE(child.waitForFinished(10000));
    const QSet<QString> inherited =
        openSockets(QString::fromLocal8Bit(child.readAllStandardOutput()).split(QLatin1Char('\n')));
    EXPECT_TRUE((inherited & ours).isEmpty()) << QStringList((inherited & ours).values()).join(' ').toStdString();
    ::close(silent);
}
