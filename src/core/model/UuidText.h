#pragma once

#include <QByteArrayView>
#include <QString>
#include <QUuid>

#include <optional>

// UUIDs are stored and shown in their canonical upper-case form
// ("E621E1F8-C36C-495A-93FC-0C247A3E6E5F").
QString uuidText(const QUuid& uuid);

// Reads the canonical 36-character form (either case, no braces). The nil
// UUID is a valid value, so "invalid" is told apart by the empty optional.
std::optional<QUuid> parseUuidText(const QString& text);
// The same for UTF-8 text as a database hands it over, without making a QString.
std::optional<QUuid> parseUuidUtf8(QByteArrayView utf8);
