/*
 * Builds the three bars stacked above the lanes and keeps each in step with the board. State flows
 * one way round: a button changes the board or its filter manager, their change signals lead to
 * refresh(), and refresh() reads the state again and updates the bars, so no button touches a bar
 * itself. The search bar is shown and hidden at once, while the filter and focus bars are sprung
 * by a MotionValue that drives their maximum height between nothing and full. The widget as a
 * whole is visible only while at least one bar is, which is worked out after each refresh and
 * again when a closing bar has finished shrinking.
 */
#include "ui/board/BoardStatusBars.h"

#include "core/board/BoardState.h"
#include "core/board/FilterManager.h"
#include "core/board/SwimLaneManager.h"
#include "platform/IconMap.h"
#include "ui/board/BoardColors.h"
#include "ui/board/BoardLaneRow.h"
#include "ui/common/Motion.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Scales the point size to 85 %, so 10 pt becomes 8.5 pt. The base must be sized in points:
// pointSizeF() answers -1 for a font sized in pixels.
QFont caption(const QFont& base) {
    QFont f = base;
    f.setPointSizeF(base.pointSizeF() * 0.85);
    return f;
}

// The caller passes a separate accessible name because the visible words are short and repeat: two
// of the bars have a button that reads just "Clear".
QPushButton* plainButton(const QString& text, const QString& accessibleName, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setFont(caption(parent->font()));
    button->setAccessibleName(accessibleName);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A bar's background: a colour over the window, and an optional top line.
class TintedBar : public QFrame {
public:
    // The fill is a function rather than a colour, so that the palette is looked up at each paint
    // and the bar follows a palette change without being told.
    TintedBar(std::function<QColor()> fill, bool topLine, QWidget* parent)
        : QFrame(parent), m_fill(std::move(fill)), m_topLine(topLine) {}

protected:
    // The order matters: the fill covers the whole bar, the top line goes over it, and the frame
    // is drawn last.
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.fillRect(rect(), m_fill());
        // The line lies inside the bar, over its top two rows, so it adds nothing to the bar's
        // height.
        if (m_topLine)
            painter.fillRect(QRect(0, 0, width(), 2), palette().color(QPalette::Highlight));
        QFrame::paintEvent(event);
    }

private:
    std::function<QColor()> m_fill;
    bool m_topLine;
};

}  // namespace

