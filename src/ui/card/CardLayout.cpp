#include "ui/card/CardLayout.h"

#include "core/model/ReminderWorkItem.h"
#include "core/model/WorkItem.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

int scaled(double value, double zoom) {
    return int(std::lround(value * zoom));
}

// Wraps `text` into at most `maxLines` lines of `width`; the last line is
// elided when text remains. Returns the lines joined by line separators and
// the height they take.
std::pair<QString, double> wrapName(const QString& text, const QFont& font, double width, int maxLines) {
    const QFontMetricsF metrics(font);
    if (text.isEmpty() || width <= 1.0)
        return {text, metrics.height()};
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == maxLines - 1 && line.textStart() + line.textLength() < text.size()) {
            // Last line allowed and text is left: elide the rest into it.
            lines.append(metrics.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    if (lines.isEmpty())
        lines.append(QString());
    return {lines.join(QChar::LineSeparator), metrics.lineSpacing() * lines.size()};
}

}  // namespace

QString CardLayout::statusSymbolFor(const WorkItem& task) {
    if (task.isBlocked())
        return QStringLiteral("xmark.circle");
    if (!task.isComplete() && task.isOverdue())
        return QStringLiteral("exclamationmark.triangle.fill");
    if (task.isAging())
        return QStringLiteral("clock.badge.exclamationmark");
    if (const auto* reminder = qobject_cast<const ReminderWorkItem*>(&task)) {
        const qint64 priority = reminder->reminderPriority();
        if (priority >= 1 && priority <= 4)
            return QStringLiteral("exclamationmark.3");
        if (priority == 5 || priority == 6)
            return QStringLiteral("exclamationmark.2");
        if (priority >= 7 && priority <= 9)
            return QStringLiteral("exclamationmark");
        return QStringLiteral("info.circle");
    }
    if (task.isFlagged())
        return QStringLiteral("flag.fill");
    return QStringLiteral("info.circle");
}

CardLayout CardLayout::compute(const WorkItem& task, int width, double zoom, const QFont& baseFont) {
    CardLayout layout;
    layout.m_zoom = zoom;
    const int pad = scaled(padding, zoom);
    const int inset = scaled(headerInset, zoom);
    const int icon = std::max(8, scaled(iconSize + 2.0, zoom));
    width = std::max(width, 2 * pad + 2 * inset + 60);

    QFont nameFont = baseFont;
    if (nameFont.pointSizeF() > 0)
        nameFont.setPointSizeF(nameFont.pointSizeF() * zoom);
    else
        nameFont.setPixelSize(std::max(1, int(std::lround(nameFont.pixelSize() * zoom))));
    nameFont.setWeight(QFont::Medium);
    layout.m_nameFont = nameFont;
    layout.m_statusSymbol = statusSymbolFor(task);

    // Header row: the name on the left, the icon group (note, status) on the
    // right. The group's own paddings and minimum width are fixed sizes.
    const int contentLeft = pad;
    const int contentWidth = width - 2 * pad;
    const int headerLeft = contentLeft + inset;
    const int headerWidth = contentWidth - 2 * inset;
    const bool hasNote = task.note().has_value();
    const int groupInner = (hasNote ? icon + 4 : 0) + icon;
    const int groupWidth = std::max(50, groupInner + 8);
    const int groupHeight = icon + 8;
    const int spacing = 8;
    const int nameWidth = std::max(1, headerWidth - groupWidth - spacing);
    const auto [nameText, nameHeight] = wrapName(task.name(), nameFont, nameWidth, maximumNameLines);
    layout.m_nameText = nameText;
    const int nameH = int(std::ceil(nameHeight));
    const int headerHeight = std::max(nameH, groupHeight);
    const int top = pad;

    layout.m_rects.insert(CardPart::name, QRect(headerLeft, top, nameWidth, nameH));
    const int groupLeft = headerLeft + headerWidth - groupWidth;
    const int iconsLeft = groupLeft + (groupWidth - groupInner) / 2;
    const int iconTop = top + 4;
    if (hasNote)
        layout.m_rects.insert(CardPart::noteIcon, QRect(iconsLeft, iconTop, icon, icon));
    layout.m_rects.insert(CardPart::statusIcon, QRect(iconsLeft + (hasNote ? icon + 4 : 0), iconTop, icon, icon));

    const int height = pad + headerHeight + pad;
    layout.m_frame = QRect(0, 0, width, height);
    layout.m_rects.insert(CardPart::frame, layout.m_frame);
    layout.m_rects.insert(CardPart::content, QRect(contentLeft, pad, contentWidth, height - 2 * pad));
    return layout;
}

std::optional<CardPart> CardLayout::partAt(const QPoint& point) const {
    for (auto it = m_rects.cbegin(); it != m_rects.cend(); ++it) {
        if (it.key() == CardPart::frame || it.key() == CardPart::content)
            continue;
        if (it.value().contains(point))
            return it.key();
    }
    if (rect(CardPart::content).contains(point))
        return CardPart::content;
    if (m_frame.contains(point))
        return CardPart::frame;
    return std::nullopt;
}
