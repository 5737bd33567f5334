#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// One HTTP(S) GET, made by the network module (core/updates/NetworkModule.h)
// in the thread that starts it, whose event loop delivers its events. The
// request is sent without cookies, cached answers or stored credentials, and
// nothing it brings is kept. Deleting it stops it without a word.
class HttpGet {
public:
    enum class Failure {
        none,
        // The server could not be reached or the connection broke (name
        // lookup, refused, TLS, proxy).
        connection,
        // Nothing came for the idle timeout.
        timedOut,
        // cancel() stopped it.
        cancelled,
        // The server answered, but not with what was asked for.
        other,
    };

    // The transport's own number for a time-out, which a check reports
    // whatever stopped it.
    static constexpr int timeoutCode = 4;

    struct Request {
        QUrl url;
        // How long the transfer may stall before it fails as timedOut.
        int idleTimeoutMs = 0;
    };

    struct Outcome {
        Failure failure = Failure::none;
        // The transport's own number and description of the failure.
        int code = 0;
        QString text;
        // The HTTP status, when an answer came.
        std::optional<int> status;
    };

    struct Events {
        // The body's bytes as they come.
        std::function<void(const QByteArray& bytes)> received;
        // Once, at the end, after the last bytes. It may come from within
        // cancel().
        std::function<void(const Outcome& outcome)> finished;
    };

    virtual ~HttpGet() = default;
    // Stops the request: finished comes with Failure::cancelled, unless it
    // had come already.
    virtual void cancel() = 0;
};