// Creates all three bars first, then connects the signals, then calls refresh(). That order is
// needed, since refresh() uses the widgets of every bar and the pointers to them have no value
// until they are created here. The board is held by reference and must outlive this widget.
BoardStatusBars::BoardStatusBars(BoardState& board, QWidget* parent) : QWidget(parent), m_board(board) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Tag filter bar.
    m_filterBar = new TintedBar([this] { return BoardColors::withAlpha(palette().color(QPalette::Base), 0.1); },
                                false, this);
    m_filterBar->setAccessibleName(QStringLiteral("Tag filter"));
    auto* filterRow = new QHBoxLayout(m_filterBar);
    filterRow->setContentsMargins(12, 8, 12, 8);
    auto* filterTitle = new QLabel(QStringLiteral("Filtering by tags:"), m_filterBar);
    filterTitle->setFont(caption(font()));
    filterTitle->setForegroundRole(QPalette::PlaceholderText);
    filterRow->addWidget(filterTitle);
    // The chips sit in a scroll area so that a long row of them does not force the bar, and with
    // it the board, to grow wider. Both scroll bars are off to keep the bar thin.
    auto* chipsScroll = new QScrollArea(m_filterBar);
    chipsScroll->setFrameShape(QFrame::NoFrame);
    chipsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipsScroll->setWidgetResizable(true);
    chipsScroll->viewport()->setAutoFillBackground(false);
    m_chipsHost = new QWidget(chipsScroll);
    m_chipsLayout = new QHBoxLayout(m_chipsHost);
    m_chipsLayout->setContentsMargins(4, 0, 4, 0);
    m_chipsLayout->setSpacing(8);
    // This stretch keeps the chips packed to the left. It must remain the last item of the layout,
    // as rebuildChips() removes everything in front of it and inserts new chips before it.
    m_chipsLayout->addStretch(1);
    chipsScroll->setWidget(m_chipsHost);
    // The height is fixed from the font, 28 for a font 16 high, so the bar's height does not
    // depend on which chips it holds.
    chipsScroll->setFixedHeight(fontMetrics().height() + 12);
    filterRow->addWidget(chipsScroll, 1);
    m_filterClear = plainButton(QStringLiteral("Clear"), QStringLiteral("Clear all tag filters"), m_filterBar);
    connect(m_filterClear, &QPushButton::clicked, this, [this] { m_board.filterManager().clearTagFilters(); });
    filterRow->addWidget(m_filterClear);
    column->addWidget(m_filterBar);

    // Board search bar.
    m_searchBar = new TintedBar([this] { return BoardColors::withAlpha(palette().color(QPalette::Base), 0.1); },
                                false, this);
    m_searchBar->setAccessibleName(QStringLiteral("Board search"));
    auto* searchRow = new QHBoxLayout(m_searchBar);
    searchRow->setContentsMargins(12, 6, 12, 6);
    searchRow->setSpacing(8);
    auto* glass = new QLabel(m_searchBar);
    const int small = fontMetrics().height() - 2;
    glass->setPixmap(IconMap::shared().pixmap(QStringLiteral("magnifyingglass"), QSize(small, small),
                                              palette().color(QPalette::PlaceholderText), devicePixelRatioF()));
    searchRow->addWidget(glass);
    m_searchStatus = new QLabel(m_searchBar);
    m_searchStatus->setFont(caption(font()));
    m_searchStatus->setForegroundRole(QPalette::PlaceholderText);
    m_searchStatus->setTextFormat(Qt::PlainText);
    searchRow->addWidget(m_searchStatus);
    searchRow->addStretch(1);
    m_searchClear = plainButton(QStringLiteral("Clear"), QStringLiteral("Clear board search query"), m_searchBar);
    // Emptying the query does not hide the bar here; refresh() does that once the search tokens
    // are empty too.
    connect(m_searchClear, &QPushButton::clicked, this, [this] { m_board.setSearchQuery(QString()); });
    searchRow->addWidget(m_searchClear);
    m_searchHide = plainButton(QStringLiteral("Hide"), QStringLiteral("Hide board search overlay"), m_searchBar);
    // This changes the overlay's visibility and not the query. The bar itself depends on the
    // search tokens, so it can stay after the overlay has gone.
    connect(m_searchHide, &QPushButton::clicked, this, [this] { m_board.setIsBoardSearchVisible(false); });
    searchRow->addWidget(m_searchHide);
    column->addWidget(m_searchBar);

    // Focus-mode bar.
    m_focusBar = new TintedBar([this] { return BoardColors::withAlpha(palette().color(QPalette::Highlight), 0.1); },
                               true, this);
    m_focusBar->setAccessibleName(QStringLiteral("Focus mode"));
    auto* focusRow = new QHBoxLayout(m_focusBar);
    focusRow->setContentsMargins(12, 10, 12, 10);
    auto* eye = new QLabel(m_focusBar);
    const int medium = fontMetrics().height();
    eye->setPixmap(IconMap::shared().pixmap(QStringLiteral("eye.circle.fill"), QSize(medium, medium),
                                            palette().color(QPalette::Highlight), devicePixelRatioF()));
    focusRow->addWidget(eye);
    m_focusTitle = new QLabel(m_focusBar);
    QFont callout = font();
    callout.setWeight(QFont::Medium);
    m_focusTitle->setFont(callout);
    m_focusTitle->setTextFormat(Qt::PlainText);
    focusRow->addWidget(m_focusTitle);
    focusRow->addStretch(1);
    m_exitFocus = new QPushButton(QStringLiteral("Exit Focus Mode"), m_focusBar);
    m_exitFocus->setToolTip(QStringLiteral("Click to exit swimlane focus mode and show all swimlanes"));
    m_exitFocus->setAccessibleName(QStringLiteral("Exit Focus Mode"));
    m_exitFocus->setDefault(false);
    connect(m_exitFocus, &QPushButton::clicked, this, [this] { m_board.clearSwimLaneIsolation(); });
    focusRow->addWidget(m_exitFocus);
    column->addWidget(m_focusBar);

    FilterManager& filters = board.filterManager();
    // The loop works because these two signals have the same type, which a braced list of pointers
    // needs.
    for (auto signal : {&FilterManager::availableTagsChanged, &FilterManager::selectedTagIDsChanged})
        connect(&filters, signal, this, &BoardStatusBars::refresh);
    connect(&filters, &FilterManager::isFilterActiveChanged, this, &BoardStatusBars::refresh);
    connect(&filters, &FilterManager::excludeDoneTasksChanged, this, &BoardStatusBars::refresh);
    connect(&board, &BoardState::normalizedSearchTokensChanged, this, &BoardStatusBars::refresh);
    connect(&board, &BoardState::searchResultTaskIdsChanged, this, &BoardStatusBars::refresh);
    connect(&board, &BoardState::searchQueryChanged, this, &BoardStatusBars::refresh);
    connect(&board, &BoardState::isSwimLaneIsolationActiveChanged, this, &BoardStatusBars::refresh);
    connect(&board, &BoardState::isolatedSwimLaneIdChanged, this, &BoardStatusBars::refresh);
    // The focus title shows a lane's name, so it has to be read again when the lanes change.
    connect(&board.swimLaneManager(), &SwimLaneManager::swimLanesChanged, this, &BoardStatusBars::refresh);
    // The first call sets the starting state and also creates the two motions, so filterMotion()
    // and focusMotion() are not null once construction is over.
    refresh();
}

