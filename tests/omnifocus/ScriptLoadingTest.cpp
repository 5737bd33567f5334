// Finding scripts, splicing the shared helpers in, and strict reply decoding.

#include "OmniFocusTestSupport.h"

#include "core/omnifocus/AppleScriptManager.h"
#include "support/MessageCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

using Case = AppleScriptError::Case;

// Gives a test its own resource root on disk. QTemporaryDir deletes the folder when this object
// goes, so it has to outlive every load made through its settings.
class ScriptFolder {
public:
    // Opening a QFile for writing does not create missing folders, so Scripts has to exist before
    // put writes into it.
    ScriptFolder() { QDir(m_dir.path()).mkpath(QStringLiteral("Scripts")); }
    // Paths are relative to the resource root, so the caller chooses between Scripts/both.js and
    // both.js. A failed ASSERT_TRUE leaves only this function, and the calling test carries on
    // without the file.
    void put(const QString& relative, const QByteArray& text) {
        QFile file(m_dir.filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    AppleScriptManager::Settings settings() const {
        AppleScriptManager::Settings s;
        s.resourceRoot = m_dir.path();
        return s;
    }

private:
    QTemporaryDir m_dir;
};

// The text ends in a line break of its own. With the two added by the splice, two blank lines
// separate it from the script that follows.
const QByteArray helpers = "function getTaskData(t) { return t; }\n";

}  // namespace

// The two copies of both.js differ in content, so the loaded text itself tells which folder was
// searched first. A script in neither place gives an empty result and a log line, not an
// exception.
TEST(ScriptLoading, LooksInScriptsBeforeTheResourceRoot) {
    ScriptFolder folder;
    folder.put(QStringLiteral("Scripts/both.js"), "from Scripts");
    folder.put(QStringLiteral("both.js"), "from root");
    folder.put(QStringLiteral("rootOnly.js"), "only at the root");
    AppleScriptManager manager(folder.settings());
    EXPECT_EQ(manager.loadScript(QStringLiteral("both")), QStringLiteral("from Scripts"));
    EXPECT_EQ(manager.loadScript(QStringLiteral("rootOnly")), QStringLiteral("only at the root"));
    LogCapture log;
    EXPECT_FALSE(manager.loadScript(QStringLiteral("missing")));
    EXPECT_TRUE(log.contains(
        QStringLiteral("❌ Script file not found: missing.js (tried with and without Scripts subdirectory)")));
}

// Helpers go in front of a script that calls getTaskData or evaluates the application object. If
// the script also has the marker comment, the text from the marker through the next ");" and its
// line break is cut out, since the helpers replace it.
TEST(ScriptLoading, SplicesTheSharedHelpersOnlyIntoScriptsThatNeedThem) {
    struct Row {
        const char* name;
        QByteArray script;
        QByteArray expectedBody;  // what follows helpers + "\n\n"; empty = no splice
    };
    // The marker alone asks for nothing: this script uses none of the helpers, so it has to come
    // back unchanged with its load line still in it.
    const QByteArray markerOnly = "// Include helper functions\nload('x');\nrun();\n";
    // In withMarker the marker line and load(helpers); disappear and the lines around them join
    // up. In markerNoClose and closeBefore no ");" follows the marker, so nothing is cut and the
    // helpers are only put in front; the ");" after f() comes too early to count.
    const Row rows[] = {
        // Neither trigger: byte for byte, even with the marker.
        {"plain", markerOnly, {}},
        {"noMarker", "var a = getTaskData(t);\n", "var a = getTaskData(t);\n"},
        {"withMarker", "var x = 1;\n// Include helper functions\nload(helpers);\nvar a = getTaskData(t);\n",
         "var x = 1;\nvar a = getTaskData(t);\n"},
        {"markerNoClose", "getTaskData(t)\n// Include helper functions\nnothing closes here\n",
         "getTaskData(t)\n// Include helper functions\nnothing closes here\n"},
        {"closeBefore", "f();\n// Include helper functions\ngetTaskData(t) ok\n",
         "f();\n// Include helper functions\ngetTaskData(t) ok\n"},
        {"closeAtEnd", "getTaskData(t)\n// Include helper functions\nload();", "getTaskData(t)\n"},
        {"evalTrigger", "eval(Application('OmniFocus').x)\n", "eval(Application('OmniFocus').x)\n"},
    };
    ScriptFolder folder;
    folder.put(QStringLiteral("Scripts/jxaHelpers.js"), helpers);
    for (const Row& row : rows) folder.put(QStringLiteral("Scripts/%1.js").arg(QLatin1String(row.name)), row.script);
    AppleScriptManager manager(folder.settings());
    for (const Row& row : rows) {
        const auto loaded = manager.loadScript(QLatin1String(row.name));
        ASSERT_TRUE(loaded) << row.name;
        // The row named plain has an empty expected body and is compared with its own text. For
        // evalTrigger the expected text is the helpers, two line breaks and then the whole script.
        const QByteArray expected = row.expectedBody.isEmpty() ? row.script : helpers + "\n\n" + row.expectedBody;
        EXPECT_EQ(loaded->toUtf8(), expected) << row.name;
    }
}

// A script that wants the helpers still loads without them, unchanged, so the caller gets text and
// the only sign of the gap is the warning.
TEST(ScriptLoading, AMissingHelperFileLeavesTheScriptAsItIsWithOneWarning) {
    ScriptFolder folder;
    folder.put(QStringLiteral("Scripts/needs.js"), "getTaskData(t);\n");
    AppleScriptManager manager(folder.settings());
    LogCapture log;
    EXPECT_EQ(manager.loadScript(QStringLiteral("needs")), QStringLiteral("getTaskData(t);\n"));
    EXPECT_EQ(log.count(QStringLiteral("⚠️ jxaHelpers.js not found, but script needs.js may need it")), 1);
}

// The folder holds no scripts at all, so both a reading call and a changing call have to fail
// while loading, before the fake runner could count a run.
TEST(ScriptLoading, AMissingScriptFailsWithScriptNotFoundAndStartsNoProcess) {
    MessageCapture::expectInTest(QStringLiteral("Script file not found: fetchFolders.js (tried with and without"));
    MessageCapture::expectInTest(QStringLiteral("Script file not found: flagTask.js (tried with and without Scripts"));
    FakeRunner runner;
    OmniFocusEnabled enabled;
    ScriptFolder folder;
    AppleScriptManager manager(folder.settings());
    QFuture<QList<FolderInfo>> folders = manager.fetchAvailableFolders();
    ASSERT_TRUE(waitFor(folders));
    auto error = failureOf(folders);
    ASSERT_TRUE(error);
    // The comparison passes with a different text on each side, so equality for this case looks at
    // the kind alone. That is why the file name is checked separately.
    EXPECT_EQ(*error, AppleScriptError::scriptNotFound(QString()));
    EXPECT_EQ(error->text(), QStringLiteral("fetchFolders.js"));

    QFuture<bool> flagged = manager.flagTask(QStringLiteral("a"), true);
    ASSERT_TRUE(waitFor(flagged));
    error = failureOf(flagged);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), QStringLiteral("flagTask.js"));
    EXPECT_EQ(runner.callCount(), 0);
}

