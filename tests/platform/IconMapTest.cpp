/*
 * Checks that IconMap turns symbol names into drawable icons: the names in the table must each
 * have their own SVG resource and paint something, and the requested colour must reach the pixels.
 * A name it does not know must give a visible fallback and a single warning. Drawing is judged by
 * counting pixels that are not fully transparent, and the warning is caught by a message handler
 * that is installed only for the length of that check.
 */
#include "support/TestEnvironment.h"
#include "platform/IconMap.h"

#include <QImage>
#include <QUuid>
#include <QtGlobal>

#include <gtest/gtest.h>

namespace {
// Every symbol name the app's screens use: toasts, lanes (with the icon
// picker's 50), cards, menus, the view-mode rail, settings, onboarding, about.
const char* const usedSymbolNames[] = {
    "apple.terminal", "arrow.clockwise", "arrow.counterclockwise", "arrow.down.circle.fill", "arrow.down.right", "arrow.left.and.right.square", "arrow.right", "arrow.triangle.2.circlepath", "arrow.up.arrow.down", "arrow.up.circle.fill", "arrow.up.doc", "arrow.up.right", "arrow.uturn.backward", "arrowshape.turn.up.right", "bell", "bolt.fill", "book", "bookmark", "brain", "brain.head.profile", "briefcase", "building.2", "building.columns.fill", "calendar", "calendar.badge.clock", "calendar.circle", "calendar.circle.fill", "camera", "chart.bar", "chart.bar.fill", "chart.bar.xaxis", "chart.line.uptrend.xyaxis", "chart.pie", "checklist", "checkmark", "checkmark.circle", "checkmark.circle.fill", "checkmark.seal", "checkmark.square", "chevron.down", "chevron.down.circle.fill", "chevron.right", "circle", "clock", "clock.arrow.2.circlepath", "clock.badge.exclamationmark", "clock.badge.exclamationmark.fill", "command", "cup.and.saucer.fill", "cursorarrow.and.square.on.square.dashed", "desktopcomputer", "doc", "doc.on.clipboard", "doc.on.doc", "doc.text", "doc.text.magnifyingglass", "exclamationmark", "exclamationmark.2", "exclamationmark.3", "exclamationmark.circle.fill", "exclamationmark.triangle", "exclamationmark.triangle.fill", "exclamationmark.triangle.slash", "eye", "eye.circle.fill", "eye.fill", "film", "flag", "flag.2.crossed", "flag.fill", "flag.pattern.checkered", "folder", "folder.badge.gearshape", "folder.badge.questionmark", "folder.fill", "gauge", "gearshape", "guitars", "hand.draw", "hand.thumbsup", "heart", "hourglass", "infinity", "info.circle", "inset.filled.topleft.topright.bottomleft.bottomright.rectangle", "lightbulb", "line.3.horizontal", "line.3.horizontal.decrease.circle", "list.bullet", "list.bullet.rectangle", "list.bullet.rectangle.portrait", "lock", "magnifyingglass", "music.note", "newspaper", "note", "note.text", "paintbrush", "paperplane", "pause.circle", "pause.circle.fill", "pencil", "pencil.and.outline", "person", "person.2.circle.fill", "phone", "play.circle", "play.circle.fill", "plus.circle.fill", "questionmark.circle", "rectangle.3.group", "rectangle.3.group.fill", "rectangle.and.text.magnifyingglass", "rectangle.grid.1x2", "rectangle.split.1x2", "rectangle.split.3x1", "sidebar.left", "slider.horizontal.3", "square", "square.and.arrow.down", "square.grid.2x2", "square.grid.3x3", "square.grid.3x3.fill", "square.grid.3x3.square", "square.stack", "star", "tag", "tag.fill", "tag.slash", "target", "text.append", "text.badge.checkmark", "timer", "trash", "tray", "tray.2", "tray.fill", "tray.full", "wand.and.stars", "wrench.and.screwdriver", "xmark", "xmark.circle", "xmark.circle.fill", 
};

// Counts the pixels with any opacity at all, whatever their colour, so an icon drawn in black on a
// transparent ground counts and an empty pixmap gives 0.
int paintedPixels(const QPixmap& pm) {
    const QImage image = pm.toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) ++count;
    return count;
}

