// Renders cards in every state at zoom 1 and 2 on a light and a dark palette.
// With BREVANT_CARD_SCREENSHOTS set to a folder, the pictures are written there
// as PNG files for review; the test itself checks that every card was drawn
// inside its own row.
#include "CardTestSupport.h"
#include "support/ScreenshotPalette.h"

#include "support/FakeClock.h"
#include "ui/card/CardInteraction.h"
#include "ui/card/CardPopover.h"
#include "ui/card/TaskCardDelegate.h"
#include "ui/common/EditableTaskName.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QStyleFactory>

#include <gtest/gtest.h>

using namespace cardtest;

namespace {

// The selected flag defaults to false, so most samples give just a caption and a task; the card
// captioned "selected" sets it to true.
struct Sample {
    QString caption;
    WorkItemPtr task;
    bool selected = false;
};

// The order of the list fixes the grid: sample i lands in row i / columns, and its model row must
// carry the same index. Dates are offsets from now(), daysAgo() and hoursAgo(), so each state
// holds whatever the day. A new state needs one more append; render() works out rows and image
// height from the list size.
QList<Sample> samples() {
    QList<Sample> out;
    out.append({QStringLiteral("plain"), base(QStringLiteral("s-plain"), QStringLiteral("Write the quarterly report"))});

    auto flagged = omni(QStringLiteral("s-flag"), QStringLiteral("Call the bank about the mortgage offer"));
    flagged->setIsFlagged(true);
    out.append({QStringLiteral("flagged"), flagged});

    auto blocked = base(QStringLiteral("s-blocked"), QStringLiteral("Ship the release notes"));
    blocked->setIsBlocked(true);
    blocked->setBlockReason(QStringLiteral("Waiting for the design review from Anna, due on Friday"));
    out.append({QStringLiteral("blocked with reason"), blocked});

    auto overdue = base(QStringLiteral("s-overdue"), QStringLiteral("Renew the passport"));
    overdue->setDueDate(now().addDays(-1));
    out.append({QStringLiteral("overdue"), overdue});

    auto soon = base(QStringLiteral("s-soon"), QStringLiteral("Send the invoice"), QStringLiteral("Use the new template"));
    soon->setDueDate(now().addSecs(6 * 3600));
    out.append({QStringLiteral("due soon, with note"), soon});

    auto ageing = base(QStringLiteral("s-ageing"), QStringLiteral("Clean up the garage"));
    // Twelve days is past the warning threshold of 7 that the style tests expect when no setting
    // is stored.
    ageing->setCreationDate(daysAgo(12));
    out.append({QStringLiteral("ageing"), ageing});

    auto done = base(QStringLiteral("s-done"), QStringLiteral("Book the flights to Lisbon"));
    // Created 84 hours ago and completed 1 hour ago, the task has a lead time of 83 hours, which
    // is three whole days and 11 hours.
    done->setCreationDate(daysAgo(3.5));
    done->setIsComplete(true);
    done->setCompletionDate(hoursAgo(1));
    out.append({QStringLiteral("completed with lead time"), done});

    auto recurring = omni(QStringLiteral("s-recurring"), QStringLiteral("Water the plants"));
    recurring->setRecurrenceInfo(RepeatFrequency::weekly, 2, std::nullopt);
    recurring->setDueDate(now().addDays(5));
    out.append({QStringLiteral("recurring"), recurring});

    auto chips = omni(QStringLiteral("s-chips"), QStringLiteral("Draft the landing page copy for the relaunch"));
    withProjectAndTag(*chips, QStringLiteral("Website relaunch"), QStringLiteral("Writing"));
    out.append({QStringLiteral("with project and tag"), chips});

    auto all = omni(QStringLiteral("s-all"), QStringLiteral("Prepare the board meeting"), QStringLiteral("Agenda"));
    withProjectAndTag(*all, QStringLiteral("Company"), QStringLiteral("Meetings"));
    all->setRecurrenceInfo(RepeatFrequency::monthly, 1, QStringLiteral("Every month on the 1st"));
    all->setDueDate(now().addDays(-2));
    // No reason is set here, unlike on the "blocked with reason" card, so this card shows the bare
    // blocked state competing with an overdue date.
    all->setIsBlocked(true);
    out.append({QStringLiteral("blocked, overdue, project, tag, recurring"), all, false});

    auto selected = base(QStringLiteral("s-selected"), QStringLiteral("Selected card"));
    out.append({QStringLiteral("selected"), selected, true});

    auto priority = reminder(QStringLiteral("reminder_p"), QStringLiteral("Pick up the parcel"));
    priority->setReminderPriority(1);
    out.append({QStringLiteral("reminder, high priority"), priority});
    return out;
}

// Paints the samples in a grid of `columns`, each under its caption.
QImage render(double zoom, const QPalette& palette, int columns, int* blankCards) {
    // Works in two passes: it first measures every card, since the image needs its full height
    // before painting can start, then paints row by row using the stored heights.
    TaskCardDelegate delegate;
    delegate.setZoomLevel(zoom);
    QStandardItemModel model;
    const QList<Sample> list = samples();
    // Cards are appended in list order, so model.index(i, 0), list[i] and heights[i] all speak of
    // the same sample below.
    for (const Sample& s : list) appendCard(model, s.task, s.selected);

    const int rowWidth = int(300 * zoom);
    QStyleOptionViewItem option;
    option.palette = palette;
    QList<int> heights;
    for (int i = 0; i < model.rowCount(); ++i) {
        // Only the width is known at this point; the height of 0 is a filler, as the height is
        // what sizeHint() is asked for.
        option.rect = QRect(0, 0, rowWidth, 0);
        heights.append(delegate.sizeHint(option, model.index(i, 0)).height());
    }
    const int caption = 22;
    // Rounds up so that a part-filled last row still counts: 12 samples in 3 columns give 14 / 3 =
    // 4 rows, and 13 samples would give 5.
    const int rows = int((list.size() + columns - 1) / columns);
    QList<int> rowHeights(rows, 0);
    for (int i = 0; i < list.size(); ++i)
        rowHeights[i / columns] = std::max(rowHeights[i / columns], heights[i] + caption);
    // The sum must mirror the painting pass: y also starts at 12 and moves on by the row height
    // plus 8. If one changes without the other, the last row is cut off or space is left over.
    int total = 12;
    for (int h : rowHeights) total += h + 8;

    // The extra 24 is a margin of 12 on each side, matching the 12 in x. Three columns at zoom 1
    // make 924 pixels, two columns at zoom 2 make 1224.
    QImage image(columns * rowWidth + 24, total, QImage::Format_ARGB32_Premultiplied);
    image.fill(palette.color(QPalette::Window));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    int y = 12;
    *blankCards = 0;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const int i = r * columns + c;
            // Ends a last row that is not full. Twelve samples fill rows of both 2 and 3, so this
            // starts to matter once the list grows.
            if (i >= list.size()) break;
            const int x = 12 + c * rowWidth;
            painter.setPen(palette.color(QPalette::WindowText));
            // Pen and font are set again for each card, because begin() at the end of the loop
            // body resets the painter to its defaults.
            QFont font = QApplication::font();
            font.setItalic(true);
            painter.setFont(font);
            painter.drawText(QRect(x + 20, y, rowWidth - 40, caption), Qt::AlignLeft | Qt::AlignVCenter, list[i].caption);
            option.rect = QRect(x, y + caption, rowWidth, heights[i]);
            // Taken after the caption is drawn, and of the card's rectangle alone, so that only
            // the delegate's own painting can make a difference.
            const QImage before = image.copy(option.rect);
            delegate.paint(&painter, option, model.index(i, 0));
            // The painter is ended so that all drawing is finished before the pixels are compared.
            // A card counts as blank only if not one pixel in its rectangle changed.
            painter.end();
            if (image.copy(option.rect) == before) ++*blankCards;
            painter.begin(&image);
        }
        y += rowHeights[r] + 8;
    }
    painter.end();
    return image;
}

}  // namespace