// The manager is built with its default settings here, so the scripts come from the program's own
// resource root and not from a temporary folder.
TEST(ScriptLoading, TheShippedScriptsAreAllFound) {
    AppleScriptManager manager;
    for (const char* name : {"fetchTasks", "fetchCompletedTasks", "fetchProjects", "fetchTags", "fetchFolders",
                             "fetchDueSoonSettings", "setTaskName", "flagTask", "markTaskComplete",
                             "markTaskIncomplete", "createTask"}) {
        const auto script = manager.loadScript(QLatin1String(name));
        ASSERT_TRUE(script) << name;
        // osascript calls the script's run function with the command-line arguments, so a script
        // without it could not receive any.
        EXPECT_TRUE(script->contains(QStringLiteral("function run(argv)"))) << name;
        // The text is searched after loading, when the helpers are already in it. Finding
        // getTaskData( without findTaskById would mean that the splice did not happen.
        if (script->contains(QStringLiteral("getTaskData("))) {
            EXPECT_TRUE(script->contains(QStringLiteral("function findTaskById"))) << name << " lacks the helpers";
        }
    }
}

TEST(ReplyDecoding, MalformedRepliesFailWithAClearMessageAndTheRawReply) {
    struct Row {
        const char* what;
        QString reply;
        const char* messagePart;
    };
    const QString task = QStringLiteral(
        R"({"id":"a","name":"n","creationDate":"2024-01-01T00:00:00Z","modificationDate":"2024-01-01T00:00:00Z",)"
        R"("isFlagged":false,"isComplete":false,"repeatIntervalDays":0,"isRepeating":false})");
    // All but one row are decoded as tasks. The row with the missing key is decoded as a project
    // list instead, where an entry with only an id lacks its name.
    const Row rows[] = {
        {"empty", QString(), "not valid JSON"},
        {"truncated", QStringLiteral("[{\"id\":\"a\""), "not valid JSON"},
        {"object for array", QStringLiteral("{\"tasks\":[]}"), "Expected Array"},
        {"missing key", QStringLiteral("[{\"id\":\"a\"}]"), "\"name\" is missing"},
        {"string flag", QStringLiteral("[%1]").arg(QString(task).replace(QStringLiteral("\"isFlagged\":false"), QStringLiteral("\"isFlagged\":\"true\""))),
         "Expected Bool at [0].isFlagged"},
        {"null required", QStringLiteral("[%1]").arg(QString(task).replace(QStringLiteral("\"name\":\"n\""), QStringLiteral("\"name\":null"))),
         "\"name\" is null"},
    };
    // A fresh capture for each row keeps the log lines of one reply from satisfying the checks of
    // the next.
    for (const Row& row : rows) {
        LogCapture log;
        // The error is caught by hand because its kind and text are checked, which EXPECT_THROW
        // alone would not allow. Reaching ADD_FAILURE means that the reply was wrongly accepted.
        try {
            if (QString::fromLatin1(row.what) == QLatin1String("missing key"))
                AppleScriptManager::decodeJXAResponse<QList<JXAProjectInfo>>(row.reply);
            else
                AppleScriptManager::decodeJXAResponse<QList<JXAOmniFocusTask>>(row.reply);
            ADD_FAILURE() << row.what << " decoded";
        } catch (const AppleScriptError& error) {
            EXPECT_EQ(error.kind(), Case::jsonParsingFailed) << row.what;
            EXPECT_TRUE(error.text().contains(QLatin1String(row.messagePart)))
                << row.what << ": " << error.text().toStdString();
            EXPECT_TRUE(log.contains(QStringLiteral("❌ JSON decoding failed: ") + error.text())) << row.what;
            // These replies are all shorter than 500 characters, so each appears in full; the
            // three dots follow even when nothing was cut.
            EXPECT_TRUE(log.contains(QStringLiteral("   Raw JSON: ") + row.reply + QStringLiteral("..."))) << row.what;
            EXPECT_TRUE(log.contains(QStringLiteral("   Decoding error details: "))) << row.what;
        }
    }
}