// qInstallMessageHandler() takes a plain function pointer, so the handler cannot carry state of
// its own and collects into this global instead.
QStringList capturedWarnings;
QtMessageHandler previousHandler = nullptr;
// Keeps only warnings of the icon map's own logging category, so a warning from Qt or from another
// part of the program cannot upset the count. Nothing is passed on to the previous handler while
// this one is installed.
void capture(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && QString::fromLatin1(context.category) == "net.maelbrook.apps.Brevant.IconMap")
        capturedWarnings << message;
}
}  // namespace

TEST(IconMap, EverySymbolNameInUseResolvesToAnIcon) {
    const IconMap& map = IconMap::shared();
    for (const char* name : usedSymbolNames) {
        const QString symbol = QString::fromLatin1(name);
        // Stops the whole test at the first unknown name, since the fallback icon would otherwise
        // let the pixel check below pass for it.
        ASSERT_TRUE(map.contains(symbol)) << name;
        // For example, "bell" must resolve to ":/icons/symbols/bell.svg"; the dots inside a longer
        // name stay as they are.
        EXPECT_EQ(map.resourcePath(symbol), ":/icons/symbols/" + symbol + ".svg");
        const QPixmap pm = map.pixmap(symbol, QSize(24, 24), Qt::black);
        EXPECT_GT(paintedPixels(pm), 10) << name << " draws nothing";
    }
    EXPECT_TRUE(map.contains(QStringLiteral("rectangle.3.group")));  // the default lane's icon
}

TEST(IconMap, DrawsInTheColourAsked) {
    const QImage image = IconMap::shared().pixmap(QStringLiteral("circle"), QSize(32, 32), QColor(255, 0, 0)).toImage();
    bool sawRed = false;
    for (int y = 0; y < image.height() && !sawRed; ++y)
        for (int x = 0; x < image.width() && !sawRed; ++x) {
            const QColor c = image.pixelColor(x, y);
            // The thresholds accept a nearly opaque, nearly pure red pixel and pass over the
            // half-transparent ones that smoothing leaves along the edges. One such pixel is
            // enough and ends both loops.
            sawRed = c.alpha() > 200 && c.red() > 200 && c.green() < 50 && c.blue() < 50;
        }
    EXPECT_TRUE(sawRed);
    EXPECT_FALSE(IconMap::shared().icon(QStringLiteral("xmark")).pixmap(16, 16).isNull());
}

TEST(IconMap, UnknownNameGivesVisibleFallbackAndOneLogLine) {
    // The list is global, so lines caught by an earlier run of this test in the same process would
    // add to the count.
    capturedWarnings.clear();
    previousHandler = qInstallMessageHandler(capture);
    const IconMap& map = IconMap::shared();
    // A fresh name each run: each unknown name is logged once per process.
    const QString unknown = QStringLiteral("no.such.symbol.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // From here the unknown name goes through contains(), resourcePath(), pixmap() and icon();
    // together they may log one line, not one each.
    EXPECT_FALSE(map.contains(unknown));
    EXPECT_EQ(map.resourcePath(unknown), IconMap::fallbackPath());
    const QPixmap pm = map.pixmap(unknown, QSize(24, 24), Qt::black);
    map.icon(unknown);
    // The handler is put back before the checks below, because a failing ASSERT returns at once
    // and would leave it installed for later tests.
    qInstallMessageHandler(previousHandler);

    EXPECT_GT(paintedPixels(pm), 10);
    // An ASSERT rather than an EXPECT, as the next line reads element 0 and needs the list to hold
    // one.
    ASSERT_EQ(capturedWarnings.size(), 1);
    EXPECT_TRUE(capturedWarnings[0].contains(unknown));
}
