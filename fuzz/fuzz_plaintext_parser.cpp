// Feeds arbitrary pasted text to the checkbox-list reader (as UTF-8, invalid
// bytes included, or as raw UTF-16) and writes the tasks back out. Besides
// crashes it checks the counts the reader reports and that every written line
// reads back as the same task.
#include "core/model/PlainTextWorkItem.h"
#include "core/plaintext/PlainTextTaskExporter.h"
#include "core/plaintext/PlainTextTaskParser.h"

#include <QTimeZone>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace {

#define check(condition) \
    ((condition) ? void() : (std::fprintf(stderr, "check failed: %s (line %d)\n", #condition, __LINE__), std::abort()))

}  // namespace

// The reader logs a warning for long lists; keep the log away from the
// user's own folders, in a temporary folder removed when the run ends (after
// the file log has drained: its exit step was registered later, so runs first).
char xdgFolder[] = "/tmp/brevant-fuzz-XXXXXX";

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (mkdtemp(xdgFolder)) {
        setenv("XDG_DATA_HOME", xdgFolder, 1);
        setenv("XDG_CACHE_HOME", xdgFolder, 1);
        setenv("XDG_CONFIG_HOME", xdgFolder, 1);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(xdgFolder, ignored);
        });
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QString text;
    if (size > 0 && (data[0] & 1)) {
        text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    } else if (size > 0) {
        text = QString(reinterpret_cast<const QChar*>(data + 1), qsizetype((size - 1) / 2));
    }

    const PlainTextTaskParser parser;
    const ParsedPlainTextTaskList list = parser.readTaskList(text);
    check(list.tasks.size() <= PlainTextTaskParser::taskLineLimit);
    check(list.taskLineCount == list.tasks.size() + list.droppedTaskLineCount);
    check(list.droppedTaskLineCount == 0 || list.tasks.size() == PlainTextTaskParser::taskLineLimit);

    static const PlainTextTaskExporter exporter(QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone::utc());
    for (const ParsedPlainTextTask& task : list.tasks) {
        check(task.text == task.text.trimmed());
        check(task.originalLine.startsWith(QLatin1Char('-')));
        const std::optional<ParsedPlainTextTask> again = parser.parseTaskLine(task.originalLine);
        check(again.has_value() && again->text == task.text && again->hashtags == task.hashtags);

        const std::shared_ptr<PlainTextWorkItem> item = parser.createWorkItem(task);
        item->setIsComplete(!task.isCompleted);
        const QString written = exporter.formatTask(*item);
        const QList<ParsedPlainTextTask> back = parser.parseTaskList(written);
        check(back.size() == 1 && back[0].text == task.text && back[0].hashtags == task.hashtags &&
              back[0].isCompleted == !task.isCompleted);
    }
    return 0;
}
