/*
 * Puts together the filter panel and keeps its counts in step with the board. The filters live in
 * the filter manager and the tasks in the board; the panel reads both and redraws everything
 * through refresh(). Filter changes mostly redraw at once, while task and search changes go
 * through scheduleRefresh, which merges a burst into one redraw. Showing and hiding carry state
 * too: m_appearance numbers the showings so that late timers can be recognised, and
 * m_hiddenWithPage tells a page switch from a real closing. Closing goes through the filter
 * manager and the board rather than hiding the widget here.
 */
#include "ui/filters/FilterSideBar.h"

#include "core/board/BoardState.h"
#include "core/board/FilterManager.h"
#include "platform/Announcer.h"
#include "platform/IconMap.h"
#include "platform/StringTables.h"
#include "ui/common/SunkenDivider.h"
#include "ui/filters/FilterToggleRow.h"
#include "ui/filters/PriorityFilterView.h"
#include "ui/filters/SourceFilterView.h"
#include "ui/filters/TagFilterView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QHideEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {
// Takes a string-table key, not the text itself; what is spoken is the wording found under that
// key.
void speakKey(const char* key) {
    announceFilterChange(StringTables::shared().string(QString::fromLatin1(key), QStringLiteral("Brevant")));
}

}  // namespace

// The board and its filter manager are held by reference, so the board must outlive the panel.
FilterSideBar::FilterSideBar(BoardState& board, QWidget* parent)
    : QWidget(parent), m_board(board), m_filters(board.filterManager()) {
    setObjectName(QStringLiteral("filterSideBar"));
    setAccessibleName(QStringLiteral("Filter tasks by tags, priority & task source"));
    setAccessibleDescription(QStringLiteral("Select tags and priorities to filter and see only matching tasks on the board"));
    setFixedWidth(280);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header.
    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("filterSideBarHeader"));
    m_header->setAutoFillBackground(true);
    auto* headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(16, 12, 16, 12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = new QLabel(QStringLiteral("Filters"), m_header);
    QFont headline = m_title->font();
    headline.setWeight(QFont::DemiBold);
    headline.setPointSizeF(headline.pointSizeF() * 1.15);
    m_title->setFont(headline);
    titles->addWidget(m_title);
    m_active = new QLabel(m_header);
    m_active->setObjectName(QStringLiteral("activeFilterCountLabel"));
    QFont caption = m_active->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    m_active->setFont(caption);
    titles->addWidget(m_active);
    headerRow->addLayout(titles);
    headerRow->addStretch(1);
    m_close = new QToolButton(m_header);
    m_close->setObjectName(QStringLiteral("closeFilterSideBarButton"));
    m_close->setAutoRaise(true);
    m_close->setIconSize(QSize(18, 18));
    m_close->setFocusPolicy(Qt::StrongFocus);
    m_close->setAccessibleName(QStringLiteral("Close filter sidebar"));
    m_close->setToolTip(QStringLiteral("Close filter sidebar"));
    headerRow->addWidget(m_close);
    column->addWidget(m_header);
    connect(m_close, &QToolButton::clicked, this, &FilterSideBar::close);

    // Sections in a scrolling column.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("filterSectionsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* sections = new QWidget(scroll);
    auto* stack = new QVBoxLayout(sections);
    stack->setContentsMargins(16, 0, 16, 16);
    stack->setSpacing(20);
    // Qt's default tab order follows creation order, so making the sections in this sequence also
    // sets how Tab moves through them.
    m_tags = new TagFilterView(board, m_filters, sections);
    stack->addWidget(m_tags);
    stack->addWidget(sunkenDivider(sections));
    m_priorities = new PriorityFilterView(board, m_filters, sections);
    stack->addWidget(m_priorities);
    stack->addWidget(sunkenDivider(sections));
    m_sources = new SourceFilterView(board, m_filters, sections);
    stack->addWidget(m_sources);
    stack->addStretch(1);
    scroll->setWidget(sections);
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    // Footer, shown while any filter is on.
    m_footer = new QWidget(this);
    m_footer->setObjectName(QStringLiteral("filterSideBarFooter"));
    auto* footerColumn = new QVBoxLayout(m_footer);
    footerColumn->setContentsMargins(0, 0, 0, 12);
    footerColumn->setSpacing(8);
    footerColumn->addWidget(sunkenDivider(m_footer));
    auto* footerRow = new QHBoxLayout;
    footerRow->setContentsMargins(16, 0, 16, 0);
    m_clearAll = new QPushButton(QStringLiteral("Clear All Filters"), m_footer);
    m_clearAll->setObjectName(QStringLiteral("clearAllFiltersButton"));
    m_clearAll->setAccessibleName(QStringLiteral("Clear all active filters"));
    m_clearAll->setAutoDefault(false);
    footerRow->addWidget(m_clearAll);
    footerRow->addStretch(1);
    m_shown = new QLabel(m_footer);
    m_shown->setObjectName(QStringLiteral("tasksShownLabel"));
    m_shown->setFont(caption);
    footerRow->addWidget(m_shown);
    footerColumn->addLayout(footerRow);
    column->addWidget(m_footer);
    connect(m_clearAll, &QPushButton::clicked, this, &FilterSideBar::clearAllFilters);

    // Every change of the filters redraws an open panel at once; changes of
    // the board's tasks are gathered and redrawn once the event loop is free.
    // A closed panel counts nothing (the flagged filter's key would count
    // every card for it): it counts afresh when it opens.
    const auto refreshShown = [this] {
        if (isVisible()) refresh();
    };
    // The braced list needs a single pointer type, so only signals with the same parameters can
    // share this loop; others need a connect of their own.
    for (auto signal : {&FilterManager::availableTagsChanged, &FilterManager::selectedTagIDsChanged,
                        &FilterManager::selectedPrioritiesChanged, &FilterManager::selectedSourceIDsChanged})
        connect(&m_filters, signal, this, refreshShown);
    connect(&m_filters, &FilterManager::isFilterActiveChanged, this, refreshShown);
    connect(&m_filters, &FilterManager::isFlaggedFilterActiveChanged, this, refreshShown);
    connect(&m_filters, &FilterManager::excludeDoneTasksChanged, this, &FilterSideBar::scheduleRefresh);
    // Closed while its page was out of view: the next showing is an opening.
    connect(&board, &BoardState::tagSidebarVisibleChanged, this, [this](bool visible) {
        if (!visible) m_hiddenWithPage = false;
    });
    connect(&board, &BoardState::taskUpdated, this, &FilterSideBar::scheduleRefresh);
    connect(&board, &BoardState::taskPositionsChanged, this, &FilterSideBar::scheduleRefresh);
    connect(&board, &BoardState::searchResultTaskIdsChanged, this, &FilterSideBar::scheduleRefresh);
    connect(&board, &BoardState::normalizedSearchTokensChanged, this, &FilterSideBar::scheduleRefresh);

    // The panel sits on the board, where window shortcuts on plain keys fire
    // even over buttons; its buttons keep Space (rows keep their own keys).
    for (QAbstractButton* button : findChildren<QAbstractButton*>())
        if (!qobject_cast<FilterToggleRow*>(button)) button->installEventFilter(this);

    // The counts are taken each time the panel opens (showEvent).
    applyColors();
}

