#include "ui/card/TaskCardDelegate.h"

#include "core/model/WorkItem.h"
#include "platform/IconMap.h"
#include "ui/card/CardRoles.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include <cmath>

namespace {

// Fixed colours of the card's symbols; legible on light and dark bases.
const QColor kRed(0xE5, 0x39, 0x35);
const QColor kOrange(0xF5, 0x7C, 0x00);
const QColor kBlue(0x1E, 0x88, 0xE5);

QColor statusColor(const QString& symbol, const QPalette& palette) {
    if (symbol == QLatin1String("xmark.circle") || symbol == QLatin1String("exclamationmark.triangle.fill"))
        return kRed;
    if (symbol == QLatin1String("clock.badge.exclamationmark") || symbol == QLatin1String("flag.fill"))
        return kOrange;
    if (symbol.startsWith(QLatin1String("exclamationmark")))
        return kBlue;
    return palette.color(QPalette::Text);
}

QPixmap symbolPixmap(const QString& symbol, int size, const QColor& color, qreal dpr) {
    const QString key = QStringLiteral("card-symbol:%1:%2:%3:%4").arg(symbol).arg(size).arg(color.rgba()).arg(dpr);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = IconMap::shared().pixmap(symbol, QSize(size, size), color, dpr);
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

}  // namespace

TaskCardDelegate::TaskCardDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

TaskCardDelegate::~TaskCardDelegate() = default;

void TaskCardDelegate::setZoomLevel(double zoom) {
    if (qFuzzyCompare(zoom, m_zoom))
        return;
    m_zoom = zoom;
    m_layouts.clear();
    emit zoomLevelChanged(zoom);
}

QMargins TaskCardDelegate::rowMargins(double zoom) {
    const int side = int(std::lround(20.0 * zoom));
    const int vertical = int(std::lround(2.0 * zoom + 6.0 * zoom));
    return {side, vertical, side, vertical};
}

QRect TaskCardDelegate::cardRect(const QRect& rowRect) const {
    return rowRect.marginsRemoved(rowMargins(m_zoom));
}

std::shared_ptr<WorkItem> TaskCardDelegate::taskAt(const QModelIndex& index) {
    return index.data(CardRoles::task).value<WorkItemPtr>();
}

CardLayout TaskCardDelegate::layoutFor(const QModelIndex& index, int rowWidth) const {
    const WorkItemPtr task = taskAt(index);
    const QMargins margins = rowMargins(m_zoom);
    const int width = rowWidth - margins.left() - margins.right();
    if (!task)
        return {};
    auto it = m_layouts.find(task.get());
    const bool hasNote = task->note().has_value();
    if (it != m_layouts.end() && it->width == width && qFuzzyCompare(it->zoom, m_zoom) && it->hasNote == hasNote &&
        it->name == task->name())
        return it->layout;
    if (m_layouts.size() > 100000)
        m_layouts.clear();
    CachedLayout entry{task->name(), hasNote, width, m_zoom, CardLayout::compute(*task, width, m_zoom, QApplication::font())};
    m_layouts.insert(task.get(), entry);
    return entry.layout;
}

int TaskCardDelegate::rowWidthFor(const QStyleOptionViewItem& option) const {
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
        return view->viewport()->width();
    return option.rect.width();
}

QSize TaskCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (!taskAt(index))
        return {0, 0};
    const int rowWidth = rowWidthFor(option);
    const QMargins margins = rowMargins(m_zoom);
    const CardLayout layout = layoutFor(index, rowWidth);
    return {rowWidth, layout.size().height() + margins.top() + margins.bottom()};
}

void TaskCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const WorkItemPtr task = taskAt(index);
    if (!task)
        return;
    const CardLayout layout = layoutFor(index, option.rect.width());
    const QRect card = cardRect(option.rect);
    painter->save();
    painter->translate(card.topLeft());
    paintCard(painter, option, *task, layout, index.data(CardRoles::selected).toBool(),
              index.data(CardRoles::focused).toBool());
    painter->restore();
}

void TaskCardDelegate::paintCard(QPainter* painter, const QStyleOptionViewItem& option, const WorkItem& task,
                                 const CardLayout& layout, bool selected, bool focused) const {
    const QPalette& palette = option.palette;
    const double radius = CardLayout::cornerRadius * m_zoom;
    const QRectF frame = QRectF(layout.frame()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter->setRenderHint(QPainter::Antialiasing, true);

    QColor background = palette.color(QPalette::Base);
    if (task.isComplete())
        background.setAlphaF(0.5);
    QPainterPath path;
    path.addRoundedRect(frame, radius, radius);
    painter->fillPath(path, background);

    QColor border = palette.color(QPalette::Mid);
    double borderWidth = 1.0;
    if (task.isFlagged() && !task.isComplete()) {
        border = kOrange;
        borderWidth = 2.0 * m_zoom;
    }
    if (selected) {
        border = palette.color(QPalette::Highlight);
        borderWidth = std::max(2.0, 2.0 * m_zoom);
        QColor tint = palette.color(QPalette::Highlight);
        tint.setAlphaF(0.08);
        painter->fillPath(path, tint);
    }
    painter->setPen(QPen(border, borderWidth));
    painter->drawPath(path);
    if (focused && !selected) {
        QPen pen(palette.color(QPalette::Highlight), 1.0, Qt::DashLine);
        painter->setPen(pen);
        painter->drawPath(path);
    }

    // Name.
    QColor text = palette.color(QPalette::Text);
    if (task.isComplete())
        text.setAlphaF(0.6);
    painter->setPen(text);
    painter->setFont(layout.nameFont());
    painter->drawText(layout.rect(CardPart::name), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                      layout.nameText());

    // Symbols.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    if (layout.has(CardPart::noteIcon)) {
        const QRect r = layout.rect(CardPart::noteIcon);
        QColor secondary = palette.color(QPalette::PlaceholderText);
        painter->drawPixmap(r, symbolPixmap(QStringLiteral("note.text"), r.width(), secondary, dpr));
    }
    const QRect statusRect = layout.rect(CardPart::statusIcon);
    const QString symbol = CardLayout::statusSymbolFor(task);
    painter->drawPixmap(statusRect, symbolPixmap(symbol, statusRect.width(), statusColor(symbol, palette), dpr));
}