TEST(ReplyDecoding, TheRawReplyInTheLogIsCutAt500Characters) {
    MessageCapture::expectInTest(QStringLiteral("JSON decoding failed: The reply is not valid JSON (illegal number"));
    MessageCapture::expectInTest(QStringLiteral("Decoding error details: dataCorrupted at (root): The reply is not"));
    // One bracket and 600 letters make 601 characters. The first 500 have to appear, followed by
    // the dots, and a search for the first 501 has to find nothing.
    const QString reply = QStringLiteral("[") + QString(600, QLatin1Char('x'));
    LogCapture log;
    EXPECT_THROW(AppleScriptManager::decodeJXAResponse<QList<JXATagInfo>>(reply), AppleScriptError);
    EXPECT_TRUE(log.contains(QStringLiteral("   Raw JSON: ") + reply.left(500) + QStringLiteral("...")));
    EXPECT_FALSE(log.contains(reply.left(501)));
}

// White space around the reply and an unknown key do no harm. The log names the list type as
// Array<JXATagInfo>, not by its C++ name.
TEST(ReplyDecoding, ASuccessNamesTheDecodedType) {
    LogCapture log;
    const auto tags = AppleScriptManager::decodeJXAResponse<QList<JXATagInfo>>(
        QStringLiteral(R"( [{"id":"t","name":"Code","extra":1}] )"));
    ASSERT_EQ(tags.size(), 1);
    EXPECT_EQ(tags[0], (JXATagInfo{QStringLiteral("t"), QStringLiteral("Code")}));
    EXPECT_TRUE(log.contains(QStringLiteral("✅ Successfully decoded JSON to Array<JXATagInfo>")));
}
