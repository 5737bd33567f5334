// Feeds arbitrary lines to the quick-entry parser: as UTF-8 (invalid bytes
// included, as a clipboard may hand them over) and as raw UTF-16 (unpaired
// surrogates included). Besides crashes it checks what every result promises.
#include "core/quickentry/NaturalLanguageParser.h"

#include <QCalendar>
#include <QLocale>
#include <QSet>
#include <QTimeZone>

#include <cstdint>
#include <cstdlib>

namespace {

const NaturalLanguageParser& parser() {
    static const NaturalLanguageParser shared(
        [] { return QDateTime(QDate(2025, 3, 29), QTime(2, 30), QTimeZone("Europe/Berlin")); }, QCalendar(),
        QTimeZone("Europe/Berlin"), QLocale(QLocale::English));
    return shared;
}

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        check(parser().parseTask(QString()).name.isEmpty());
        return 0;
    }
    QString text;
    if (data[0] & 1) {
        text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    } else {
        text = QString(reinterpret_cast<const QChar*>(data + 1), qsizetype((size - 1) / 2));
    }
    const ParsedTask parsed = parser().parseTask(text);

    check(parsed.name == parsed.name.simplified());
    check(!parsed.note.has_value());
    check(parsed.taskManager != TaskManagerType::plainText);
    check(!parsed.dueDate || parsed.dueDate->isValid());
    check(!parsed.deferDate || parsed.deferDate->isValid());
    // Every date the parser sets can be written out.
    check(!parsed.dueDate || !parsed.dueDate->toString(Qt::ISODate).isEmpty());
    check(!parsed.deferDate || !parsed.deferDate->toString(Qt::ISODate).isEmpty());
    QSet<QString> seen;
    for (const QString& tag : parsed.tags) {
        check(!tag.isEmpty());
        check(!seen.contains(tag.normalized(QString::NormalizationForm_C)));
        seen.insert(tag.normalized(QString::NormalizationForm_C));
    }
    return 0;
}