// Qt sends ShortcutOverride before it tries shortcuts; accepting it makes the key arrive as an
// ordinary press, so Space works the focused button. Shift+Space is kept as well, since Shift is
// not in the mask, while Space with Ctrl, Alt or Meta is left to the shortcuts.
bool FilterSideBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            event->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Counts chosen values, not kinds of filter: two tags, one priority, no source and the flagged
// filter make 4.
int FilterSideBar::activeFilterCount() const {
    return int(m_filters.selectedTagIDs().size() + m_filters.selectedPriorities().size() +
               m_filters.selectedSourceIDs().size()) +
           (m_filters.isFlaggedFilterActive() ? 1 : 0);
}

// A task must pass the filters and, during a search, also be among the results: if 6 of 10 tasks
// pass the filters and 4 of those were found, the answer is 4. Without search tokens the result
// set is ignored, as an empty one would otherwise bring the count to 0.
int FilterSideBar::filteredTaskCount() const {
    const bool searching = !m_board.normalizedSearchTokens().isEmpty();
    const bool excludeDone = FilterManager::excludeDoneTasks();
    int count = 0;
    for (const WorkItemPtr& task : m_board.tasks()) {
        if (!task || !m_filters.isTaskVisibleWithFilters(*task, excludeDone)) continue;
        if (searching && !m_board.searchResultTaskIds().contains(task->id())) continue;
        ++count;
    }
    return count;
}

void FilterSideBar::refresh() {
    // Reset first, so that a timer still waiting from scheduleRefresh finds nothing to do after a
    // direct refresh.
    m_refreshQueued = false;
    m_tags->refresh();
    m_priorities->refresh();
    m_sources->refresh();
    const bool active = m_filters.isFilterActive();
    m_active->setText(active ? QStringLiteral("%1 active").arg(activeFilterCount()) : QStringLiteral("0 active"));
    // Has to come before the footer is hidden: a hidden button loses its focus, and this test
    // would then miss it.
    if (!active && m_clearAll->hasFocus()) m_tags->searchField()->setFocus(Qt::OtherFocusReason);
    m_footer->setVisible(active);
    // Counting walks through all of the board's tasks, so it is skipped while the footer that
    // shows the number is hidden.
    if (active) m_shown->setText(QStringLiteral("%1 tasks shown").arg(filteredTaskCount()));
}

