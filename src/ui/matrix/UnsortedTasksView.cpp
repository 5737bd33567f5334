/*
 * Builds and runs the panel that lists tasks without a priority, narrows them by a name search and
 * takes a dropped task's priority away. The list flows from the m_tasks callback through the name
 * filter into m_model, whose rows the card list shows. Text edits, sync() and model changes end in
 * refresh(), which derives the count, the visible page, the colours and the spoken texts anew, so
 * the model has to be synced before it. A drop goes the other way: its id is read, checked against
 * the board and handed to the screen's callback, while the list itself is left untouched.
 */
#include "ui/matrix/UnsortedTasksView.h"

#include "core/board/BoardState.h"
#include "platform/Announcer.h"
#include "platform/IconMap.h"
#include "platform/Scheduler.h"
#include "ui/card/CardStyle.h"
#include "ui/common/MatrixPriorityStyle.h"
#include "ui/matrix/MatrixCardList.h"
#include "ui/matrix/MatrixTaskModel.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

using MatrixPriorityStyle::badgeInk;


// Builds a centred placeholder page that belongs to `parent`. The symbol label comes back through
// `symbol` without a picture, because refresh() draws it in the current palette's colour. The
// stretches above and below keep the content in the vertical middle.
QWidget* emptyState(QWidget* parent, QLabel** symbol, const QString& title, const QString& subtitle,
                    const QString& caption, int minimumHeight) {
    auto* w = new QWidget(parent);
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(20, 30, 20, 30);
    layout->setSpacing(4);
    layout->addStretch(1);
    *symbol = new QLabel(w);
    (*symbol)->setAlignment(Qt::AlignCenter);
    layout->addWidget(*symbol);
    layout->addSpacing(8);
    auto* head = new QLabel(title, w);
    head->setAlignment(Qt::AlignCenter);
    QFont bold = head->font();
    bold.setWeight(QFont::DemiBold);
    head->setFont(bold);
    layout->addWidget(head);
    auto* sub = new QLabel(subtitle, w);
    sub->setAlignment(Qt::AlignCenter);
    sub->setWordWrap(true);
    // refresh() colours this label and the caption by object name, so a renamed label would lose
    // its colour.
    sub->setObjectName(QStringLiteral("secondaryText"));
    layout->addWidget(sub);
    // An empty caption adds neither label nor gap; the page for a search without matches relies on
    // this.
    if (!caption.isEmpty()) {
        auto* cap = new QLabel(caption, w);
        cap->setAlignment(Qt::AlignCenter);
        cap->setWordWrap(true);
        QFont small = cap->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        cap->setFont(small);
        cap->setObjectName(QStringLiteral("tertiaryText"));
        layout->addSpacing(8);
        layout->addWidget(cap);
    }
    layout->addStretch(1);
    w->setMinimumHeight(minimumHeight);
    return w;
}

}  // namespace

