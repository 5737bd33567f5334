/*
 * Shows the matrix's header: a guidance text, the filter button, a button that clears priorities,
 * and one counter per priority, with a popover for choosing the filter. The filter lives in the
 * header alone; the popover only sends requests and gets its rows redrawn. Each request ends in
 * setFilter(), which stores the new set, refreshes everything and then emits filterChanged. Counts
 * come from the board and are refreshed when the priority manager reports a regrouping.
 */
#include "ui/matrix/PrioritizeHeaderView.h"

#include "core/board/BoardState.h"
#include "core/board/PriorityManager.h"
#include "platform/Announcer.h"
#include "platform/IconMap.h"
#include "ui/card/CardStyle.h"
#include "ui/common/AccessiblePopups.h"
#include "ui/common/ClickingButtonAccessible.h"
#include "ui/common/MatrixPriorityStyle.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// ---- popover

PriorityFilterPopover::PriorityFilterPopover(QWidget* parent) : QFrame(parent, Qt::Popup) {
    setObjectName(QStringLiteral("priorityFilterPopover"));
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(250);
    setAccessibleName(QStringLiteral("Filter by Priority"));
    AccessiblePopups::include(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    auto* titleRow = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Filter by Priority"), this);
    QFont bold = title->font();
    bold.setWeight(QFont::DemiBold);
    title->setFont(bold);
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    m_close = new QToolButton(this);
    m_close->setAutoRaise(true);
    m_close->setIcon(IconMap::shared().icon(QStringLiteral("xmark.circle"), CardStyle::secondary(palette())));
    m_close->setAccessibleName(QStringLiteral("Close filter popover"));
    m_close->setAccessibleDescription(QStringLiteral("Closes the priority filter and returns focus to the filter button"));
    // Hiding is enough: hideEvent() emits closed(), and the header then moves the focus back to
    // the filter button.
    connect(m_close, &QToolButton::clicked, this, &QWidget::hide);
    titleRow->addWidget(m_close);
    layout->addLayout(titleRow);
    for (EisenhowerPriority priority : MatrixPriorityStyle::allPriorities()) {
        auto* row = new QPushButton(this);
        // A screen reader's toggle switches the filter as a click does.
        useClickingAccessible(row);
        row->setFlat(true);
        row->setCheckable(true);
        row->setObjectName(QStringLiteral("filterRow-") + caseName(priority));
        row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 2px 4px; }"));
        row->setAccessibleDescription(
            QStringLiteral("Toggles filter for %1 priority tasks").arg(MatrixPriorityStyle::title(priority)));
        // clicked comes from an activation, not from setChecked(), so refreshPopover() can set the
        // check marks without sending a request back. The mark the click itself flips is then set
        // again from the header's filter.
        connect(row, &QPushButton::clicked, this, [this, priority] { emit toggled(priority); });
        m_rows.insert(priority, row);
        layout->addWidget(row);
    }
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    auto* commands = new QHBoxLayout;
    m_clearAll = new QPushButton(QStringLiteral("Clear All"), this);
    m_clearAll->setAccessibleDescription(QStringLiteral("Removes all priority filters and shows all tasks"));
    m_clearAll->setStyleSheet(QStringLiteral("color: %1;").arg(MatrixPriorityStyle::cssColor(CardStyle::red())));
    m_selectAll = new QPushButton(QStringLiteral("Select All"), this);
    m_selectAll->setAccessibleDescription(QStringLiteral("Applies all priority filters"));
    // Both commands are passed on as signals, since the popover does not know the filter.
    connect(m_clearAll, &QPushButton::clicked, this, &PriorityFilterPopover::clearAllRequested);
    connect(m_selectAll, &QPushButton::clicked, this, &PriorityFilterPopover::selectAllRequested);
    commands->addWidget(m_clearAll);
    commands->addStretch(1);
    commands->addWidget(m_selectAll);
    layout->addLayout(commands);
}

