#pragma once

#include <QDateTime>
#include <QString>

// The same text as QDateTime::toString(Qt::ISODate) ("2025-01-01T09:00:00Z",
// "+01:00" for an offset or zone, nothing for local time; empty for an
// invalid date or a year outside 0 to 9999), put together directly: Qt's own
// takes two printf passes, which shows when a load logs ten thousand dates.
QString isoDateText(const QDateTime& dateTime);