// `board` is kept by reference and has to outlive the panel. `onTaskDropped` has to hold a
// function, since applyDrop() calls it unchecked.
UnsortedTasksView::UnsortedTasksView(BoardState& board, Source tasks, QuadrantView::DropCallback onTaskDropped,
                                     QWidget* parent)
    : MatrixDropTarget(parent), m_board(board), m_tasks(std::move(tasks)), m_onTaskDropped(std::move(onTaskDropped)) {
    setObjectName(QStringLiteral("unsortedTasks"));
    // The filter reads m_search, which is made further down; matchesSearch() treats the null
    // pointer as an empty search, so the model may ask for its tasks before then.
    m_model = new MatrixTaskModel(
        board,
        [this] {
            // Null entries are skipped first, as matchesSearch() takes a reference. The source's
            // order is kept.
            QList<WorkItemPtr> shown;
            for (const WorkItemPtr& task : m_tasks())
                if (task && matchesSearch(*task))
                    shown.append(task);
            return shown;
        },
        this);

    auto* layout = new QVBoxLayout(this);
    // The one-pixel margin leaves a rim around the children, where the outline from paintEvent()
    // can show.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);

    m_header = new QWidget(this);
    // The style sheet in refresh() selects this name, which keeps the header's background off the
    // labels inside it.
    m_header->setObjectName(QStringLiteral("unsortedHeader"));
    m_header->setAttribute(Qt::WA_StyledBackground);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(12, 10, 12, 10);
    header->setSpacing(8);
    m_symbol = new QLabel(m_header);
    header->addWidget(m_symbol);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(QStringLiteral("Unsorted Tasks"), m_header);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.1);
    title->setFont(titleFont);
    m_subtitle = new QLabel(QStringLiteral("Drag tasks to priority quadrants"), m_header);
    QFont small = m_subtitle->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_subtitle->setFont(small);
    texts->addWidget(title);
    texts->addWidget(m_subtitle);
    header->addLayout(texts);
    header->addStretch(1);
    m_badge = new QLabel(m_header);
    m_badge->setAlignment(Qt::AlignCenter);
    // The height of 20 is twice the 10px corner radius set in refresh(), which gives the badge
    // round ends, and a single digit still gets a width of 26.
    m_badge->setMinimumSize(26, 20);
    m_badge->setFont(small);
    header->addWidget(m_badge);
    layout->addWidget(m_header);

    auto* barHolder = new QWidget(this);
    auto* holder = new QVBoxLayout(barHolder);
    holder->setContentsMargins(12, 8, 12, 8);
    m_searchBar = new QWidget(barHolder);
    m_searchBar->setObjectName(QStringLiteral("searchBar"));
    m_searchBar->setAttribute(Qt::WA_StyledBackground);
    auto* bar = new QHBoxLayout(m_searchBar);
    bar->setContentsMargins(12, 6, 12, 6);
    m_searchIcon = new QLabel(m_searchBar);
    bar->addWidget(m_searchIcon);
    m_search = new QLineEdit(m_searchBar);
    m_search->setFrame(false);
    m_search->setPlaceholderText(QStringLiteral("Search tasks..."));
    m_search->setAccessibleName(QStringLiteral("Search tasks"));
    bar->addWidget(m_search, 1);
    m_clear = new QToolButton(m_searchBar);
    m_clear->setAutoRaise(true);
    m_clear->setAccessibleName(QStringLiteral("Clear search"));
    m_clear->setAccessibleDescription(QStringLiteral("Clears the search text and shows all unsorted tasks"));
    m_clear->setToolTip(QStringLiteral("Clear search"));
    bar->addWidget(m_clear);
    holder->addWidget(m_searchBar);
    layout->addWidget(barHolder);
    // The holder carries the margins around the bar, so it is the widget to hide: hiding the bar
    // alone would leave an empty strip. refresh() and isSearchBarShown() find it through this
    // property.
    m_searchBar->setProperty("holder", QVariant::fromValue<QObject*>(barHolder));

    m_stack = new QStackedWidget(this);
    m_list = new MatrixCardList(board, *m_model, m_stack);
    m_list->setAccessibleName(QStringLiteral("Unsorted tasks"));
    m_stack->addWidget(m_list);
    m_empty = emptyState(m_stack, &m_emptySymbol, QStringLiteral("No unsorted tasks"),
                         QStringLiteral("All tasks have been prioritized!"),
                         QStringLiteral("Tasks will appear here when they need to be sorted into the priority matrix."),
                         200);
    m_stack->addWidget(m_empty);
    m_noResults = emptyState(m_stack, &m_noResultsSymbol, QStringLiteral("No tasks found"),
                             QStringLiteral("Try adjusting your search terms"), {}, 150);
    m_stack->addWidget(m_noResults);
    layout->addWidget(m_stack, 1);

    // The colour is given as a function of the palette, not as a fixed value, so it can be worked
    // out again for another palette.
    setDropOverlay(QStringLiteral("arrow.uturn.backward"), QStringLiteral("Drop to remove priority"),
                   [](const QPalette& palette) { return palette.color(QPalette::Highlight); });

    // Connected once the widgets exist, because the slots lead to refresh(), which uses nearly all
    // of them without null checks.
    connect(m_search, &QLineEdit::textChanged, this, &UnsortedTasksView::searchEdited);
    connect(m_clear, &QToolButton::clicked, this, &UnsortedTasksView::clearSearch);
    connect(m_model, &MatrixTaskModel::tasksChanged, this, &UnsortedTasksView::refresh);
    refresh();
}

QString UnsortedTasksView::searchText() const { return m_search->text(); }
// Goes through the line edit, so a changed text runs searchEdited() just as typing does, with its
// delayed announcement.
void UnsortedTasksView::setSearchText(const QString& text) { m_search->setText(text); }

// Case is ignored and the text is not trimmed: "rep" finds "Weekly Report", while "rep " with a
// trailing space does not.
bool UnsortedTasksView::matchesSearch(const WorkItem& task) const {
    const QString query = m_search ? m_search->text() : QString();
    return query.isEmpty() || task.name().contains(query, Qt::CaseInsensitive);
}

// Counts the source's list before the search is applied, and calls the source anew each time.
int UnsortedTasksView::totalCount() const { return int(m_tasks().size()); }

