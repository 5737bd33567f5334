/*
 * Supplies the numbers, colours and texts for a card's surroundings, and one pixel operation, the
 * blur. Everything here is a function of its arguments and keeps no state between calls. blurred
 * shrinks wide blurs, runs boxPass three times and scales back up, while dragShadow blends the two
 * results of restingShadow. The source functions pick their answer by testing the task's class
 * with a chain of casts in which the first match wins.
 */
#include "ui/card/CardEffects.h"

#include "core/model/BaseWorkItem.h"
#include "core/model/OmniFocusTask.h"
#include "core/model/PlainTextWorkItem.h"
#include "core/model/ReminderWorkItem.h"
#include "platform/StringTables.h"
#include "ui/card/CardStyle.h"

#include <algorithm>
#include <cmath>

namespace {

// One horizontal then vertical box pass of half-width `r` over premultiplied pixels.
void boxPass(QImage& img, int r) {
    if (r <= 0)
        return;
    const int w = img.width(), h = img.height();
    // Each line is copied here before it is overwritten, because the sliding window still needs
    // the original values behind the current pixel. The longer side is enough for both directions.
    QList<quint32> line(qMax(w, h));
    const auto pass = [&](int length, int lines, auto pixel) {
        for (int l = 0; l < lines; ++l) {
            for (int i = 0; i < length; ++i)
                line[i] = *pixel(l, i);
            int sum[4] = {0, 0, 0, 0};
            const auto add = [&](int i, int sign) {
                // Pixels beyond the edge add nothing, yet the divisor stays 2r + 1, so edges fade
                // out: with r = 1, an opaque first pixel with an opaque neighbour gets alpha 510 /
                // 3 = 170.
                if (i < 0 || i >= length)
                    return;
                const quint32 p = line[i];
                sum[0] += sign * int(p >> 24);
                sum[1] += sign * int((p >> 16) & 0xff);
                sum[2] += sign * int((p >> 8) & 0xff);
                sum[3] += sign * int(p & 0xff);
            };
            for (int i = -r; i <= r; ++i)
                add(i, 1);
            const int n = 2 * r + 1;
            for (int i = 0; i < length; ++i) {
                *pixel(l, i) = quint32(sum[0] / n) << 24 | quint32(sum[1] / n) << 16 | quint32(sum[2] / n) << 8 |
                               quint32(sum[3] / n);
                // Slides the window one pixel on, so the cost per pixel does not grow with r.
                add(i - r, -1);
                add(i + r + 1, 1);
            }
        }
    };
    // The accessor takes the line first and the position along it second, hence (y, x) here and
    // (x, y) for the columns. The second pass reads what the first one wrote.
    pass(w, h, [&](int y, int x) { return reinterpret_cast<quint32*>(img.scanLine(y)) + x; });
    pass(h, w, [&](int x, int y) { return reinterpret_cast<quint32*>(img.scanLine(y)) + x; });
}

}  // namespace

