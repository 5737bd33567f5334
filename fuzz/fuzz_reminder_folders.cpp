// Builds a reminders folder from arbitrary bytes, as other programs leave
// one: list folders of any name (valid UTF-8 or not), "displayname" files of
// any content, a reminder file in some, and links that lead out of the root.
// Then reads it as the reminders store does, renames a list and adds a
// reminder to each list. Besides crashes it checks that every folder but a
// hidden one or one not named in UTF-8 is one list (and a link out of the root none), that every list
// has a title, and that what the store writes stays inside the root and
// reads back.
#include "FuzzQuietApplication.h"
#include "FuzzRunFolder.h"

#include "core/services/AppError.h"
#include "core/sources/reminders/VdirReminderStore.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

using fuzzsupport::check;

namespace {

QString runRoot;

// By the folder's own bytes: a name that is not UTF-8 does not survive a
// round trip through QString.
void writeFile(const std::string& path, const QByteArray& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    check(file != nullptr);
    check(std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file) == size_t(bytes.size()));
    check(std::fclose(file) == 0);
}

// A file-system name from the input: any bytes but '/' and NUL, at most 200.
QByteArray folderName(FuzzedDataProvider& input) {
    QByteArray name = QByteArray::fromStdString(input.ConsumeRandomLengthString(200));
    name.replace('/', '_');
    name.replace('\0', '_');
    if (name.isEmpty() || name == "." || name == "..") name = "list";
    return name;
}

QSet<QString> filesUnder(const QString& root) {
    QSet<QString> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) files.insert(it.next());
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    runRoot = fuzzsupport::startQuietApplication(argc, argv, fuzzsupport::makeRunFolder("reminder-folders"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const QString root = runRoot + QStringLiteral("/Reminders");
    const QString outside = runRoot + QStringLiteral("/outside");
    std::error_code ignored;
    std::filesystem::remove_all(root.toStdString(), ignored);
    std::filesystem::remove_all(outside.toStdString(), ignored);
    check(QDir().mkpath(root) && QDir().mkpath(outside + QStringLiteral("/list")));

    QSet<QString> folders;  // as the store names them
    const int count = input.ConsumeIntegralInRange(1, 4);
    for (int i = 0; i < count; ++i) {
        const QByteArray name = folderName(input);
        const std::string path = root.toStdString() + "/" + name.toStdString();
        if (input.ConsumeIntegralInRange(0, 7) == 0) {
            // A link out of the root is no list.
            std::filesystem::create_directory_symlink(outside.toStdString() + "/list", path, ignored);
            continue;
        }
        // Names that decode to one text (invalid UTF-8 alike) are one list name.
        if (folders.contains(QFile::decodeName(name)) || !std::filesystem::create_directory(path, ignored)) continue;
        // A hidden folder (".git", a sync tool's own) is no list, nor one whose
        // name is not UTF-8 (the store could not name it back).
        if (!name.startsWith('.') && QFile::encodeName(QFile::decodeName(name)) == name)
            folders.insert(QFile::decodeName(name));
        if (input.ConsumeBool())
            writeFile(path + "/displayname", QByteArray::fromStdString(input.ConsumeRandomLengthString(300)));
        if (input.ConsumeBool()) {
            writeFile(path + "/a.ics",
                      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//Client//EN\r\nBEGIN:VTODO\r\nUID:a-" +
                          QByteArray::number(i) + "\r\nSUMMARY:Listed\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
        }
    }
    const QSet<QString> outsideBefore = filesUnder(outside);

    VdirReminderStore store(root);
    const QList<ReminderList> lists = store.calendars();
    QSet<QString> listed;
    for (const ReminderList& list : lists) {
        check(!listed.contains(list.calendarIdentifier));
        listed.insert(list.calendarIdentifier);
        check(!list.title.isEmpty());
    }
    check(listed == folders);
    (void)store.allReminders();

    // A new title for the first list, and a new reminder in every list.
    QList<ReminderList> changed = lists;
    if (!changed.isEmpty()) {
        const QString title = QString::fromUtf8(QByteArray::fromStdString(input.ConsumeRandomLengthString(100)));
        changed[0].title = title;
        try {
            store.saveCalendar(changed[0], true);
            check(!changed[0].title.isEmpty());
        } catch (const AppError&) {
        }
    }
    for (const ReminderList& list : store.calendars()) {
        Reminder reminder = store.newReminder();
        reminder.title = QStringLiteral("Added");
        reminder.calendar = list;
        try {
            store.saveReminder(reminder, true);
        } catch (const AppError&) {
            continue;
        }
        check(!reminder.isNew());
        bool found = false;
        for (const Reminder& read : store.allReminders({list}))
            found = found || (read.calendarItemIdentifier == reminder.calendarItemIdentifier && read.title == reminder.title);
        check(found);
    }
    // Nothing the store wrote went out of its root.
    check(filesUnder(outside) == outsideBefore);
    check(store.calendars().size() == lists.size());
    return 0;
}
