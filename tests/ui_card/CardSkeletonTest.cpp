/*
 * Checks how a card is divided into parts, how its name is broken into lines, and how the delegate
 * turns that layout into row sizes and pixels. Most tests build a work item with task(), pass it
 * to CardLayout::compute() with a width and a zoom, and query the result. The last one stores an
 * item in a model under CardRoles::task and compares the delegate's size hint and painting with
 * the layout. Each test builds its own items, so they can run in any order.
 */
#include "core/model/BaseWorkItem.h"
#include "ui/card/CardLayout.h"
#include "ui/card/CardRoles.h"
#include "ui/card/TaskCardDelegate.h"

#include <QImage>
#include <QListView>
#include <QPainter>
#include <QStandardItemModel>

#include <gtest/gtest.h>

namespace {

// Only name and note vary; the rest is fixed, including the id "t1". Tests that need a flagged or
// blocked task set that on the returned object.
std::shared_ptr<BaseWorkItem> task(const QString& name, const OptionalText& note = std::nullopt) {
    return std::make_shared<BaseWorkItem>(QStringLiteral("t1"), name, note, std::nullopt, std::nullopt,
                                          QDateTime::currentDateTimeUtc(), std::nullopt, false, nullptr, nullptr,
                                          false, false, std::nullopt, std::nullopt, std::nullopt, QStringList{},
                                          std::nullopt);
}

}  // namespace

TEST(CardLayoutSkeleton, PartsLieInsideTheFrameAndScaleWithZoom) {
    const auto bare = task(QStringLiteral("Write report"));
    const auto noted = task(QStringLiteral("Write report"), QStringLiteral("details"));
    for (double zoom : {0.5, 1.0, 2.0}) {
        SCOPED_TRACE(zoom);
        // The width grows with the zoom, giving 140, 280 and 560 pixels, so the proportions stay
        // the same and only the scale is tested.
        const CardLayout layout = CardLayout::compute(*bare, int(280 * zoom), zoom);
        EXPECT_EQ(layout.size().width(), int(280 * zoom));
        for (CardPart part : {CardPart::content, CardPart::name, CardPart::statusIcon})
            EXPECT_TRUE(layout.frame().contains(layout.rect(part))) << cardPartName(part).toStdString();
        // A part that the task does not need must be reported as missing and also have an empty
        // rectangle, so code that uses the rectangle without asking has() gets no area.
        EXPECT_FALSE(layout.has(CardPart::noteIcon));
        EXPECT_TRUE(layout.rect(CardPart::noteIcon).isEmpty());
        EXPECT_FALSE(layout.rect(CardPart::name).intersects(layout.rect(CardPart::statusIcon)));
        // The content is inset by 8 pixels at zoom 1, rounded after scaling: 4, 8 and 16 for the
        // three zooms.
        EXPECT_EQ(layout.rect(CardPart::content).left(), int(std::lround(8 * zoom)));

        const CardLayout withNote = CardLayout::compute(*noted, int(280 * zoom), zoom);
        ASSERT_TRUE(withNote.has(CardPart::noteIcon));
        // QRect::right() is the last column inside the rectangle, so the two icons may touch but
        // not overlap.
        EXPECT_LT(withNote.rect(CardPart::noteIcon).right(), withNote.rect(CardPart::statusIcon).left());
        // A hit must give the innermost part, although the icon and name also lie within the
        // frame. The point (1, 1) is left of the content inset, which is 4 pixels even at the
        // smallest zoom, so only the frame is hit; a point outside the card gives no part at all.
        EXPECT_EQ(withNote.partAt(withNote.rect(CardPart::noteIcon).center()), CardPart::noteIcon);
        EXPECT_EQ(withNote.partAt(withNote.rect(CardPart::name).center()), CardPart::name);
        EXPECT_EQ(withNote.partAt(QPoint(1, 1)), CardPart::frame);
        EXPECT_EQ(withNote.partAt(QPoint(-1, 1)), std::nullopt);
    }
}

TEST(CardLayoutSkeleton, LongNamesWrapToThreeLinesAndElide) {
    const auto shortTask = task(QStringLiteral("Short"));
    const auto longTask = task(QString(QStringLiteral("word ")).repeated(80));
    const CardLayout one = CardLayout::compute(*shortTask, 280, 1.0);
    const CardLayout many = CardLayout::compute(*longTask, 280, 1.0);
    EXPECT_GT(many.size().height(), one.size().height());
    // Separators stand between lines, so a name cut at the maximum number of lines holds one
    // fewer. The 0x2026 below is the ellipsis that marks the cut.
    EXPECT_EQ(many.nameText().count(QChar::LineSeparator), CardLayout::maximumNameLines - 1);
    EXPECT_TRUE(many.nameText().endsWith(QChar(0x2026)));
}