// isVisibleTo() asks whether the holder would show if the panel did, so the answer holds even
// while the panel itself is hidden. The cast relies on the constructor having stored a QWidget.
bool UnsortedTasksView::isSearchBarShown() const {
    return m_searchBar->property("holder").value<QObject*>() &&
           static_cast<QWidget*>(m_searchBar->property("holder").value<QObject*>())->isVisibleTo(this);
}

// Refreshes even when the rows stay the same: with a search active, a new task that does not match
// changes the total but not the list.
void UnsortedTasksView::sync() {
    m_model->sync();
    refresh();
}

void UnsortedTasksView::refresh() {
    const QPalette& pal = palette();
    const QColor secondary = CardStyle::secondary(pal);
    // `n` is the total before the search and `c` the rows left after it. The badge shows `n`, so
    // typing does not change it.
    const int n = totalCount();
    const int c = m_model->rowCount();
    m_badge->setText(QString::number(n));
    m_badge->setStyleSheet(
        QStringLiteral("QLabel { color: %2; background: %1; border-radius: 10px; padding: 0 6px; }").arg(MatrixPriorityStyle::cssColor(secondary), badgeInk(secondary)));
    m_header->setStyleSheet(QStringLiteral("#unsortedHeader { background: %1; border-top-left-radius: 11px; "
                                           "border-top-right-radius: 11px; }")
                                .arg(MatrixPriorityStyle::cssColor(CardStyle::withAlpha(pal.color(QPalette::Text), 0.06))));
    m_subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(MatrixPriorityStyle::cssColor(secondary)));
    const qreal dpr = devicePixelRatioF();
    m_symbol->setPixmap(IconMap::shared().pixmap(QStringLiteral("tray.2"), QSize(22, 22), secondary, dpr));
    m_searchIcon->setPixmap(IconMap::shared().pixmap(QStringLiteral("magnifyingglass"), QSize(14, 14), secondary, dpr));
    m_clear->setIcon(IconMap::shared().icon(QStringLiteral("xmark.circle.fill"), secondary));
    m_searchBar->setStyleSheet(QStringLiteral("#searchBar { background: %1; border-radius: 6px; } QLineEdit { background: "
                                              "transparent; }")
                                   .arg(MatrixPriorityStyle::cssColor(pal.color(QPalette::Base))));
    m_emptySymbol->setPixmap(
        IconMap::shared().pixmap(QStringLiteral("tray.2"), QSize(48, 48), CardStyle::withAlpha(secondary, 0.5), dpr));
    m_noResultsSymbol->setPixmap(IconMap::shared().pixmap(QStringLiteral("magnifyingglass"), QSize(34, 34),
                                                          CardStyle::withAlpha(secondary, 0.5), dpr));
    const QString states = QStringLiteral("#secondaryText { color: %1; } #tertiaryText { color: %2; }")
                               .arg(MatrixPriorityStyle::cssColor(secondary), MatrixPriorityStyle::cssColor(CardStyle::withAlpha(pal.color(QPalette::Text), 0.45)));
    m_empty->setStyleSheet(states);
    m_noResults->setStyleSheet(states);

    // From four tasks on, and while a search is in force, so it can always be cleared.
    const bool searching = !m_search->text().isEmpty();
    static_cast<QWidget*>(m_searchBar->property("holder").value<QObject*>())->setVisible(n >= 4 || searching);
    m_clear->setVisible(searching);
    // The total is tested first. With n = 5 and c = 0 the search page shows; with n = 0 the "No
    // unsorted tasks" page shows even if a search text is present.
    if (n == 0)
        m_stack->setCurrentWidget(m_empty);
    else if (c == 0)
        m_stack->setCurrentWidget(m_noResults);
    else
        m_stack->setCurrentWidget(m_list);

    // Both texts contain the counts and the query, so they are set again on each refresh.
    setAccessibleName(accessibilityLabel());
    setAccessibleDescription(accessibilityValue() + QStringLiteral(" ") + accessibilityHint());
    update();
}

void UnsortedTasksView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = outline();
    // lighter() takes a percentage: a light window colour is raised by 2 %, a dark one by 15 %,
    // where a small step would hardly show.
    p.fillPath(path, palette().color(QPalette::Window).lighter(palette().color(QPalette::Window).lightness() > 128 ? 102 : 115));
    p.setPen(QPen(isTargeted() ? palette().color(QPalette::Highlight) : palette().color(QPalette::Mid), isTargeted() ? 3 : 1));
    p.drawPath(path);
}

// Data without a task id is refused before the board is asked.
bool UnsortedTasksView::takeDrop(const QMimeData& mime) {
    const std::optional<QString> id = droppedTaskId(mime);
    return id && applyDrop(*id);
}