// The clock is fixed before any sample is built, so date texts come out the same on every run. The
// drawing check runs with or without a picture folder.
TEST(CardScreenshots, EveryStatePaintsAtZoomOneAndTwoOnLightAndDark) {
    FakeClock clock(QDateTime::fromString(QStringLiteral("2025-03-12T09:00:00Z"), Qt::ISODate));
    clock.install();
    const QString folder = qEnvironmentVariable("BREVANT_CARD_SCREENSHOTS");
    if (!folder.isEmpty()) QDir().mkpath(folder);
    // The factory hands over ownership, hence the delete at the end. The palettes are copies and
    // do not depend on the style staying alive.
    QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    const QList<std::pair<QString, QPalette>> palettes{{QStringLiteral("light"), fusion->standardPalette()},
                                                       {QStringLiteral("dark"), darkScreenshotPalette()}};
    for (double zoom : {1.0, 2.0}) {
        for (const auto& [name, palette] : palettes) {
            SCOPED_TRACE(name.toStdString() + " " + std::to_string(zoom));
            // Starting at -1 makes the check below fail if render() never sets the count.
            int blank = -1;
            const QImage image = render(zoom, palette, zoom > 1.5 ? 2 : 3, &blank);
            EXPECT_EQ(blank, 0);
            if (!folder.isEmpty()) {
                EXPECT_TRUE(image.save(QDir(folder).filePath(
                    QStringLiteral("cards-%1-zoom%2.png").arg(name, QString::number(zoom, 'f', 1)))));
            }
        }
    }
    delete fusion;
}