// One match gives "1 match", while 0 and 3 give "0 matches" and "3 matches". An empty query gets
// the other wording, as there is nothing to quote.
QString BoardStatusBars::searchStatusText(const QString& query, int matches) {
    if (query.isEmpty())
        return QStringLiteral("Board search active (%1 tasks visible)").arg(matches);
    // All three values go into a single arg() call, which replaces the markers in one pass. With
    // chained calls, a query containing "%2" would have that part replaced by the count.
    return QStringLiteral("\u201C%1\u201D \u2022 %2 match%3")
        .arg(query, QString::number(matches), matches == 1 ? QString() : QStringLiteral("es"));
}

// Follows the ids of the chips last built and looks each name up among the tags available now. An
// id that is no longer available adds no name, so the list can be shorter than the row of chips.
QStringList BoardStatusBars::chipNames() const {
    QStringList names;
    const auto& tags = m_board.filterManager().availableTags();
    for (const QString& id : m_chipIds)
        for (const auto& tag : tags)
            if (tag.tagID == id)
                names.append(tag.tagName);
    return names;
}

// The filter is toggled, so the tag should be one that is selected, as the tag of a chip is.
void BoardStatusBars::removeChip(const QString& tagID) {
    m_board.filterManager().toggleTagFilter(tagID);
}