void FilterSideBar::scheduleRefresh() {
    // A closed panel counts nothing: it counts afresh when it opens.
    if (m_refreshQueued || !isVisible()) return;
    m_refreshQueued = true;
    // A zero timer runs once control is back in the event loop, so fifty task signals in a row
    // cause one redraw. Passing `this` as the context drops the call if the panel is destroyed
    // first.
    QTimer::singleShot(0, this, [this] {
        if (m_refreshQueued) refresh();
    });
}

void FilterSideBar::clearAllFilters() {
    m_filters.clearTagFilters();
    m_filters.clearPriorityFilters();
    m_filters.clearSourceFilters();
    m_filters.clearFlaggedFilter();
    // Redraws even if the calls above emitted nothing and cancels a queued redraw, so the counts,
    // the footer and the focus are settled before the announcement.
    refresh();
    speakKey("accessibility.filter.all.cleared");
}

// Hides QWidget::close, which is not virtual: a call through a QWidget pointer would reach Qt's
// version and skip the state changes made here.
void FilterSideBar::close() {
    // Focus goes back to the board before the panel hides.
    if (isAncestorOf(QApplication::focusWidget()) && parentWidget()) {
        // Climbs to the nearest ancestor that accepts focus and stops at the topmost widget if
        // none does.
        QWidget* board = parentWidget();
        while (board->parentWidget() && board->focusPolicy() == Qt::NoFocus) board = board->parentWidget();
        board->setFocus(Qt::OtherFocusReason);
    }
    // The toggle comes first, and the board is then given the manager's resulting value, so the
    // two agree on whether the panel is open.
    m_filters.toggleTagSidebar();
    m_board.setTagSidebarVisible(m_filters.isTagSidebarVisible());
    speakKey("accessibility.filter.sidebar.closed");
}

void FilterSideBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window restored from being minimised is not the panel opening.
    if (event->spontaneous()) return;
    // Reads and resets the flag in one step, so one page switch excuses one showing; the next
    // counts as an opening unless hideEvent sets the flag again.
    if (std::exchange(m_hiddenWithPage, false)) {
        // Back with its page: the search, the focus and the announcement stay as they were.
        refresh();
        return;
    }
    // The panel starts afresh each time it opens: no search text is kept.
    m_tags->resetSearch();
    refresh();
    // The timer remembers the number of its own showing. If that is 5, hiding makes it 6 and
    // reopening 7; the first timer then sees 5 against 7 and quits, and only the later one takes
    // focus and speaks.
    const int appearance = ++m_appearance;
    QTimer::singleShot(appearanceDelayMs(), this, [this, appearance] {
        // A panel hidden again before the delay ran does not take focus.
        if (appearance != m_appearance || !isVisible()) return;
        m_tags->searchField()->setFocus(Qt::OtherFocusReason);
        speakKey("accessibility.filter.sidebar.opened");
        emit appeared();
    });
}

void FilterSideBar::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous()) return;
    // Makes any opening timer still waiting out of date, even if the panel is visible again by the
    // time it runs.
    ++m_appearance;
    // Closing hides the panel or the slot it sits in; anything higher up is
    // the page going out of view.
    const QWidget* slot = parentWidget();
    // isHidden() tells whether a widget was itself hidden, whereas isVisible() is also false when
    // an ancestor is. If neither the panel nor its parent was hidden, the cause lies higher up and
    // the search text is kept on return. A parent that is a window counts as a closing.
    m_hiddenWithPage = !isHidden() && slot && !slot->isHidden() && !slot->isWindow();
}

void FilterSideBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange && m_close) applyColors();
    QWidget::changeEvent(event);
}

// Each palette starts from the panel's current one, so running this again after a theme change
// does not build on earlier adjustments.
void FilterSideBar::applyColors() {
    const QPalette pal = palette();
    QPalette headerPalette = pal;
    QColor band = pal.color(QPalette::Base);
    // Half transparent, so the header mixes the Base colour with the panel's own background behind
    // it.
    band.setAlphaF(0.5);
    headerPalette.setColor(QPalette::Window, band);
    m_header->setPalette(headerPalette);
    QPalette accentPalette = pal;
    accentPalette.setColor(QPalette::WindowText, pal.color(QPalette::Highlight));
    m_active->setPalette(accentPalette);
    accentPalette.setColor(QPalette::ButtonText, pal.color(QPalette::Highlight));
    m_clearAll->setPalette(accentPalette);
    QPalette secondaryPalette = pal;
    secondaryPalette.setColor(QPalette::WindowText, FilterToggleRow::secondaryColor(pal));
    m_shown->setPalette(secondaryPalette);
    // The icon is made in a given colour, so it has to be created anew here instead of following
    // the palette.
    m_close->setIcon(IconMap::shared().icon(QStringLiteral("xmark.circle.fill"), FilterToggleRow::secondaryColor(pal)));
}
