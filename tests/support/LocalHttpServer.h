#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

// A small HTTP/1.1 server on 127.0.0.1 for the update check: each request's
// head is handed to a handler that answers (or not) as the test wants.
class LocalHttpServer : public QObject {
public:
    using Handler = std::function<void(QTcpSocket* socket, const QByteArray& requestHead)>;

    LocalHttpServer();

    quint16 port() const { return m_server.serverPort(); }
    QString baseAddress() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Answers every request with this status and body.
    void serve(int status, const QByteArray& body);

    // Writes a whole reply and closes the connection.
    static void respond(QTcpSocket* socket, int status, const QByteArray& body);

    const QList<QByteArray>& requestHeads() const { return m_requests; }
    // Sockets whose request arrived, for handlers that answer later.
    QList<QPointer<QTcpSocket>> pending;

private:
    QTcpServer m_server;
    Handler m_handler;
    QList<QByteArray> m_requests;
};
