#include "core/services/IsoDateText.h"

#include <QTimeZone>

#include <gtest/gtest.h>

// The fast text is Qt's ISO text, for every kind of time and the edges.
TEST(IsoDateText, MatchesQtsIsoText) {
    const QDate day(2025, 3, 30);
    const QTime time(2, 30, 5, 123);
    const QList<QDateTime> cases{
        QDateTime(day, time, Qt::UTC),
        QDateTime(day, time, Qt::LocalTime),
        QDateTime(day, time, Qt::OffsetFromUTC, 3600),
        QDateTime(day, time, Qt::OffsetFromUTC, -(9 * 3600 + 30 * 60)),
        QDateTime(day, time, Qt::OffsetFromUTC, 0),
        QDateTime(day, QTime(3, 30), QTimeZone("Europe/Berlin")),
        QDateTime(QDate(2025, 10, 26), QTime(2, 30), QTimeZone("Europe/Berlin")),
        QDateTime(QDate(2025, 1, 1), QTime(0, 0), QTimeZone("Asia/Kolkata")),
        QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC),
        QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC),
        QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC),
        QDateTime(QDate(-5, 1, 1), QTime(0, 0), Qt::UTC),
        QDateTime(),
    };
    for (const QDateTime& dt : cases)
        EXPECT_EQ(isoDateText(dt), dt.toString(Qt::ISODate)) << qPrintable(dt.toString(Qt::ISODateWithMs));
    EXPECT_EQ(isoDateText(cases[0]), "2025-03-30T02:30:05Z");
}