// Checks the sizes of the note popover and that a rename can start on a shown list; pictures are
// saved only when a folder is given.
TEST(CardScreenshots, NoteAndInfoPopoversAndTheRenameEditor) {
    FakeClock clock(QDateTime::fromString(QStringLiteral("2025-03-12T09:00:00Z"), Qt::ISODate));
    clock.install();
    const QString folder = qEnvironmentVariable("BREVANT_CARD_SCREENSHOTS");
    auto task = omni(QStringLiteral("s-pop"), QStringLiteral("Prepare the board meeting"),
                     QStringLiteral("Agenda:\n1. Numbers of the quarter\n2. Hiring plan\n3. Any other business, "
                                    "which tends to run long when nobody keeps the time"));
    task->setRecurrenceInfo(RepeatFrequency::monthly, 1, QStringLiteral("Every month on the 1st"));
    CardPopover note(CardPopover::Kind::note, *task, false);
    CardPopover info(CardPopover::Kind::info, *task, true);
    // Neither popover has been shown, so polishing is forced here to have the style applied before
    // sizes are read.
    note.ensurePolished();
    info.ensurePolished();
    info.adjustSize();
    EXPECT_GE(note.height(), 200);
    EXPECT_LE(note.height(), 400);
    EXPECT_EQ(note.width(), 300);

    // Declaration order matters: locals are destroyed in reverse, so the interaction goes first,
    // then the view, and the delegate and model they point to go last. The view owns neither of
    // them.
    QStandardItemModel model;
    appendCard(model, task);
    TaskCardDelegate delegate;
    QListView view;
    view.setItemDelegate(&delegate);
    view.setModel(&model);
    view.resize(360, 140);
    CardInteraction interaction(&view, &delegate);
    view.show();
    // Lets the pending show and layout events run, so the card has its place in the view before
    // the editor is opened over it.
    QApplication::processEvents();
    EditableTaskName* editor = interaction.startRename(model.index(0, 0));
    // An assertion that ends the test, because the editor is dereferenced further down.
    ASSERT_NE(editor, nullptr);
    QApplication::processEvents();
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        EXPECT_TRUE(note.grab().save(QDir(folder).filePath(QStringLiteral("popover-note.png"))));
        EXPECT_TRUE(info.grab().save(QDir(folder).filePath(QStringLiteral("popover-info.png"))));
        EXPECT_TRUE(view.grab().save(QDir(folder).filePath(QStringLiteral("rename-editor.png"))));
    }
    editor->cancelEdit();
}
