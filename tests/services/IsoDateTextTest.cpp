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

// UTC moments, the form every stored date reads as, across the whole range
// the text covers and past both its ends, to the millisecond.
TEST(IsoDateText, UtcMomentsMatchQtsIsoText) {
    const qint64 firstMoment = QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    const qint64 lastMoment = QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC).toMSecsSinceEpoch();
    QList<qint64> moments{0,
                          -1,
                          1,
                          -500,
                          999,
                          -86400000,
                          -86399999,
                          firstMoment,
                          firstMoment - 1,
                          firstMoment - 86400000LL * 366,
                          lastMoment,
                          lastMoment + 1,
                          lastMoment + 86400000LL * 400,
                          QDateTime(QDate(2000, 2, 29), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch(),
                          QDateTime(QDate(1900, 3, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch() - 1,
                          QDateTime(QDate(2100, 2, 28), QTime(23, 59, 59), Qt::UTC).toMSecsSinceEpoch(),
                          QDateTime(QDate(1600, 12, 31), QTime(23, 0), Qt::UTC).toMSecsSinceEpoch()};
    // Spread over the range with an odd step, so every month, weekday and
    // time of day comes up.
    const qint64 step = (lastMoment - firstMoment) / 5003 + 7919;
    for (qint64 m = firstMoment - 3 * step; m <= lastMoment + 3 * step; m += step) moments.append(m);
    for (const qint64 m : moments) {
        const QDateTime dt = QDateTime::fromMSecsSinceEpoch(m, Qt::UTC);
        EXPECT_EQ(isoDateText(dt), dt.toString(Qt::ISODate)) << m;
    }
}