namespace CardEffects {

QImage blurred(const QImage& image, double radius) {
    const qreal dpr = image.devicePixelRatio();
    const double pixels = radius * dpr;
    // Wide blurs run on a smaller copy: a quarter of the pixels per halving,
    // and the smooth scale back up adds to the softness anyway.
    int shrink = 1;
    // Halves while the blur still spans at least 3 pixels of the smaller copy, down to an eighth.
    // Radius 8 at dpr 2 is 16 pixels: shrink goes to 2 and then 4, and stops there because 16 / 8
    // is only 2.
    while (pixels / (shrink * 2) >= 3.0 && shrink < 8)
        shrink *= 2;
    // Channels can be averaged separately only when premultiplied; otherwise the colour of
    // transparent pixels would bleed into the edges.
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (shrink > 1)
        out = out.scaled(qMax(1, out.width() / shrink), qMax(1, out.height() / shrink), Qt::IgnoreAspectRatio,
                         Qt::SmoothTransformation);
    // In the example of 16 pixels and shrink 4 this is 16 / 4 / 3, rounded to 1. The minimum of 1
    // means that even radius 0 softens the image a little.
    const int r = qMax(1, int(std::lround(pixels / shrink / 3.0)));
    for (int i = 0; i < 3; ++i)
        boxPass(out, r);
    if (shrink > 1)
        out = out.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    out.setDevicePixelRatio(dpr);
    return out;
}

Shadow restingShadow(double zoom, bool dragging) {
    return dragging ? Shadow{0.2, 4.0 * zoom, QPointF(0, 2.0 * zoom)} : Shadow{0.1, 2.0 * zoom, QPointF(0, zoom)};
}

Shadow dragShadow(double zoom, double level) {
    const Shadow rest = restingShadow(zoom, false);
    // The exact ends skip the blend, so they carry no rounding error.
    if (level == 0.0)
        return rest;
    const Shadow dragged = restingShadow(zoom, true);
    if (level == 1.0)
        return dragged;
    // Levels outside 0 to 1 extrapolate: 1.1 gives an opacity of 0.1 + 0.1 * 1.1 = 0.21. The floor
    // at 0 keeps a far negative level from producing a negative opacity or radius.
    const auto at = [level](double from, double to) { return std::max(0.0, from + (to - from) * level); };
    return {at(rest.opacity, dragged.opacity), at(rest.radius, dragged.radius),
            QPointF(0, at(rest.offset.y(), dragged.offset.y()))};
}

Shadow flagShadow(double zoom) { return {0.3, 8.0 * zoom, QPointF(5.0 * zoom, 5.0 * zoom)}; }

double focusScale(bool focusModeActive, bool isFocusedTask, bool flagged) {
    if (focusModeActive && !isFocusedTask)
        return 0.95;
    return flagged ? 1.05 : 1.0;
}

QRect sourceDotRect(const QRect& card) {
    // QRect::right() is the last pixel inside, hence the + 1. A card 200 wide at x = 0 puts the
    // dot at 200 - 6 - 8 = 186, leaving 6 pixels free after it.
    return QRect(card.right() + 1 - sourceDotInset - sourceDotSize, card.bottom() + 1 - sourceDotInset - sourceDotSize,
                 sourceDotSize, sourceDotSize);
}

QColor sourceColor(const WorkItem& task) {
    if (dynamic_cast<const OmniFocusTask*>(&task))
        return CardStyle::orange();
    if (dynamic_cast<const ReminderWorkItem*>(&task))
        return QColor(175, 82, 222);
    if (dynamic_cast<const PlainTextWorkItem*>(&task) || dynamic_cast<const BaseWorkItem*>(&task))
        return CardStyle::blue();
    return QColor(142, 142, 147);
}

QString sourceLabel(const WorkItem& task) {
    if (dynamic_cast<const OmniFocusTask*>(&task))
        return QStringLiteral("OmniFocus Task");
    if (dynamic_cast<const ReminderWorkItem*>(&task))
        return QStringLiteral("Reminders Task");
    if (dynamic_cast<const PlainTextWorkItem*>(&task))
        return QStringLiteral("Plain Text Task");
    if (dynamic_cast<const BaseWorkItem*>(&task))
        return QStringLiteral("Internal Task");
    return QStringLiteral("Unknown Source");
}

QString sourceDescription(const WorkItem& task) {
    if (dynamic_cast<const OmniFocusTask*>(&task))
        return QStringLiteral("This task is managed by OmniFocus");
    if (dynamic_cast<const ReminderWorkItem*>(&task))
        return QStringLiteral("This task is managed in the Reminders Folder");
    if (dynamic_cast<const PlainTextWorkItem*>(&task))
        return QStringLiteral("This task is stored as plain text within Brevant");
    if (dynamic_cast<const BaseWorkItem*>(&task))
        return QStringLiteral("This task is managed internally by Brevant");
    return QStringLiteral("This task source is unknown");
}

QString sourceHint() {
    return StringTables::shared().string(QStringLiteral("Double-tap to show task source information"));
}

}  // namespace CardEffects
