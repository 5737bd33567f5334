// A steady turned card is placed from an image turned once; against the card
// turned in place every frame, only the anti-aliased pixels along its edges
// may differ, and only by a few levels. Compared over every card look the
// board shows (plain, every part, flagged), at zoom 1 and 1.5, pixel ratio 1
// and 2, five states, whole or under a clip of two rectangles, on a light and
// a dark palette. BREVANT_TURNED_IMAGE_REPORT names a file that gets one line
// per render with its differences.
#include "CardTestSupport.h"
#include "support/ScreenshotPalette.h"

#include "support/FakeClock.h"
#include "ui/card/TaskCardDelegate.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace cardtest;

namespace {

// The most one channel of an edge pixel may move (of 255).
constexpr int edgeLevels = 16;

struct Difference {
    int pixels = 0;   // differing pixels
    int offEdge = 0;  // of them, pixels inside a flat area of the direct render
    int levels = 0;   // the largest change of one channel
};

// Whether a pixel of `image` borders another colour: an edge of the card, a
// glyph or a shape, where anti-aliasing blends.
bool onEdge(const QImage& image, int x, int y) {
    const QRgb here = image.pixel(x, y);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx >= 0 && ny >= 0 && nx < image.width() && ny < image.height() && image.pixel(nx, ny) != here)
                return true;
        }
    return false;
}