// Chips follow the order of the available tags, not the order in which they were selected. The ids
// are gathered first and compared with those already shown, because refresh() runs for many
// changes that leave the selection alone, such as each edit of the search query.
void BoardStatusBars::rebuildChips() {
    QStringList ids;
    const FilterManager& filters = m_board.filterManager();
    for (const auto& tag : filters.availableTags())
        if (filters.selectedTagIDs().contains(tag.tagID))
            ids.append(tag.tagID);
    if (ids == m_chipIds)
        return;
    m_chipIds = ids;
    // Stops at one item, the trailing stretch. takeAt() hands over the layout item but the item
    // does not own its widget, so both have to be deleted.
    while (m_chipsLayout->count() > 1) {
        QLayoutItem* item = m_chipsLayout->takeAt(0);
        delete item->widget();
        delete item;
    }
    // Counts the chips inserted so far, which is also the position of the next one, so the stretch
    // is pushed along and stays last.
    int i = 0;
    for (const auto& tag : filters.availableTags()) {
        if (!filters.selectedTagIDs().contains(tag.tagID))
            continue;
        auto* chip = new TintedBar([this] { return palette().color(QPalette::Highlight); }, false, m_chipsHost);
        chip->setObjectName(QStringLiteral("tagChip-") + tag.tagID);
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(8, 2, 6, 2);
        row->setSpacing(4);
        auto* name = new QLabel(tag.tagName, chip);
        name->setTextFormat(Qt::PlainText);
        name->setFont(caption(font()));
        // The label gets its own palette because its text lies on the highlight colour, where the
        // ordinary window text colour might not stand out.
        QPalette white = name->palette();
        white.setColor(QPalette::WindowText, palette().color(QPalette::HighlightedText));
        name->setPalette(white);
        row->addWidget(name);
        auto* remove = new QToolButton(chip);
        remove->setAutoRaise(true);
        const int s = fontMetrics().height() - 4;
        remove->setIcon(IconMap::shared().icon(QStringLiteral("xmark.circle.fill"),
                                               BoardColors::withAlpha(palette().color(QPalette::HighlightedText), 0.8)));
        remove->setIconSize(QSize(s, s));
        remove->setAccessibleName(QStringLiteral("Remove tag filter"));
        // The id is copied for the lambda, which lives on after the loop variable it came from has
        // gone.
        const QString id = tag.tagID;
        connect(remove, &QToolButton::clicked, this, [this, id] { removeChip(id); });
        row->addWidget(remove);
        m_chipsLayout->insertWidget(i++, chip);
    }
}

// The motion is created on the first call and kept. Whether the filter is on is read now for the
// target, and again through the lambda when the motion ends, as it may have changed by then.
void BoardStatusBars::syncFilterBar() {
    // A filter turning on or off springs the filter bar open or shut (0.5 s,
    // no overshoot).
    if (!m_filterMotion)
        m_filterMotion = barMotion(m_filterBar, MotionCurve::spring(0.5, 1.0),
                                   [this] { return m_board.filterManager().isFilterActive(); });
    springBar(m_filterBar, m_filterMotion, m_board.filterManager().isFilterActive());
}

void BoardStatusBars::syncFocusBar() {
    // Focus mode opens and shuts its bar on the spring the lanes move on, so
    // the board moves as one.
    if (!m_focusMotion)
        m_focusMotion = barMotion(m_focusBar, BoardLaneRow::isolationCurve(),
                                  [this] { return m_board.isSwimLaneIsolationActive(); });
    springBar(m_focusBar, m_focusMotion, m_board.isSwimLaneIsolationActive());
}

// Returns a motion owned by this widget that starts at 0, shut. Each step turns the share into a
// height: with a full height of 40, a share of 0.25 allows 10 pixels.
MotionValue* BoardStatusBars::barMotion(QFrame* bar, const MotionCurve& curve, std::function<bool()> isOn) {
    auto* motion = new MotionValue(0.0, curve, this);
    connect(motion, &MotionValue::valueChanged, this, [this, bar](double share) {
        // Asked at each step, so the bar heads for the right height even if its content changes on
        // the way.
        const int full = bar->sizeHint().height();
        // Once fully open the limit is lifted, so the bar can still grow later, for instance with
        // a larger font. The lower bound keeps a share below 0 from giving a negative height.
        bar->setMaximumHeight(share >= 1.0 ? QWIDGETSIZE_MAX : std::max(0, int(std::lround(full * share))));
        // The board under the bars follows in this frame, not a layout
        // request later.
        layout()->activate();
        if (parentWidget() && parentWidget()->layout())
            parentWidget()->layout()->activate();
    });
    connect(motion, &MotionValue::finished, this, [this, bar, isOn = std::move(isOn)](double share) {
        // The condition is asked again because it may have turned on since the closing began;
        // hiding the bar then would lose one that should be open.
        if (share <= 0.0 && !isOn()) {
            bar->hide();
            // With this bar gone there may be nothing left to show, and no refresh() is due to
            // notice it.
            setVisible(m_filterBar->isVisibleTo(this) || m_searchBar->isVisibleTo(this) ||
                       m_focusBar->isVisibleTo(this));
        }
    });
    return motion;
}

