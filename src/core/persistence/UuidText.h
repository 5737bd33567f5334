#pragma once

#include <QString>
#include <QUuid>

#include <optional>

// UUIDs are stored and shown in their canonical upper-case text form.
class UuidText {
public:
    static QString text(const QUuid& uuid);
    // Exactly 36 characters in the 8-4-4-4-12 form (either case); the nil
    // UUID is a valid value. Anything else is absent.
    static std::optional<QUuid> parse(const QString& text);
};
