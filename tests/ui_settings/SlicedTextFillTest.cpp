#include "ui/common/SlicedTextFill.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// What the view shows for `text` once filled, against what it shows when
// given the whole text at once.
void expectFilledAsWhole(const QString& text) {
    QPlainTextEdit reference;
    reference.setPlainText(text);
    QPlainTextEdit view;
    view.setReadOnly(true);
    SlicedTextFill fill(&view);
    QSignalSpy filled(&fill, &SlicedTextFill::filled);
    fill.setText(text);
    QDeadlineTimer deadline(10000);
    while (fill.isFilling() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_FALSE(fill.isFilling());
    EXPECT_EQ(filled.count(), 1);
    EXPECT_EQ(view.document()->blockCount(), reference.document()->blockCount());
    EXPECT_EQ(view.toPlainText(), reference.toPlainText());
}

// Texts cut where a slice may end: in a line longer than a slice, between a
// CR and its LF, inside a surrogate pair; each at several offsets around a
// slice's length.
TEST(SlicedTextFill, ATextCutIntoSlicesReadsAsTheWholeText) {
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    QString manyLines;
    for (int i = 0; i < 3000; ++i)
        manyLines += QStringLiteral("line %1 \u00e9%2\r\n").arg(QString::number(i), i % 7 ? emoji : QString());
    struct Case {
        const char* name;
        QString text;
    };
    QList<Case> cases{{"empty", QString()}, {"short", QStringLiteral("a\nb")}, {"many lines", manyLines}};
    for (int offset = -3; offset <= 3; ++offset) {
        const QString head(16 * 1024 + offset, QLatin1Char('x'));
        cases.append({"CR LF near a cut", head + QStringLiteral("\r\ntail\r\n")});
        cases.append({"surrogate pair near a cut", head + emoji + QString(20000, QLatin1Char('y')) + emoji});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectFilledAsWhole(c.text);
    }
}

// A new text stops the fill of the one before: nothing of it follows.
TEST(SlicedTextFill, ANewTextReplacesAFillUnderWay) {
    QString longText;
    for (int i = 0; longText.size() < 2 * 1024 * 1024; ++i) longText += QStringLiteral("old line %1\n").arg(i);
    QPlainTextEdit view;
    SlicedTextFill fill(&view);
    fill.setText(longText);
    ASSERT_TRUE(fill.isFilling());
    EXPECT_TRUE(longText.startsWith(view.toPlainText()));
    fill.setText(QStringLiteral("new\ntext"));
    EXPECT_FALSE(fill.isFilling());
    QDeadlineTimer deadline(300);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(view.toPlainText(), QStringLiteral("new\ntext"));
}

}  // namespace