Difference compare(const QImage& direct, const QImage& cached) {
    Difference d;
    for (int y = 0; y < direct.height(); ++y)
        for (int x = 0; x < direct.width(); ++x) {
            const QRgb a = direct.pixel(x, y), b = cached.pixel(x, y);
            if (a == b) continue;
            ++d.pixels;
            if (!onEdge(direct, x, y)) ++d.offEdge;
            d.levels = std::max({d.levels, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                 std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
        }
    return d;
}

enum class Look { normal, selected, focused, partFocused, hoveredChip };

struct Scene {
    QString card;
    double zoom;
    qreal dpr;
    Look look;
    bool clipped;
    QString palette;
};

WorkItemPtr cardFor(const QString& kind) {
    if (kind == QLatin1String("plain")) return base(QStringLiteral("c-plain"), QStringLiteral("Write the report"));
    auto task = omni(QStringLiteral("c-") + kind, QStringLiteral("Prepare the board meeting for the quarter"),
                     QStringLiteral("Agenda"));
    withProjectAndTag(*task, QStringLiteral("Company"), QStringLiteral("Meetings"));
    task->setRecurrenceInfo(RepeatFrequency::weekly, 2, std::nullopt);
    task->setDueDate(now().addSecs(3600));
    task->setIsBlocked(true);
    task->setBlockReason(QStringLiteral("Waiting for the numbers"));
    task->setIsFlagged(kind == QLatin1String("flagged"));
    return task;
}

// Paints the scene's card twice over with `delegate` (the second paint is
// the one a steady card gets every frame) and answers the second.
QImage render(TaskCardDelegate& delegate, const Scene& scene, const QPalette& palette, const QColor& ground) {
    delegate.setZoomLevel(scene.zoom);
    QStandardItemModel model;
    appendCard(model, cardFor(scene.card), scene.look == Look::selected);
    const QModelIndex index = model.index(0, 0);
    if (scene.look == Look::focused) model.setData(index, true, CardRoles::focused);
    if (scene.look == Look::partFocused) {
        model.setData(index, true, CardRoles::focused);
        model.setData(index, int(CardPart::name), CardRoles::focusedPart);
    }
    if (scene.look == Look::hoveredChip) delegate.setHoveredPart(index, CardPart::tag);
    QStyleOptionViewItem option;
    option.palette = palette;
    option.rect = QRect(0, 0, int(320 * scene.zoom), 0);
    option.rect.setHeight(delegate.sizeHint(option, index).height());
    // The row sits at whole pixels inside a larger frame, as in a list.
    const QPoint at(7, 5);
    QImage image((option.rect.size() + QSize(14, 10)) * scene.dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scene.dpr);
    for (int pass = 0; pass < 2; ++pass) {
        image.fill(ground);
        QPainter painter(&image);
        painter.translate(at);
        if (scene.clipped) {
            const QRect r = option.rect;
            painter.setClipRegion(QRegion(QRect(r.left(), r.top(), r.width() / 2, r.height())) +
                                  QRegion(QRect(r.left() + r.width() / 2 + 5, r.top() + r.height() / 3,
                                                r.width() / 3, r.height())));
        }
        delegate.paint(&painter, option, index);
    }
    delegate.setHoveredPart(index, std::nullopt);
    return image;
}

QList<Scene> scenes() {
    QList<Scene> out;
    for (const QString& palette : {QStringLiteral("light"), QStringLiteral("dark")})
        for (const QString& card : {QStringLiteral("plain"), QStringLiteral("full"), QStringLiteral("flagged")})
            for (double zoom : {1.0, 1.5})
                for (qreal dpr : {1.0, 2.0})
                    for (Look look : {Look::normal, Look::selected, Look::focused, Look::partFocused, Look::hoveredChip})
                        for (bool clipped : {false, true}) out.append({card, zoom, dpr, look, clipped, palette});
    return out;
}

}  // namespace

TEST(CardTurnedImage, DiffersFromTheCardTurnedInPlaceOnlyInEdgePixelsByAFewLevels) {
    FakeClock clock(QDateTime::fromString(QStringLiteral("2025-03-12T09:00:00Z"), Qt::ISODate));
    clock.install();
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    const QPalette light = fusion->standardPalette();
    const QPalette dark = darkScreenshotPalette();
    TaskCardDelegate turnedInPlace;
    turnedInPlace.setTurnsCardsFromImages(false);
    TaskCardDelegate fromImages;
    QFile report(qEnvironmentVariable("BREVANT_TURNED_IMAGE_REPORT"));
    const bool reporting = !report.fileName().isEmpty() && report.open(QIODevice::WriteOnly | QIODevice::Text);
    int renders = 0, differing = 0, flaggedRenders = 0;
    for (const Scene& scene : scenes()) {
        const QString name = QStringLiteral("%1 %2 zoom %3 ratio %4 look %5%6")
                                 .arg(scene.palette, scene.card, QString::number(scene.zoom),
                                      QString::number(scene.dpr), QString::number(int(scene.look)),
                                      scene.clipped ? QStringLiteral(" clipped") : QString());
        SCOPED_TRACE(name.toStdString());
        const QPalette& palette = scene.palette == QLatin1String("light") ? light : dark;
        const QColor ground = palette.color(QPalette::Base);
        const QImage direct = render(turnedInPlace, scene, palette, ground);
        const QImage cached = render(fromImages, scene, palette, ground);
        ASSERT_EQ(direct.size(), cached.size());
        const Difference d = compare(direct, cached);
        ++renders;
        if (scene.card == QLatin1String("flagged")) ++flaggedRenders;
        if (d.pixels > 0) ++differing;
        if (reporting)
            report.write(QStringLiteral("%1: %2 pixels differ, %3 off the edges, up to %4 levels\n")
                             .arg(name)
                             .arg(d.pixels)
                             .arg(d.offEdge)
                             .arg(d.levels)
                             .toUtf8());
        // Only a turned card is drawn from an image: the others stay exact.
        if (scene.card != QLatin1String("flagged")) {
            EXPECT_EQ(d.pixels, 0);
        }
        EXPECT_EQ(d.offEdge, 0);
        EXPECT_LE(d.levels, edgeLevels);
    }
    EXPECT_EQ(renders, 240);
    EXPECT_EQ(flaggedRenders, 80);
    if (reporting) report.write(QStringLiteral("%1 of %2 renders differ\n").arg(differing).arg(renders).toUtf8());
}

// A turned card's images are kept while it looks the same: a new minute that
// leaves its texts as they were makes none; a day later its age reads
// otherwise, and they are made again.
TEST(CardTurnedImage, IsMadeAgainOnlyWhenTheCardLooksDifferent) {
    FakeClock clock(QDateTime::fromString(QStringLiteral("2025-03-12T09:00:30Z"), Qt::ISODate));
    clock.install();
    TaskCardDelegate delegate;
    QStandardItemModel model;
    auto task = omni(QStringLiteral("c-kept"), QStringLiteral("Prepare the board meeting"), QStringLiteral("Agenda"));
    task->setIsFlagged(true);
    appendCard(model, task);
    const QModelIndex index = model.index(0, 0);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 320, 0);
    option.rect.setHeight(delegate.sizeHint(option, index).height());
    QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    const auto paint = [&] {
        image.fill(Qt::white);
        QPainter painter(&image);
        delegate.paint(&painter, option, index);
        return delegate.cardImagesMade();
    };
    const qint64 first = paint();
    EXPECT_GT(first, 0);
    EXPECT_EQ(paint(), first) << "a steady card is placed from its images";
    clock.advance(60 * 1000);
    EXPECT_EQ(paint(), first) << "a new minute changed nothing on the card";
    clock.advance(24 * 3600 * 1000);
    EXPECT_GT(paint(), first) << "a day older, its age reads otherwise";
}
