#pragma once

#include "ui/card/CardAnimation.h"
#include "ui/card/CardLayout.h"
#include "ui/card/CardMotion.h"

#include <QDateTime>
#include <QCache>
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

class BoardState;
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
    // The height of the row's card with its insets in a row `rowWidth` wide
    // (what sizeHint() gives in a view of that width).
    int rowHeight(const QModelIndex& index, int rowWidth) const;
    // Set by lists that call forgetHeight() for every card that changes or
    // that they begin to show: a height found for a card at the same width,
    // zoom, font and project setting is then taken as it is, without reading
    // the card's fields again, so laying out a list of thousands once more
    // after one card came or went costs a look-up per card.
    void setHeightChangesReported(bool reported) { m_heightChangesReported = reported; }
    // The card's height is worked out again when next asked.
    void forgetHeight(const WorkItem* task) const {
        m_heights.remove(task);
        m_knownHeights.remove(task);
    }
    // Before a list lays out its cards: reads the application's font once for
    // all the heights the layout asks for.
    void beginLayout() const;

    // The part under the pointer, painted with its hover look (chips,
    // recurring indicator). The interaction controller sets it.
    void setHoveredPart(const QModelIndex& index, std::optional<CardPart> part);
    // Whether a steady turned or scaled card is placed from an image turned
    // once (the default) rather than turned in place every frame; the two
    // differ only in a few anti-aliased edge pixels.
    void setTurnsCardsFromImages(bool fromImages) { m_turnsFromImages = fromImages; }
    std::optional<CardPart> hoveredPart(const QModelIndex& index) const;
    // Paints the row's card out of sight, so that a turned or scaled card
    // finds the images it is placed from already made at its first paint on
    // screen (a few ms each). `option` as the view paints the row; a plain
    // card is left alone, and nothing is made once the caches are half full,
    // so the images of the cards on screen stay.
    void prepareCard(const QStyleOptionViewItem& option, const QModelIndex& index) const;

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

    // The completion animations and the breathing of this delegate's cards.
    // Cards it paints are repainted while they move, in whichever view
    // painted them last; nothing of it takes input.
    CardAnimator* animator() const { return m_animator; }
    // The eased changes of selection, flag, the source dot's, the chips' and
    // the name's hover, and the drag's spring.
    CardMotion* motion() const { return m_motion; }
    // Task focus mode: with a board, every card but the focused one is
    // painted blurred and smaller, and the focused one breathes.
    void setBoardState(BoardState* board);
    // The card being dragged casts the deeper shadow.
    void setDraggingTask(const std::optional<QString>& taskId);
    // The "showFlaggedEffects" preference: without it no tilt (default on).
    static bool showFlaggedEffects();
    // How long the cards take to follow a change of task focus mode.
    static constexpr qint64 focusModeTransitionMs = 400;

    // What is painted around a card's content now.
    struct Effects {
        double scale = 1.0;     // focus mode, flag, breathing and the animation
        double rotation = 0.0;  // degrees, clockwise: flag tilt plus spin
        double blur = 0.0;      // focus-mode blur radius
        bool breathing = false;
        bool dimmed = false;    // another card holds task focus mode
        double dimming = 0.0;   // 0 sharp to 1 blurred, eased as focus mode changes
        bool flagShadow = false;
        double flagLevel = 0.0;  // 0 unflagged to 1 flagged, eased as the flag changes
        bool dragging = false;
        // Nothing of the look moves now: no animation, breathing or focus-mode change.
        bool steady = false;
        CardAnimation::Values animation;
        bool plain() const { return scale == 1.0 && rotation == 0.0 && dimming == 0.0 && animation.glowIntensity == 0.0; }
    };
    Effects effectsFor(const WorkItem& task) const;
    // The bytes of the cached layers of turned, scaled or dimmed cards.
    qsizetype cachedLayerBytes() const { return m_layers.totalCost() + m_turned.totalCost(); }
    // How many such images were made so far: the work a paint does beyond
    // placing the ones kept.
    qint64 cardImagesMade() const { return m_cardImagesMade; }
    // The entries of the caches kept per card: layouts and heights.
    qsizetype cachedLayoutCount() const { return m_layouts.size(); }
    qsizetype cachedHeightCount() const { return m_heights.size() + m_knownHeights.size(); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

signals:
    void zoomLevelChanged(double zoom);
    // Task focus mode changed: every card looks different.
    void effectsChanged();

private:
    int rowWidthFor(const QStyleOptionViewItem& option) const;
    // The eased levels of a card's changes (CardMotion) as painted now.
    struct Levels {
        double selection = 0.0;
        double flag = 0.0;
        double sourceDot = 0.0;
        double projectChip = 0.0;
        double tagChip = 0.0;
        double nameHover = 0.0;
        // The drag's spring passes 1 on its way in and 0 on its way out.
        double drag = 0.0;
        bool moving() const {
            const auto between = [](double level) { return level > 0.0 && level < 1.0; };
            return between(selection) || between(flag) || between(projectChip) || between(tagChip) ||
                   between(nameHover) ||
                   (drag != 0.0 && drag != 1.0);
        }
    };
    Effects effectsFor(const WorkItem& task, double flagLevel) const;
    void paintCard(QPainter* painter, const QStyleOptionViewItem& option, const WorkItem& task,
                   const CardLayout& layout, const Levels& levels, bool focused, std::optional<CardPart> focusedPart,
                   std::optional<CardPart> hovered) const;
    void paintSymbol(QPainter* painter, const QRect& rect, const QString& symbol, const QColor& color) const;
    void preferencesChanged();
    void paintEffectsAndCard(QPainter* painter, const QStyleOptionViewItem& option, const WorkItem& task,
                             const CardLayout& layout, const QRect& card, const Levels& levels, bool focused,
                             std::optional<CardPart> focusedPart, std::optional<CardPart> hovered) const;
    void paintOverlays(QPainter* painter, const WorkItem& task, const QRect& card, const Effects& fx,
                       double sourceDotLevel) const;
    // A soft rounded shape of `size` in `color`, blurred by `radius`.
    QPixmap shadowPixmap(const QSize& size, double cornerRadius, double radius, const QColor& color, qreal dpr) const;
    void repaintTask(const QString& taskId);
    void focusModeChanged();
    void focusFrame();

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
    // A card drawn once into a layer (for transforms and blur): everything
    // the layer's pixels depend on.
    struct LayerKey {
        QString taskId;
        quint64 generation = 0;
        int flags = 0;  // selected, focused, dragging, flag shadow, blurred
        int focusedPart = -1;
        int hovered = -1;
        QRgb base = 0, text = 0, highlight = 0, mid = 0;
        qreal dpr = 1.0;
        QSize card;
        bool operator==(const LayerKey&) const = default;
    };
    // A steady turned or scaled card as it lands on whole device pixels.
    struct TurnedKey {
        LayerKey layer;
        double rotation = 0.0, scale = 1.0;
        bool operator==(const TurnedKey&) const = default;
    };
    struct Turned {
        QImage image;
        QPoint offset;  // of the image's top-left from the card's
    };
    struct ShadowKey {
        QSize size;
        double cornerRadius = 0.0, radius = 0.0;
        QRgb color = 0;
        qreal dpr = 1.0;
        bool operator==(const ShadowKey&) const = default;
    };
    friend size_t qHash(const LayerKey& key, size_t seed = 0) {
        return qHashMulti(seed, key.taskId, key.generation, key.flags, key.focusedPart, key.hovered, key.base, key.text,
                          key.highlight, key.mid, key.dpr, key.card.width(), key.card.height());
    }
    friend size_t qHash(const TurnedKey& key, size_t seed = 0) {
        return qHashMulti(seed, qHash(key.layer), key.rotation, key.scale);
    }
    friend size_t qHash(const ShadowKey& key, size_t seed) {
        return qHashMulti(seed, key.size.width(), key.size.height(), key.cornerRadius, key.radius, key.color, key.dpr);
    }
    friend size_t qHash(const SymbolKey& key, size_t seed) {
        return qHashMulti(seed, key.symbol, key.size, key.color, key.dpr);
    }
    friend size_t qHash(const FrameKey& key, size_t seed) {
        return qHashMulti(seed, key.size.width(), key.size.height(), key.fill, key.border, key.accent, key.mid,
                          key.base, key.width, key.zoom, key.flags, key.dpr);
    }
    // The cached layout of a row (valid until the next layout request).
    const CardLayout& cachedLayout(const QModelIndex& index, const WorkItemPtr& task, int rowWidth) const;
    // The height of a task's card `width` wide, from a cache of heights by
    // task that holds while the few fields the height depends on, the zoom,
    // the font and the width stay the same.
    int cardHeight(const WorkItem& task, int width) const;
    struct CachedHeight {
        CardLayout::HeightKey key;
        int width = 0;
        double zoom = 0.0;
        QFont font;
        bool showProjectInfo = true;
        int height = 0;
    };
    // Cards alike share their height: the height key with the name's line
    // count for the name, at one width, zoom, font and project setting.
    struct Shape {
        CardLayout::HeightKey key;  // without the name
        int nameLines = 0;
        int width = 0;
        double zoom = 0.0;
        bool showProjectInfo = true;
        bool operator==(const Shape&) const = default;
    };
    friend size_t qHash(const Shape& shape, size_t seed = 0) {
        const CardLayout::HeightKey& k = shape.key;
        return qHashMulti(seed, k.blockedText.value_or(QString()), k.blockedText.has_value(), k.hasNote,
                          k.hasProject, k.hasTag, k.repeating, k.hasDue, k.hasAge, shape.nameLines, shape.width,
                          shape.zoom, shape.showProjectInfo);
    }
    double m_zoom = 1.0;
    bool m_showProjectInfo = true;
    QPointer<TimeManager> m_timeManager;
    std::unique_ptr<TaskHelper> m_helper;
    mutable QHash<const WorkItem*, std::shared_ptr<CachedLayout>> m_layouts;
    mutable QHash<const WorkItem*, CachedHeight> m_heights;
    // The heights a list's layout takes again unchanged, for one zoom, font
    // and project setting: a small entry per card, so a layout of thousands
    // of cards reads little memory.
    struct KnownHeight {
        int width = 0;
        int height = 0;
    };
    mutable QHash<const WorkItem*, KnownHeight> m_knownHeights;
    mutable double m_knownZoom = 0.0;
    mutable bool m_knownShowProjectInfo = true;
    mutable QFont m_knownFont;
    bool m_heightChangesReported = false;
    mutable QFont m_layoutFont;
    mutable QHash<Shape, int> m_shapeHeights;
    mutable QFont m_shapeFont;  // the font of the shared heights
    mutable QHash<SymbolKey, QPixmap> m_symbols;
    mutable QHash<FrameKey, QPixmap> m_frames;
    CardAnimator* m_animator = nullptr;
    CardMotion* m_motion = nullptr;
    QPointer<BoardState> m_board;
    std::optional<QString> m_dragging;
    // Task focus mode as the cards show it: before and after the last change.
    struct FocusState {
        bool active = false;
        std::optional<QString> taskId;
    };
    FocusState m_focusNow, m_focusBefore;
    QDateTime m_focusChangedAt;
    quint64 m_focusFrames = 0;
    // Where each task's card was painted last, so a moving card is repainted.
    struct Painted {
        QPointer<QWidget> widget;
        QRect rect;
    };
    mutable QHash<QString, Painted> m_painted;
    mutable QList<QPointer<QWidget>> m_viewports;
    mutable QHash<ShadowKey, QPixmap> m_shadows;
    // Layers of turned, scaled or dimmed cards, bounded by their bytes.
    mutable QCache<LayerKey, QImage> m_layers{48 * 1024 * 1024};
    mutable qint64 m_cardImagesMade = 0;
    mutable QCache<TurnedKey, Turned> m_turned{32 * 1024 * 1024};
    // The keys each card's layers are cached under, so the layers of its
    // earlier layouts go as soon as it has a new one.
    mutable QHash<QString, QList<LayerKey>> m_layerKeysOf;
    mutable QHash<QString, QList<TurnedKey>> m_turnedKeysOf;
    bool m_turnsFromImages = true;
    QPersistentModelIndex m_hoveredIndex;
    std::optional<CardPart> m_hoveredPart;
};
