#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class QSocketNotifier;

// A local stream socket at a path, for one-line requests from one copy of
// the program to another. A name that is an absolute path is that path; any
// other is a file of that name in the temporary folder. That is how Qt's
// local sockets name theirs, so a copy built on those and one built on this
// reach each other.
namespace LocalSocket {

// The longest request or answer line, with its newline.
inline constexpr qsizetype maxLine = 64;

QString pathFor(const QString& name);
// Removes the socket file a listener that is gone left at `name`. Answers
// whether none is left.
bool removeStale(const QString& name);
// Connects to the listener at `name`, sends `request` and answers the line
// that comes back, with its newline. Empty when nothing listens there, or no
// whole line of at most maxLine bytes came: connecting and sending, then
// the answer, may each take up to `timeoutMs`. Blocks, so it suits a start
// before its window, and any thread.
QByteArray ask(const QString& name, const QByteArray& request, int timeoutMs);

}  // namespace LocalSocket

// Listens at a name for one-line requests, in the thread that made it (its
// event loop runs the handler). Each connection is read until its first
// line; the handler gets it and may answer; then the connection is closed,
// once the answer has gone. A connection that sends more than a line's
// bytes without one is closed unanswered.
class LocalListener : public QObject {
public:
    using Answer = std::function<void(const QByteArray& bytes)>;
    using Handler = std::function<void(const QByteArray& line, const Answer& answer)>;

    explicit LocalListener(Handler handler, QObject* parent = nullptr);
    // Stops listening and removes the socket file.
    ~LocalListener() override;

    // Listens at `name` (see LocalSocket::pathFor) through a socket file
    // only this user may use. A file already there is replaced. False, with
    // errorString() saying why, when it cannot.
    bool listen(const QString& name);
    void close();
    bool isListening() const { return m_fd >= 0; }
    QString errorString() const { return m_error; }

private:
    class Connection;
    void acceptPending();

    Handler m_handler;
    int m_fd = -1;
    QString m_path;
    QSocketNotifier* m_notifier = nullptr;
    QString m_error;
};