// Handles both directions, and is called on every refresh() even when nothing changed for this
// bar.
void BoardStatusBars::springBar(QFrame* bar, MotionValue* motion, bool on) {
    // A bar turning on or off springs open or shut: it grows from nothing
    // and shrinks away, pushing the lanes rather than making them jump. Off
    // screen (the bars themselves may be hidden, having nothing to show) the
    // bar takes its state at once.
    const bool onScreen = parentWidget() ? parentWidget()->isVisible() : isVisible();
    if (!onScreen) {
        // The bar's own visibility is set here, while that of the whole widget is left to the end
        // of refresh().
        motion->jumpTo(on ? 1.0 : 0.0);
        bar->setVisible(on);
        return;
    }
    // A bar must be shown before it can be seen growing; a closing bar stays shown until its
    // motion has finished.
    if (on)
        bar->show();
    // Reached with the bar hidden only when it is to be off, so there is nothing to animate.
    if (!bar->isVisibleTo(this))
        return;
    // Shown in whole pixels of the bar's height.
    motion->setResolution(1.0 / std::max(1, bar->sizeHint().height()));
    // The resolution set above is one pixel's share: 0.025 for a bar 40 high.
    motion->animateTo(on ? 1.0 : 0.0);
}

// Reads everything from the board anew, whichever signal came, so it can be called at any time and
// in any order of signals.
void BoardStatusBars::refresh() {
    const FilterManager& filters = m_board.filterManager();
    syncFilterBar();
    // Chips are left alone once the filter is off, so the bar still shows its last ones while it
    // shrinks. Springing the bar before this step is fine, as its height does not depend on them.
    if (filters.isFilterActive())
        rebuildChips();

    // The tokens decide, not the raw query, so text that yields no tokens does not open the bar.
    const bool searching = !m_board.normalizedSearchTokens().isEmpty();
    m_searchBar->setVisible(searching);
    if (searching) {
        m_searchStatus->setText(
            searchStatusText(m_board.searchQuery(), int(m_board.searchResultTaskIds().size())));
        m_searchClear->setVisible(!m_board.searchQuery().isEmpty());
    }

    const bool focus = m_board.isSwimLaneIsolationActive();
    syncFocusBar();
    // The title is also left as it was when focus mode ends, so the lane's name stays readable
    // while the bar closes.
    if (focus) {
        // This general title remains if no lane id is set or no lane has that id.
        QString title = QStringLiteral("Focus Mode Active");
        if (const auto id = m_board.isolatedSwimLaneId())
            for (const SwimLane& lane : m_board.swimLanes())
                if (lane.id == *id)
                    title = QStringLiteral("Focus Mode: %1").arg(lane.name);
        m_focusTitle->setText(title);
    }
    // isVisibleTo() is used because isVisible() is false for every child of a hidden widget, and
    // this widget, once hidden, would never show again. A bar still shrinking counts as shown, so
    // the widget stays until that motion ends.
    setVisible(m_filterBar->isVisibleTo(this) || m_searchBar->isVisibleTo(this) || m_focusBar->isVisibleTo(this));
}