void PriorityFilterPopover::keyPressEvent(QKeyEvent* event) {
    // Handled here and accepted, so the key does not travel on to a parent.
    if (event->key() == Qt::Key_Escape) {
        hide();
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

void PriorityFilterPopover::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    // Emitted from the hide event so that the close button, Escape and a click outside the popup
    // all lead to the same signal.
    emit closed();
}

// ---- header

PrioritizeHeaderView::PrioritizeHeaderView(BoardState& board, QWidget* parent) : QWidget(parent), m_board(board) {
    setObjectName(QStringLiteral("prioritizeHeader"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 0);
    layout->setSpacing(12);

    auto* top = new QHBoxLayout;
    m_guidance = new QLabel(
        QStringLiteral("Organize tasks by urgency and importance to improve focus and productivity"), this);
    m_guidance->setWordWrap(true);
    top->addWidget(m_guidance, 1);
    top->addSpacing(12);
    m_filterButton = new QPushButton(this);
    m_filterButton->setObjectName(QStringLiteral("priorityFilterButton"));
    // No fixed accessible name: the screen reader speaks the text, count included.
    connect(m_filterButton, &QPushButton::clicked, this, [this] { setPopoverShown(!isPopoverShown()); });
    top->addWidget(m_filterButton);
    m_clearAll = new QPushButton(QStringLiteral("Clear All"), this);
    m_clearAll->setObjectName(QStringLiteral("clearAllPriorities"));
    m_clearAll->setAccessibleDescription(QStringLiteral("Removes the priority of every task"));
    connect(m_clearAll, &QPushButton::clicked, this, &PrioritizeHeaderView::clearAllPriorities);
    top->addSpacing(4);
    top->addWidget(m_clearAll);
    layout->addLayout(top);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(20);
    for (EisenhowerPriority priority : MatrixPriorityStyle::allPriorities()) {
        StatItem item;
        item.frame = new QWidget(this);
        // The name doubles as the style sheet selector in refresh(), so it has to be unique among
        // the counters.
        item.frame->setObjectName(QStringLiteral("stat-") + caseName(priority));
        // Lets the plain widget draw the background that refresh() gives it through a style sheet.
        item.frame->setAttribute(Qt::WA_StyledBackground);
        auto* h = new QHBoxLayout(item.frame);
        h->setContentsMargins(10, 6, 10, 6);
        h->setSpacing(6);
        item.symbol = new QLabel(item.frame);
        h->addWidget(item.symbol);
        auto* v = new QVBoxLayout;
        v->setSpacing(0);
        item.count = new QLabel(item.frame);
        QFont countFont = item.count->font();
        countFont.setWeight(QFont::DemiBold);
        countFont.setPointSizeF(countFont.pointSizeF() * 1.1);
        item.count->setFont(countFont);
        item.title = new QLabel(MatrixPriorityStyle::title(priority), item.frame);
        QFont small = item.title->font();
        small.setPointSizeF(small.pointSizeF() * 0.8);
        item.title->setFont(small);
        v->addWidget(item.count);
        v->addWidget(item.title);
        h->addLayout(v);
        bar->addWidget(item.frame);
        // The stored item holds pointers only; the widgets belong to the frame and the header.
        m_stats.insert(priority, item);
    }
    bar->addStretch(1);
    layout->addLayout(bar);

    m_popover = new PriorityFilterPopover(this);
    // The filter is switched before the announcement is put together, so m_filter already tells
    // the outcome: a priority that was off is in the set by now and is spoken as "Added".
    connect(m_popover, &PriorityFilterPopover::toggled, this, [this](EisenhowerPriority priority) {
        togglePriorityFilter(priority);
        Announcer::shared().announce(QStringLiteral("%1 %2 filter.")
                  .arg(m_filter.contains(priority) ? QStringLiteral("Added") : QStringLiteral("Removed"),
                       MatrixPriorityStyle::title(priority)));
    });
    connect(m_popover, &PriorityFilterPopover::clearAllRequested, this, [this] {
        // When the filter is already empty setFilter() does nothing, yet the announcement still
        // answers the press.
        setFilter({});
        Announcer::shared().announce(QStringLiteral("All filters cleared. Showing all tasks."));
    });
    connect(m_popover, &PriorityFilterPopover::selectAllRequested, this, [this] {
        QSet<EisenhowerPriority> all;
        for (EisenhowerPriority priority : MatrixPriorityStyle::allPriorities())
            all.insert(priority);
        setFilter(all);
        Announcer::shared().announce(QStringLiteral("All filters selected. Showing tasks from all priorities."));
    });
    connect(m_popover, &PriorityFilterPopover::closed, this, [this] { m_filterButton->setFocus(); });

    connect(&board.priorityManager(), &PriorityManager::tasksByPriorityChanged, this, &PrioritizeHeaderView::refresh);
    // Has to come last: it fills the counters made above and ends by updating the popover's rows,
    // so m_stats and m_popover must exist.
    refresh();
}

void PrioritizeHeaderView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Colours are baked into pixmaps and style sheets, which do not follow a new palette by
    // themselves.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        refresh();
}

bool PrioritizeHeaderView::isPopoverShown() const { return m_popover->isVisible(); }

void PrioritizeHeaderView::setPopoverShown(bool shown) {
    if (shown == isPopoverShown())
        return;
    if (!shown) {
        // The popover may close before the focus ever reached it; without this the waiting
        // announcement could be spoken at a later opening.
        disconnect(m_openingSpoken);
        m_popover->hide();
        return;
    }
    // Rows first, then size, then position: the counts change the row texts, and the position is
    // worked out from the popover's width.
    refreshPopover();
    m_popover->adjustSize();
    // Lines up the right edges, 4 below the button. With a button 90 wide and the popover 250
    // wide, x is -160 from the button's left edge.
    const QPoint below = m_filterButton->mapToGlobal(QPoint(m_filterButton->width() - m_popover->width(),
                                                            m_filterButton->height() + 4));
    m_popover->move(below);
    m_popover->show();
    if (QPushButton* first = m_popover->row(EisenhowerPriority::doNow))
        first->setFocus();
    const QString opened = QStringLiteral("Priority filter opened. %1 of %2 filters selected.")
                               .arg(QString::number(m_filter.size()),
                                    QString::number(MatrixPriorityStyle::allPriorities().size()));
    // Spoken where the focus lands: under X the popover has the focus only
    // once its window is active, and a text told to the button that the
    // focus is leaving is never read.
    disconnect(m_openingSpoken);
    // Covers the case where setFocus() took effect at once, in which no further focus change would
    // come to trigger the text.
    if (m_popover->isAncestorOf(QApplication::focusWidget())) {
        Announcer::shared().announce(opened);
        return;
    }
    // Waits for the first focus change that lands inside the popover and then disconnects itself,
    // so the text is spoken once per opening. The text is captured now, with the count as it was
    // on opening.
    m_openingSpoken = connect(qApp, &QApplication::focusChanged, this, [this, opened](QWidget*, QWidget* now) {
        if (!m_popover->isAncestorOf(now)) return;
        disconnect(m_openingSpoken);
        Announcer::shared().announce(opened);
    });
}

void PrioritizeHeaderView::setFilter(const QSet<EisenhowerPriority>& filter) {
    // An unchanged filter causes neither a refresh nor a signal.
    if (filter == m_filter)
        return;
    // Stored and shown before the signal goes out, so a listener that looks back at the header
    // finds the new state.
    m_filter = filter;
    refresh();
    emit filterChanged(m_filter);
}

void PrioritizeHeaderView::togglePriorityFilter(EisenhowerPriority priority) {
    // Works on a copy: changing m_filter directly would make setFilter() see no difference and
    // skip both the refresh and the signal.
    QSet<EisenhowerPriority> next = m_filter;
    if (next.contains(priority))
        next.remove(priority);
    else
        next.insert(priority);
    setFilter(next);
}

// Decides whether the button that clears priorities is shown. It looks through the groups of
// quadrants() and stops at the first one that holds a task.
bool PrioritizeHeaderView::hasAnyPrioritizedTasks() const {
    const PriorityManager::Groups& groups = m_board.priorityManager().tasksByPriority();
    for (EisenhowerPriority priority : MatrixPriorityStyle::quadrants())
        if (!groups.value(priority).isEmpty())
            return true;
    return false;
}

void PrioritizeHeaderView::clearAllPriorities() {
    // Taken once, before any change: each removal regroups the board.
    QList<WorkItemPtr> all;
    // A copy rather than the reference used above, so the lists collected from it do not shift
    // while priorities are removed.
    const PriorityManager::Groups groups = m_board.priorityManager().tasksByPriority();
    for (EisenhowerPriority priority : MatrixPriorityStyle::allPriorities())
        all.append(groups.value(priority));
    // Tasks explicitly marked unsorted are skipped. One without a stored priority falls back to
    // doNow in this test, which differs from unsorted, so the board is asked to remove its
    // priority too.
    for (const WorkItemPtr& task : all)
        if (task && task->eisenhowerPriority().value_or(EisenhowerPriority::doNow) != EisenhowerPriority::unsorted)
            m_board.removeEisenhowerPriority(task->id());
}

QString PrioritizeHeaderView::filterButtonAccessibilityLabel(EisenhowerPriority priority) const {
    // The count is the board's for this priority and does not depend on which filters are on.
    const int n = m_board.getTaskCount(priority);
    return QStringLiteral("%1 filter for %2. %3.")
        .arg(m_filter.contains(priority) ? QStringLiteral("Selected") : QStringLiteral("Unselected"),
             MatrixPriorityStyle::title(priority), MatrixPriorityStyle::countedTasks(n));
}

// Reads the number back from the label, so it is the count as of the last refresh. The result is
// -1 when the priority has no counter or its counter is hidden, which keeps that apart from a
// shown 0.
int PrioritizeHeaderView::statisticsCount(EisenhowerPriority priority) const {
    const StatItem item = m_stats.value(priority);
    // isVisibleTo() asks whether the counter would show along with the header, so the answer holds
    // even while the header itself is not on screen.
    if (!item.frame || !item.frame->isVisibleTo(this))
        return -1;
    return item.count->text().toInt();
}

// Rebuilds each text, colour and pixmap that depends on the palette, the filter or the board. It
// runs on construction, after a palette or style change, after a regrouping and after a filter
// change, and it keeps no state of its own, so calling it again does no harm.
void PrioritizeHeaderView::refresh() {
    const QPalette& pal = palette();
    const QColor secondary = CardStyle::secondary(pal);
    m_guidance->setStyleSheet(QStringLiteral("color: %1;").arg(MatrixPriorityStyle::cssColor(secondary)));
    const qreal dpr = devicePixelRatioF();
    m_filterButton->setIcon(IconMap::shared().icon(QStringLiteral("line.3.horizontal.decrease.circle"),
                                                   pal.color(QPalette::ButtonText)));
    // With two priorities chosen the button reads "Filter (2)"; without a filter the number is
    // dropped.
    m_filterButton->setText(m_filter.isEmpty() ? QStringLiteral("Filter")
                                               : QStringLiteral("Filter (%1)").arg(m_filter.size()));
    m_clearAll->setIcon(IconMap::shared().icon(QStringLiteral("arrow.uturn.backward"), CardStyle::red()));
    m_clearAll->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(MatrixPriorityStyle::cssColor(CardStyle::red())));
    m_clearAll->setVisible(hasAnyPrioritizedTasks());

    for (EisenhowerPriority priority : MatrixPriorityStyle::allPriorities()) {
        const StatItem& item = m_stats[priority];
        const bool unsorted = priority == EisenhowerPriority::unsorted;
        // The unsorted counter is drawn in the secondary text colour instead of a priority colour,
        // and gets its own symbol below.
        const QColor ink = unsorted ? secondary : MatrixPriorityStyle::color(priority, pal);
        const int count = m_board.getTaskCount(priority);
        item.count->setText(QString::number(count));
        item.title->setStyleSheet(QStringLiteral("color: %1;").arg(MatrixPriorityStyle::cssColor(secondary)));
        item.symbol->setPixmap(IconMap::shared().pixmap(unsorted ? QStringLiteral("tray.2")
                                                                 : MatrixPriorityStyle::symbol(priority),
                                                        QSize(16, 16), ink, dpr));
        // The unsorted background is 8% of the text colour, the others 10% of their own ink.
        const QColor fill = unsorted ? CardStyle::withAlpha(pal.color(QPalette::Text), 0.08) : CardStyle::withAlpha(ink, 0.1);
        // Selecting by object name keeps the background and the rounding on the frame; bare
        // properties would be inherited by the labels inside it.
        item.frame->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 8px; }")
                                      .arg(item.frame->objectName(), MatrixPriorityStyle::cssColor(fill)));
        // Only the unsorted counter disappears at zero; the others stay and show 0, so the bar
        // keeps its order.
        if (unsorted)
            item.frame->setVisible(count > 0);
    }
    refreshPopover();
}

