/*
 * Checks the small value types and the error handling that task sources rely on: type texts, the
 * order of enabled types, equality of projects and tags, and errors carried by futures. The tests
 * are independent of each other. The error tests follow a failure from a future, through a
 * continuation, into an AppError pointer, and SampleError shows whether the concrete type survives
 * that path.
 */
#include "core/services/AppError.h"
#include "core/sources/ProjectInfo.h"
#include "core/sources/TagInfo.h"
#include "core/sources/TaskFutures.h"
#include "core/sources/TaskManagerType.h"
#include "core/sources/TaskSourceConfiguration.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// `throw *this` throws the static type of the expression, so raise() has to be written in this
// class for a handler of SampleError to match; clone() likewise copies the whole object.
class SampleError : public AppError {
public:
    SampleError() : AppError(QStringLiteral("SampleError"), 7, QStringLiteral("sample failed")) {}
    QString typeName() const override { return QStringLiteral("SampleError"); }
    void raise() const override { throw *this; }
    SampleError* clone() const override { return new SampleError(*this); }
};

}  // namespace

TEST(TaskManagerType, TextsAreExactAndRoundTrip) {
    struct Case {
        QString text;
        std::optional<TaskManagerType> expected;
    };
    // The last five rows are near misses: a difference in case, a missing space, a leading space
    // or a null string must give no type.
    const Case cases[] = {
        {QStringLiteral("OmniFocus"), TaskManagerType::omniFocus},
        {QStringLiteral("Reminders"), TaskManagerType::reminders},
        {QStringLiteral("Plain Text"), TaskManagerType::plainText},
        {QStringLiteral("plain text"), std::nullopt},
        {QStringLiteral("PlainText"), std::nullopt},
        {QStringLiteral("omnifocus"), std::nullopt},
        {QStringLiteral(" Reminders"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(taskManagerTypeFromText(c.text), c.expected) << c.text.toStdString();
        // Only rows with a type can be turned back into text; dereferencing an empty optional is
        // undefined.
        if (c.expected) {
            EXPECT_EQ(taskManagerTypeText(*c.expected), c.text);
        }
    }
    EXPECT_EQ(allTaskManagerTypes(),
              (QList<TaskManagerType>{TaskManagerType::omniFocus, TaskManagerType::reminders,
                                      TaskManagerType::plainText}));
    // Ties the hash of a type to its text, not to its enum number.
    EXPECT_EQ(qHash(TaskManagerType::reminders), qHash(QStringLiteral("Reminders")));
}

TEST(TaskSourceConfiguration, EnabledTypesKeepTheFixedOrder) {
    // The flags stand for OmniFocus, Reminders and Plain Text in that order, so {true, false,
    // true} below gives the first and third. The extra parentheses keep the commas in the braces
    // from splitting the macro's arguments.
    EXPECT_EQ((TaskSourceConfiguration{false, false, true}.enabledTypes()),
              QList<TaskManagerType>{TaskManagerType::plainText});
    EXPECT_TRUE((TaskSourceConfiguration{false, false, false}.enabledTypes().isEmpty()));
    EXPECT_EQ((TaskSourceConfiguration{true, true, true}.enabledTypes()),
              (QList<TaskManagerType>{TaskManagerType::omniFocus, TaskManagerType::reminders,
                                      TaskManagerType::plainText}));
    EXPECT_EQ((TaskSourceConfiguration{true, false, true}.enabledTypes()),
              (QList<TaskManagerType>{TaskManagerType::omniFocus, TaskManagerType::plainText}));
}

TEST(ProjectAndTagInfo, EqualityComparesAllFieldsIdentityOnlyTheId) {
    const ProjectInfo active{QStringLiteral("p1"), QStringLiteral("Work"), true};
    const ProjectInfo inactive{QStringLiteral("p1"), QStringLiteral("Work"), false};
    EXPECT_NE(active, inactive);
    EXPECT_EQ(active.identity(), inactive.identity());
    EXPECT_EQ(active, (ProjectInfo{QStringLiteral("p1"), QStringLiteral("Work"), true}));
    // Three values go in and two remain: the repeated one collapses, while the one with the other
    // flag stays.
    EXPECT_EQ(QSet<ProjectInfo>({active, inactive, active}).size(), 2);

    const TagInfo tag{QStringLiteral("t1"), QStringLiteral("home"), true};
    EXPECT_NE(tag, (TagInfo{QStringLiteral("t1"), QStringLiteral("Home"), true}));
    EXPECT_EQ(tag.identity(), QStringLiteral("t1"));
}

TEST(TaskFutures, FailuresKeepTheirConcreteErrorType) {
    QFuture<int> failed = failedFuture<int>(SampleError());
    try {
        failed.waitForFinished();
        // Reached only when waiting did not throw.
        FAIL() << "expected the future to fail";
    } catch (const SampleError& error) {
        EXPECT_EQ(error.domain(), QStringLiteral("SampleError"));
        EXPECT_EQ(error.code(), 7);
        EXPECT_EQ(error.message(), QStringLiteral("sample failed"));
    }

    // A continuation sees the same error, and fromException keeps the type.
    QFuture<int> continued = failedFuture<int>(SampleError()).then([](int v) { return v + 1; });
    AppErrorPtr caught;
    try {
        // The continuation takes a plain int, so its body is skipped for a failed parent and the
        // exception passes on to this future.
        continued.waitForFinished();
    } catch (...) {
        caught = AppError::fromException(std::current_exception());
    }
    // ASSERT ends the test here on a null pointer, before the lines below dereference it.
    ASSERT_TRUE(caught);
    EXPECT_EQ(caught->typeName(), QStringLiteral("SampleError"));
    EXPECT_STREQ(caught->what(), "sample failed");

    EXPECT_EQ(readyFuture(41).result(), 41);
}

TEST(AppError, ForeignExceptionsBecomeGenericErrors) {
    AppErrorPtr error = AppError::fromException(std::make_exception_ptr(std::runtime_error("disk gone")));
    EXPECT_EQ(error->message(), QStringLiteral("disk gone"));
    EXPECT_EQ(error->typeName(), QStringLiteral("AppError"));
}
