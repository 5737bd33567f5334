#pragma once

#include "ui/card/CardLayout.h"

#include <QHash>
#include <QMargins>
#include <QStyledItemDelegate>

#include <memory>

class WorkItem;

// Paints a task card for a row of a card model (CardRoles) and sizes the row
// from the card layout. A row is the card plus its insets (CardLayout gives
// the card's own parts); the view places rows one under the other.
class TaskCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TaskCardDelegate(QObject* parent = nullptr);
    ~TaskCardDelegate() override;

    double zoomLevel() const { return m_zoom; }
    // Changes the zoom; the views using this delegate re-layout their rows.
    void setZoomLevel(double zoom);

    // Space around a card within its row at `zoom`: 20 × zoom at the sides;
    // above and below, 2 × zoom of the card's own inset plus half of the
    // 12 × zoom between two cards.
    static QMargins rowMargins(double zoom);
    // The card's rectangle within a row's rectangle.
    QRect cardRect(const QRect& rowRect) const;
    // The task of a row, or none.
    static std::shared_ptr<WorkItem> taskAt(const QModelIndex& index);
    // The layout of the row's card for a row of `rowWidth` (view coordinates:
    // translate by cardRect().topLeft()). Layouts are cached per task while
    // its name, note, width and zoom stay the same.
    CardLayout layoutFor(const QModelIndex& index, int rowWidth) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

signals:
    void zoomLevelChanged(double zoom);

private:
    int rowWidthFor(const QStyleOptionViewItem& option) const;
    void paintCard(QPainter* painter, const QStyleOptionViewItem& option, const WorkItem& task,
                   const CardLayout& layout, bool selected, bool focused) const;

    struct CachedLayout {
        QString name;
        bool hasNote = false;
        int width = 0;
        double zoom = 0.0;
        CardLayout layout;
    };
    double m_zoom = 1.0;
    mutable QHash<const WorkItem*, CachedLayout> m_layouts;
};
