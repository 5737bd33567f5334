#pragma once

#include "ui/card/CardLayout.h"

#include <QDateTime>
#include <QColor>
#include <QHash>
#include <QHashFunctions>
#include <QMargins>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QPointer>
#include <QStyledItemDelegate>

#include <memory>
#include <optional>

class TaskHelper;
class TimeManager;
class WorkItem;
using WorkItemPtr = std::shared_ptr<WorkItem>;

// Paints a task card for a row of a card model (CardRoles) and sizes the row
// from the card layout. A row is the card plus its insets (CardLayout gives
// the card's own parts); the view places rows one under the other.
//
// The delegate follows the minute clock (when given one) and the card's
// preferences ("showProjectInfo", "workAgeWarningDays", the due-soon pair):
// on a change it asks every view that uses it to lay out and repaint
// (sizeHintChanged with an invalid index).
class TaskCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TaskCardDelegate(QObject* parent = nullptr);
    ~TaskCardDelegate() override;

    double zoomLevel() const { return m_zoom; }
    // Changes the zoom; the views using this delegate re-layout their rows.
    void setZoomLevel(double zoom);

    // The minute clock whose time the cards' overdue tests and age texts
    // use; without one, the shared clock's time at each paint.
    void setTimeManager(TimeManager* timeManager);
    QDateTime currentTime() const;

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
    // everything they depend on stays the same.
    CardLayout layoutFor(const QModelIndex& index, int rowWidth) const;

    // The part under the pointer, painted with its hover look (chips,
    // recurring indicator). The interaction controller sets it.
    void setHoveredPart(const QModelIndex& index, std::optional<CardPart> part);
    std::optional<CardPart> hoveredPart(const QModelIndex& index) const;

    // The spoken label and hint of a part of a task's card (the status icon's
    // overdue test by `now`, the due label with its shown text).
    struct AccessibleText {
        QString name;
        QString description;
    };
    static AccessibleText accessibleTextFor(const WorkItem& task, CardPart part, const QDateTime& now,
                                            const QString& dueText = {});

    // The tooltip of a part of a task's card; empty for a part without one.
    static QString toolTipFor(const WorkItem& task, CardPart part, const QString& dueText = {});

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

signals:
    void zoomLevelChanged(double zoom);

private:
    int rowWidthFor(const QStyleOptionViewItem& option) const;
    void paintCard(QPainter* painter, const QStyleOptionViewItem& option, const WorkItem& task,
                   const CardLayout& layout, bool selected, bool focused, std::optional<CardPart> focusedPart,
                   std::optional<CardPart> hovered) const;
    void paintSymbol(QPainter* painter, const QRect& rect, const QString& symbol, const QColor& color) const;
    void preferencesChanged();

    struct Signature;
    struct CachedLayout;
    struct SymbolKey {
        QString symbol;
        int size = 0;
        QRgb color = 0;
        qreal dpr = 1.0;
        bool operator==(const SymbolKey&) const = default;
    };
    struct FrameKey {
        QSize size;
        QRgb fill = 0, border = 0, accent = 0, mid = 0, base = 0;
        double width = 0.0, zoom = 0.0;
        int flags = 0;
        qreal dpr = 1.0;
        bool operator==(const FrameKey&) const = default;
    };
    friend size_t qHash(const SymbolKey& key, size_t seed) {
        return qHashMulti(seed, key.symbol, key.size, key.color, key.dpr);
    }
    friend size_t qHash(const FrameKey& key, size_t seed) {
        return qHashMulti(seed, key.size.width(), key.size.height(), key.fill, key.border, key.accent, key.mid,
                          key.base, key.width, key.zoom, key.flags, key.dpr);
    }
    // The cached layout of a row (valid until the next layout request).
    const CardLayout& cachedLayout(const QModelIndex& index, const WorkItemPtr& task, int rowWidth) const;
    double m_zoom = 1.0;
    bool m_showProjectInfo = true;
    QPointer<TimeManager> m_timeManager;
    std::unique_ptr<TaskHelper> m_helper;
    mutable QHash<const WorkItem*, std::shared_ptr<CachedLayout>> m_layouts;
    mutable QHash<SymbolKey, QPixmap> m_symbols;
    mutable QHash<FrameKey, QPixmap> m_frames;
    QPersistentModelIndex m_hoveredIndex;
    std::optional<CardPart> m_hoveredPart;
};