bool UnsortedTasksView::applyDrop(const QString& taskId) {
    const WorkItemPtr task = m_board.task(taskId);
    if (!task || task->isComplete())
        return false;
    // A missing priority and an explicit `unsorted` both mean there is nothing to remove, so a
    // card dropped back on its own panel changes nothing.
    const auto priority = task->eisenhowerPriority();
    if (!priority || *priority == EisenhowerPriority::unsorted)
        return false;
    // Reached only after the checks, so a refused drop gives no haptic feedback. The true result
    // says the callback was run.
    m_onTaskDropped(taskId, EisenhowerPriority::unsorted);
    performHaptic();
    return true;
}

// The query is passed in, but the counts are read when the sentence is built.
QString UnsortedTasksView::searchSentence(const QString& query) const {
    const int n = totalCount();
    if (query.isEmpty())
        return QStringLiteral("Search cleared. Showing all %1 unsorted tasks.").arg(n);
    const int c = m_model->rowCount();
    // Both values go into one arg() call, which replaces in a single pass. With chained calls, a
    // typed "%2" would itself be taken for a placeholder.
    if (c == 0)
        return QStringLiteral("No tasks found matching '%1'. %2 total tasks available.").arg(query, QString::number(n));
    return QStringLiteral("Found %1 matching '%2'.").arg(MatrixPriorityStyle::countedTasks(c), query);
}

// The model is synced first because refresh() reads its row count. The refresh is needed even if
// the rows stay equal, since the clear button depends on the text alone. A reset stops after this,
// without speech.
void UnsortedTasksView::searchEdited(const QString& text) {
    m_model->sync();
    refresh();
    if (m_resetting)
        return;
    // Spoken 800 ms after the last edit, so typing does not flood the reader.
    if (m_pendingAnnouncement)
        Scheduler::shared().cancel(m_pendingAnnouncement);
    // Each edit restarts the wait: edits at 0, 300 and 600 ms give one announcement at 1400 ms.
    // The id returns to 0, meaning none pending, before the sentence is spoken.
    m_pendingAnnouncement = Scheduler::shared().schedule(800, this, [this, text] {
        m_pendingAnnouncement = 0;
        Announcer::shared().announce(searchSentence(text));
    });
}

// clear() runs searchEdited() before it returns, so the list is already whole and an announcement
// scheduled when the next line cancels it. Cancelling first would let the sentence be spoken
// twice.
void UnsortedTasksView::clearSearch() {
    m_search->clear();
    // Spoken now; the same sentence the edit scheduled would follow it.
    if (m_pendingAnnouncement) Scheduler::shared().cancel(std::exchange(m_pendingAnnouncement, 0));
    Announcer::shared().announce(searchSentence(QString()));
}

// The flag works because textChanged is delivered inside clear(); searchEdited() still updates the
// list but schedules nothing.
void UnsortedTasksView::resetViewState() {
    m_resetting = true;
    m_search->clear();
    m_resetting = false;
    setTargeted(false);
    m_list->verticalScrollBar()->setValue(0);
}

QString UnsortedTasksView::accessibilityLabel() const {
    const int n = totalCount();
    if (n == 0)
        return QStringLiteral("Unsorted tasks area. No tasks to prioritize.");
    return QStringLiteral("Unsorted tasks area. Contains %1 tasks waiting to be prioritized.").arg(n);
}

// Describes the search result while a query is present, otherwise the whole list. Unlike the
// announcement, a match also names the total, such as 3 found out of 12.
QString UnsortedTasksView::accessibilityValue() const {
    const int n = totalCount();
    const QString query = m_search->text();
    const int c = m_model->rowCount();
    if (!query.isEmpty()) {
        if (c == 0)
            return QStringLiteral("No tasks found matching '%1'. %2 total tasks available.").arg(query, QString::number(n));
        return QStringLiteral("Found %1 matching '%2' out of %3 total.")
            .arg(MatrixPriorityStyle::countedTasks(c), query, QString::number(n));
    }
    if (n == 0)
        return QStringLiteral("All tasks have been prioritized.");
    return QStringLiteral("Showing all %1 unsorted %2.")
        .arg(QString::number(n), n == 1 ? QStringLiteral("task") : QStringLiteral("tasks"));
}

QString UnsortedTasksView::accessibilityHint() const {
    if (totalCount() == 0)
        return QStringLiteral("Tasks will appear here when they need to be sorted into the priority matrix.");
    // The keys are plain text here, so a change to the shortcuts needs this sentence changed as
    // well.
    return QStringLiteral("Drag tasks from here to priority quadrants. Use Ctrl+Shift+D/S/L/E to assign priorities to "
                          "selected tasks.");
}
