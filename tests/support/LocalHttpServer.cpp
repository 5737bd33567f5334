/*
 * Listens on a loopback port and gathers each connection's bytes until the blank line that ends an
 * HTTP request head. The head is then recorded, its socket added to pending, and both go to the
 * current handler, which may answer through respond() at once or later. All of this runs on Qt
 * signals, so it needs a running event loop.
 */
#include "support/LocalHttpServer.h"

#include <QHostAddress>

LocalHttpServer::LocalHttpServer() {
    // Port 0 lets the system pick a free port; port() reports it.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                // The head was already handed over, so later bytes are dropped.
                if (buffer->contains("\r\n\r\n")) {
                    socket->readAll();
                    return;
                }
                buffer->append(socket->readAll());
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0) return;
                const QByteArray head = buffer->left(end);
                m_requests.append(head);
                pending.append(socket);
                if (m_handler) m_handler(socket, head);
            });
        }
    });
}

void LocalHttpServer::serve(int status, const QByteArray& body) {
    setHandler([status, body](QTcpSocket* socket, const QByteArray&) { respond(socket, status, body); });
}

void LocalHttpServer::respond(QTcpSocket* socket, int status, const QByteArray& body) {
    if (!socket) return;
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n";
    reply += "Content-Type: application/json\r\n";
    reply += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    reply += "Connection: close\r\n\r\n";
    reply += body;
    socket->write(reply);
    socket->disconnectFromHost();
}
