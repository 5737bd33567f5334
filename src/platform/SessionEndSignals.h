#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGHUP and SIGINT (the session ending, the terminal that
// started the app closing, Ctrl+C) into received() on the thread that made
// this object, so the app can take its quit's path instead of ending where
// it stands. The handlers only write a byte to a pipe; nothing else runs in
// them. After the first such signal the usual handling is back, so a second
// one ends a quit that hangs. One object at a time; its end puts the usual
// handling back.
class SessionEndSignals : public QObject {
    Q_OBJECT
public:
    explicit SessionEndSignals(QObject* parent = nullptr);
    ~SessionEndSignals() override;

    // Whether the handlers are in place (a pipe could be made).
    bool isInstalled() const { return m_notifier != nullptr; }

signals:
    void received(int signalNumber);

private:
    void readPipe();

    QSocketNotifier* m_notifier = nullptr;
};
