#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <optional>
#include <variant>

// The document the web site publishes about its newest version:
//   {"latest": {"version": "1.4.0", "build": 57, "filename": "...",
//               "publishedAt": "...", "notesUrl": "https://..." | null}}
// Keys match exactly; other keys are ignored.
class VersionManifest {
public:
    struct VersionInfo {
        QString version;
        qint64 build = 0;
        QString filename;
        QString publishedAt;
        std::optional<QString> notesUrl;
    };

    VersionInfo latest;

    // The manifest, or a description of why the data is not one.
    static std::variant<VersionManifest, QString> decode(const QByteArray& data);

    // The release-notes address when it is an absolute http(s) URL with a host;
    // anything else (other schemes, relative or malformed text) is not offered.
    static std::optional<QUrl> usableNotesUrl(const std::optional<QString>& text);
};
