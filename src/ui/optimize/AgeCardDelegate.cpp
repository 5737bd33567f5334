/*
 * Draws one age card from model data and works out where its parts sit. paint() reads the task,
 * bucket, size factor and age text through the model's roles, builds a square around the centre of
 * the option's rect and asks layout() for the rectangles of the name and badges. Both measure and
 * draw with the same font helpers, so a font changed in one place stays in step with the other.
 * The class keeps no state of its own between cards.
 */
#include "ui/optimize/AgeCardDelegate.h"

#include "core/analytics/AgeBucket.h"
#include "core/model/WorkItem.h"
#include "ui/common/AnalyticsStyle.h"
#include "ui/optimize/AgeCardModel.h"
#include "ui/optimize/AgeStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>


namespace {
constexpr double padding = 8;
constexpr double selectedScale = 1.02;

// Appends to lines, whose size on entry counts towards maxLines. Text is wrapped until one slot is
// left, and that slot takes all the remaining text, elided to width.
void elidedLines(const QString& text, const QFont& font, double width, int maxLines, QList<QString>* lines) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    const QFontMetricsF metrics(font);
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // The width decides how many characters the line takes, so it must be set before
        // textStart() and textLength() are read.
        line.setLineWidth(width);
        QString part = text.mid(line.textStart(), line.textLength());
        if (lines->size() == maxLines - 1) {
            // simplified() turns line breaks in the rest into single spaces, so the last line
            // stays one line.
            part = metrics.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            lines->append(part);
            break;
        }
        lines->append(part.trimmed());
    }
    layout.endLayout();
}
}  // namespace

QFont AgeCardDelegate::nameFont(const QFont& base) { return AnalyticsStyle::font(AnalyticsStyle::TextStyle::subheadline, base); }
QFont AgeCardDelegate::ageFont(const QFont& base) { return AnalyticsStyle::font(AnalyticsStyle::TextStyle::caption, base); }
// The size is fixed at 9 pixels whatever the base font, so this badge does not grow with the
// view's font.
QFont AgeCardDelegate::badgeFont(const QFont& base) {
    QFont f = QFont(QStringLiteral("monospace"));
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(9);
    f.setBold(true);
    Q_UNUSED(base);
    return f;
}

AgeCardDelegate::Layout AgeCardDelegate::layout(const QRectF& card, const QFont& base, const QString& sourceText,
                                                const QString& ageText) {
    Layout l;
    l.card = card;
    const QRectF inner = card.adjusted(padding, padding, -padding, -padding);
    const QFontMetricsF age(ageFont(base));
    const double ageHeight = age.height() + 4;
    // 12 is the room for both sides of the text together; the cap keeps a long age text's badge
    // inside the padding.
    const double ageWidth = qMin(inner.width(), age.horizontalAdvance(ageText) + 12);
    // Anchored to the bottom right: in a card from 0 to 100 with a font height of 14, the badge is
    // 18 high and spans 74 to 92, which leaves the name 8 to 70.
    l.ageBadge = QRectF(inner.right() - ageWidth, inner.bottom() - ageHeight, ageWidth, ageHeight);
    if (!sourceText.isEmpty()) {
        const QFontMetricsF badge(badgeFont(base));
        const double h = badge.height() + 4;
        // Centred on the age badge's middle, so the two line up although their fonts differ in
        // height.
        l.sourceBadge = QRectF(inner.left(), l.ageBadge.center().y() - h / 2, badge.horizontalAdvance(sourceText) + 8, h);
    }
    // Name on top; at least 4 between it and the badges.
    l.name = QRectF(inner.left(), inner.top(), inner.width(), qMax(0.0, l.ageBadge.top() - 4 - inner.top()));
    return l;
}

QSize AgeCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const int s = qRound(side(index.data(AgeCardModel::SizeFactorRole).toDouble()));
    return {s, s};
}

void AgeCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const WorkItemPtr task = index.data(AgeCardModel::TaskRole).value<WorkItemPtr>();
    // Returns before save(), so save() and restore() stay paired.
    if (!task) return;
    const QPalette& pal = option.palette;
    const bool selected = index.data(AgeCardModel::SelectedRole).toBool();
    const auto bucket = ageBucketFromRawValue(index.data(AgeCardModel::BucketRole).toInt()).value_or(AgeBucket::day0To1);
    const QColor ageColor = AgeStyle::bucketColor(bucket, pal);
    const QColor accent = pal.color(QPalette::Highlight);
    const AgeStyle::SourceBadge badge = AgeStyle::sourceBadge(*task, pal);
    const QString ageText = index.data(AgeCardModel::AgeTextRole).toString();
    const double s = side(index.data(AgeCardModel::SizeFactorRole).toDouble());
    const QRectF square(QPointF(option.rect.center()) - QPointF(s / 2, s / 2), QSizeF(s, s));
    const Layout l = layout(square, option.font, badge.text, ageText);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (selected) {
        const QPointF c = square.center();
        // Scaling about the centre keeps the card in place: a side of 100 grows by 1 on each edge.
        painter->translate(c);
        painter->scale(selectedScale, selectedScale);
        painter->translate(-c);
        // The accent glow: rings of falling opacity around the card.
        for (int i = 4; i >= 1; --i) {
            QColor glow = accent;
            // Runs from 0.0375 for the outermost ring to 0.15 for the innermost. Each ring is a
            // filled shape drawn over the larger ones, so the opacity also builds up towards the
            // card; the card's own fill then covers the middle.
            glow.setAlphaF(float(0.3 / 4.0 * (5 - i) / 2.0));
            painter->setPen(Qt::NoPen);
            painter->setBrush(glow);
            painter->drawRoundedRect(square.adjusted(-i, -i, i, i), 8 + i, 8 + i);
        }
    }
    painter->setBrush(pal.color(QPalette::Base));
    const double width = selected ? 2.0 : 1.0;
    painter->setPen(QPen(selected ? accent : ageColor, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    // A pen straddles its path, so insetting by half its width keeps the whole edge inside the
    // square.
    painter->drawRoundedRect(square.adjusted(width / 2, width / 2, -width / 2, -width / 2), 8, 8);

    // The name, at most three lines.
    const QFont nameF = nameFont(option.font);
    painter->setFont(nameF);
    painter->setPen(pal.color(QPalette::Text));
    QList<QString> lines;
    elidedLines(task->name(), nameF, l.name.width(), 3, &lines);
    const QFontMetricsF nm(nameF);
    double y = l.name.top();
    for (const QString& line : lines) {
        // A line that would run into the badges is dropped whole; the 0.5 absorbs fractional font
        // heights.
        if (y + nm.height() > l.name.bottom() + 0.5) break;
        painter->drawText(QRectF(l.name.left(), y, l.name.width(), nm.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += nm.lineSpacing();
    }

    if (!badge.text.isEmpty()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(badge.background);
        painter->drawRoundedRect(l.sourceBadge, 4, 4);
        painter->setFont(badgeFont(option.font));
        painter->setPen(Qt::white);
        painter->drawText(l.sourceBadge, Qt::AlignCenter, badge.text);
    }
    QColor tint = ageColor;
    tint.setAlphaF(0.2f);
    painter->setPen(Qt::NoPen);
    painter->setBrush(tint);
    painter->drawRoundedRect(l.ageBadge, 4, 4);
    painter->setFont(ageFont(option.font));
    painter->setPen(AnalyticsStyle::secondaryText(pal));
    painter->drawText(l.ageBadge, Qt::AlignCenter, ageText);
    // The view paints its cards with one painter, so the selected card's scale must not carry over
    // to the next.
    painter->restore();
}