// Brings the popover's rows in line with m_filter and the board's counts, also while it is hidden.
// The header does this because the popover holds neither.
void PrioritizeHeaderView::refreshPopover() {
    const QPalette& pal = palette();
    const QColor secondary = CardStyle::secondary(pal);
    for (EisenhowerPriority priority : MatrixPriorityStyle::allPriorities()) {
        // Used without a null check: the popover's constructor makes a row for each entry of the
        // same allPriorities() list.
        QPushButton* row = m_popover->row(priority);
        const bool on = m_filter.contains(priority);
        const QColor ink = MatrixPriorityStyle::color(priority, pal);
        row->setChecked(on);
        // The check box and the priority's symbol side by side.
        const qreal dpr = devicePixelRatioF();
        // The canvas holds two 16-wide symbols with a gap of 8. At a pixel ratio of 2 it has 80 by
        // 32 device pixels, while the drawing below still uses 40 by 16 coordinates.
        QPixmap both(QSize(40, 16) * dpr);
        both.setDevicePixelRatio(dpr);
        both.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixmap is turned into an icon; a pixmap
            // should not be copied while it is being painted on.
            QPainter painter(&both);
            painter.drawPixmap(QRect(0, 0, 16, 16),
                               IconMap::shared().pixmap(on ? QStringLiteral("checkmark.square") : QStringLiteral("square"),
                                                        QSize(16, 16), on ? ink : secondary, dpr));
            painter.drawPixmap(QRect(24, 0, 16, 16),
                               IconMap::shared().pixmap(MatrixPriorityStyle::symbol(priority), QSize(16, 16), ink, dpr));
        }
        // The button's default icon size is meant for a single symbol and would scale the pair
        // down.
        row->setIconSize(QSize(40, 16));
        row->setIcon(QIcon(both));
        row->setText(QStringLiteral("%1  (%2)").arg(MatrixPriorityStyle::title(priority),
                                                  QString::number(m_board.getTaskCount(priority))));
        // The row's text gives only title and count, so the spoken name adds whether the filter is
        // selected.
        row->setAccessibleName(filterButtonAccessibilityLabel(priority));
    }
    m_popover->selectAllButton()->setStyleSheet(QStringLiteral("color: %1;").arg(MatrixPriorityStyle::cssColor(pal.color(QPalette::Highlight))));
}
