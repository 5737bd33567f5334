#pragma once

#include "core/sources/reminders/Reminder.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// Reading and writing one reminder file: an iCalendar object holding exactly
// one VTODO. Reading goes through libical. A change rewrites only the content
// lines of the properties it changes and keeps every other line of the file
// as it was, so properties this program does not know survive untouched.
class VtodoFile {
public:
    struct ReadResult {
        std::optional<Reminder> reminder;  // the reminder's fields, without calendar or store data
        QString problem;                   // why the file cannot be used, when it cannot
        int sequence = 0;
    };

    // Makes libical tolerant of unknown property names (kept as they are)
    // and keeps its errors from being fatal. Safe to call more than once.
    static void configureLibrary();

    // What a read hands libical: what the reminder is read from (the
    // calendar's own properties and its time zone definitions left out
    // where the file's layout allows, which reads the same reminder sooner),
    // or the whole file.
    enum class Parse { reminder, whole };
    static ReadResult read(const QByteArray& bytes, Parse scope = Parse::reminder);

    // The file content after applying the fields of `changed` that differ
    // from `original` to `current` (the file as it is now), with
    // LAST-MODIFIED, DTSTAMP and SEQUENCE moved on. Empty when the current
    // content cannot be read as one reminder.
    static QByteArray applyChanges(const QByteArray& current, const Reminder& original, const Reminder& changed,
                                   const QDateTime& now, QString* problem);

    // Completing a repeating reminder keeps its series: `completed` is the
    // file with the completion written. Answers the completed occurrence as a
    // reminder of its own (new UID `copyIdentifier`, no rule) and the series
    // open again at its next occurrence, DTSTART and DUE moved by its rules
    // from the current due date and each COUNT reduced to the occurrences
    // left. None when the reminder does not repeat or its rules have no
    // occurrence left: the completed file then stands for the whole series.
    // Both empty when the result could not be written.
    struct Occurrences {
        QByteArray series;
        QByteArray completedCopy;
    };
    static std::optional<Occurrences> completeOccurrence(const QByteArray& completed, const QString& copyIdentifier,
                                                         const QDateTime& now, QString* problem);

    // A complete file for a new reminder.
    static QByteArray create(const Reminder& reminder, const QDateTime& now);

    // Whether any field a save writes differs between the two.
    static bool hasChanges(const Reminder& original, const Reminder& changed);
};
