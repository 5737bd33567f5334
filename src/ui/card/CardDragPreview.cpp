/*
 * Renders one list row off screen: make has the delegate paint it into a transparent pixmap and
 * then draws the badge on top. It takes the badge text from its caller and does not call badgeText
 * itself; an empty text leaves the circle out.
 */
#include "ui/card/CardDragPreview.h"

#include "platform/StringTables.h"
#include "ui/card/TaskCardDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <cmath>

QString CardDragPreview::badgeText(int selectedCount, bool draggedIsSelected) {
    if (!draggedIsSelected || selectedCount <= 1)
        return {};
    return StringTables::shared().string(QStringLiteral("+%lld")).replace(QStringLiteral("%lld"),
                                                                          QString::number(selectedCount - 1));
}

CardDragPreview CardDragPreview::make(const TaskCardDelegate& delegate, const QStyleOptionViewItem& option,
                                      const QModelIndex& index, const QString& badge, qreal dpr) {
    CardDragPreview preview;
    preview.badge = badge;
    const QRect row = option.rect;
    // Allocated in device pixels, painted in logical ones: a 300 by 80 row at dpr 2 gets 600 by
    // 160 pixels.
    preview.pixmap = QPixmap(row.size() * dpr);
    preview.pixmap.setDevicePixelRatio(dpr);
    preview.pixmap.fill(Qt::transparent);
    QPainter painter(&preview.pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QStyleOptionViewItem at = option;
    // Without the move to the origin, a row further down the view would paint outside the pixmap.
    at.rect = QRect(QPoint(0, 0), row.size());
    delegate.paint(&painter, at, index);
    if (!badge.isEmpty()) {
        // A circle of 32 in the accent colour, kept inside the row's top right.
        const double zoom = delegate.zoomLevel();
        const int diameter = int(std::lround(32.0 * zoom));
        const QRect card = delegate.cardRect(at.rect);
        // At zoom 1 with card.right() at 291, the left edge is 291 - 16 - 16 = 259; the top is 8
        // above the card, but not below 0.
        const QRect circle(std::max(0, card.right() - diameter / 2 - int(std::lround(16.0 * zoom))),
                           std::max(0, card.top() - diameter / 4), diameter, diameter);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QApplication::palette().color(QPalette::Highlight));
        painter.drawEllipse(circle);
        QFont font = QApplication::font();
        font.setBold(true);
        font.setPixelSize(std::max(1, int(std::lround(14.0 * zoom))));
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(circle, Qt::AlignCenter, badge);
    }
    return preview;
}