// A name's own line breaks start new lines on the card, of whatever kind
// (CR LF as one); blank lines and the spaces around a break go. Lines beyond
// the card's last are joined with spaces into its elided last line.
TEST(CardLayoutSkeleton, LineBreaksInANameStartNewLines) {
    const QChar br = QChar::LineSeparator;
    struct Case {
        QString name;
        QString shown;
    };
    // In the five-letter case the first two lines stay as they are and the remainder becomes "c d
    // e", which fits the width and so gets no ellipsis.
    const QList<Case> cases = {
        {QStringLiteral("Task Line one\nLine two"), QStringLiteral("Task Line one") + br + QStringLiteral("Line two")},
        {QStringLiteral("One\r\nTwo\r\n"), QStringLiteral("One") + br + QStringLiteral("Two")},
        {QStringLiteral("One\rTwo"), QStringLiteral("One") + br + QStringLiteral("Two")},
        {QStringLiteral("  One \n\n\n  Two  "), QStringLiteral("One") + br + QStringLiteral("Two")},
        {QStringLiteral("One") + QChar(0x2029) + QStringLiteral("Two") + QChar(0x85) + QStringLiteral("Three"),
         QStringLiteral("One") + br + QStringLiteral("Two") + br + QStringLiteral("Three")},
        {QStringLiteral("a\nb\nc\nd\ne"), QStringLiteral("a") + br + QStringLiteral("b") + br + QStringLiteral("c d e")},
        {QStringLiteral("Only one line\n"), QStringLiteral("Only one line")},
    };
    for (const Case& c : cases) {
        const CardLayout layout = CardLayout::compute(*task(c.name), 280, 1.0);
        EXPECT_EQ(layout.nameText(), c.shown) << c.name.toStdString();
        EXPECT_EQ(layout.nameLines().size(), c.shown.count(br) + 1) << c.name.toStdString();
    }
}

// The states are added to one task without clearing the earlier ones, so each step shows the new
// state winning over those already set: blocked over flagged, flagged over the plain info symbol.
TEST(CardLayoutSkeleton, StatusSymbolFollowsPrecedence) {
    const auto t = task(QStringLiteral("x"));
    EXPECT_EQ(CardLayout::statusSymbolFor(*t), QStringLiteral("info.circle"));
    t->setIsFlagged(true);
    EXPECT_EQ(CardLayout::statusSymbolFor(*t), QStringLiteral("flag.fill"));
    t->setIsBlocked(true);
    EXPECT_EQ(CardLayout::statusSymbolFor(*t), QStringLiteral("xmark.circle"));
}

TEST(TaskCardDelegateSkeleton, SizesRowsFromTheLayoutAndPaintsTheName) {
    QStandardItemModel model;
    auto* item = new QStandardItem(QStringLiteral("Write report"));
    const WorkItemPtr t = task(QStringLiteral("Write report"));
    // fromValue() takes its type from t, so declaring t as WorkItemPtr fixes the type held in the
    // variant.
    item->setData(QVariant::fromValue(t), CardRoles::task);
    model.appendRow(item);
    QListView view;
    TaskCardDelegate delegate;
    view.setItemDelegate(&delegate);
    view.setModel(&model);
    view.resize(320, 200);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 320, 0);
    const QSize hint = delegate.sizeHint(option, model.index(0, 0));
    // Margins for zoom 1.0 fit only because the delegate has not been given another zoom yet. The
    // row hint adds the vertical margins to the card's height, while the card's width is the 320
    // of the row less the horizontal ones.
    const QMargins margins = TaskCardDelegate::rowMargins(1.0);
    const CardLayout layout = delegate.layoutFor(model.index(0, 0), 320);
    EXPECT_EQ(hint.height(), layout.size().height() + margins.top() + margins.bottom());
    EXPECT_EQ(layout.size().width(), 320 - margins.left() - margins.right());

    delegate.setZoomLevel(2.0);
    EXPECT_GT(delegate.sizeHint(option, model.index(0, 0)).height(), hint.height());

    QImage image(320, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Measured again because the zoom is now 2. The row must stay at or below 194 pixels, since
    // the last check reads a pixel 5 below it in an image 200 high.
    option.rect = QRect(0, 0, 320, delegate.sizeHint(option, model.index(0, 0)).height());
    option.palette = view.palette();
    delegate.paint(&painter, option, model.index(0, 0));
    painter.end();
    // Something was drawn inside the card and nothing outside its row.
    int inked = 0;
    for (int y = 0; y < option.rect.height(); ++y)
        for (int x = 0; x < 320; ++x)
            inked += image.pixel(x, y) != qRgb(255, 255, 255);
    // Each comparison adds 0 or 1, so this counts the pixels that are no longer white. Asking for
    // more than 100 rules out a few stray dots.
    EXPECT_GT(inked, 100);
    EXPECT_EQ(image.pixel(5, option.rect.height() + 5), qRgb(255, 255, 255));
}
