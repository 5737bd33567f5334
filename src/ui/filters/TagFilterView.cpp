/*
 * Builds the sidebar's tag section and keeps its list of rows in step with the filter. The data
 * path is one way: the filter manager supplies tags and selection, filteredTags() recounts and
 * narrows them, and refresh() turns the result into rows. A click on a row, the header's clear
 * button or a search edit changes its own piece of state first, calls refresh() and then announces
 * the change. Rows are reused by tag id across refreshes, so m_rows, the layout and the tab order
 * have to be updated together. The constructor creates no rows; they appear with the first
 * refresh().
 */
#include "ui/filters/TagFilterView.h"

#include "core/board/BoardState.h"
#include "platform/Announcer.h"
#include "platform/IconMap.h"
#include "ui/filters/FilterSectionHeader.h"
#include "ui/filters/FilterToggleRow.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

FilterToggleRow::Look tagLook(const QString& tagName) {
    FilterToggleRow::Look look;
    look.symbol = tagName == FilterManager::untaggedTagName() ? QStringLiteral("tag.slash") : QStringLiteral("tag");
    look.hoverFillAlpha = 26;
    look.badgeAlways = true;
    look.countZeroAsNoTasks = false;
    return look;
}
}  // namespace

// Builds the header, search box, scrolling list and empty state from top to bottom. The list and
// the empty state share the space below the search box, and refresh() shows one of them at a time.
TagFilterView::TagFilterView(BoardState& board, FilterManager& filters, QWidget* parent)
    : QWidget(parent), m_board(board), m_filters(filters) {
    setObjectName(QStringLiteral("tagFilterView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(12);
    m_header = new FilterSectionHeader(QStringLiteral("tag"), QStringLiteral("Tag Filter"),
                                       QStringLiteral("Tag filter section"), QStringLiteral("Clear all tag filters"),
                                       QStringLiteral("Removes all active tag filters"), this);
    column->addWidget(m_header);
    // The selection is cleared before refresh() because refresh() reads it back to untick the rows
    // and to hide this same button.
    connect(m_header, &FilterSectionHeader::clearClicked, this, [this] {
        m_filters.clearTagFilters();
        refresh();
        announceFilterChange(QStringLiteral("All tag filters cleared"));
    });

    m_searchBox = new QWidget(this);
    m_searchBox->setObjectName(QStringLiteral("tagSearchBox"));
    m_searchBox->setAutoFillBackground(true);
    m_searchBox->setBackgroundRole(QPalette::Base);
    auto* searchRow = new QHBoxLayout(m_searchBox);
    searchRow->setContentsMargins(8, 4, 8, 4);
    searchRow->setSpacing(6);
    m_searchIcon = new QLabel(m_searchBox);
    m_searchIcon->setFixedSize(12, 12);
    searchRow->addWidget(m_searchIcon);
    m_search = new QLineEdit(m_searchBox);
    m_search->setObjectName(QStringLiteral("tagSearchField"));
    m_search->setFrame(false);
    m_search->setPlaceholderText(QStringLiteral("Search tags..."));
    m_search->setAccessibleName(QStringLiteral("Search tags"));
    m_search->setAccessibleDescription(QStringLiteral("Type to filter the list of available tags"));
    searchRow->addWidget(m_search, 1);
    m_searchClear = new QToolButton(m_searchBox);
    m_searchClear->setObjectName(QStringLiteral("tagSearchClearButton"));
    m_searchClear->setAutoRaise(true);
    m_searchClear->setAccessibleName(QStringLiteral("Clear search"));
    m_searchClear->setAccessibleDescription(QStringLiteral("Clears the tag search field"));
    m_searchClear->setCursor(Qt::ArrowCursor);
    m_searchClear->hide();
    searchRow->addWidget(m_searchClear);
    column->addWidget(m_searchBox);
    // Typing and the programmatic clear() calls both arrive through this signal, so the list needs
    // no separate refresh after a clear.
    connect(m_search, &QLineEdit::textChanged, this, &TagFilterView::onSearchEdited);
    // The emptied field speaks for itself ("Tag search cleared"): the button
    // adds no sentence of its own, so the clearing is heard once.
    connect(m_searchClear, &QToolButton::clicked, this, [this] {
        m_search->clear();
        m_search->setFocus(Qt::OtherFocusReason);
    });

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("tagListScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A scroll area accepts keyboard focus by default. Without this, Tab would stop on the empty
    // frame between the search field and the first row.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_list = new QWidget(m_scroll);
    m_list->setObjectName(QStringLiteral("tagList"));
    m_list->setAccessibleName(QStringLiteral("Tag list"));
    auto* rows = new QVBoxLayout(m_list);
    rows->setContentsMargins(4, 0, 4, 0);
    rows->setSpacing(0);
    // The stretch stays the last item of the layout: refresh() inserts rows at index 0 and up, in
    // front of it, so a short list sits at the top.
    rows->addStretch(1);
    m_scroll->setWidget(m_list);
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll);

    m_empty = new QWidget(this);
    m_empty->setObjectName(QStringLiteral("tagEmptyState"));
    auto* emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setContentsMargins(0, 20, 0, 20);
    emptyColumn->setSpacing(8);
    m_emptyIcon = new QLabel(m_empty);
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(m_emptyIcon);
    m_emptyText = new QLabel(m_empty);
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    emptyColumn->addWidget(m_emptyText);
    column->addWidget(m_empty);

    paintSymbols();
    // Rows are counted when the panel opens (it refreshes every section
    // then): a board of thousands of tasks is not walked for a closed panel.
}

// Searches the rows now on the list, so a tag hidden by the search text, or one asked for before
// the first refresh(), gives null.
FilterToggleRow* TagFilterView::row(const QString& tagID) const {
    for (FilterToggleRow* r : m_rows)
        if (r->id() == tagID) return r;
    return nullptr;
}

// Tallies open tasks by tag id in one pass, then overwrites the count of the given tags. The list
// keeps its order and length: a tag with three tasks, one of them done, gets 2, and a tag whose
// tasks are all done stays with 0.
QList<FilterManager::TagEntry> TagFilterView::adjustTagCountsForCompletedTasks(
    const QList<FilterManager::TagEntry>& tags) const {
    QHash<QString, int> counts;
    for (const WorkItemPtr& task : m_board.tasks()) {
        if (!task || task->isComplete()) continue;
        const OptionalText id = task->tagID();
        // A task without a tag is counted under the untagged entry's id, which lets that entry get
        // its number by the same lookup as real tags.
        ++counts[id ? *id : FilterManager::untaggedTagID()];
    }
    QList<FilterManager::TagEntry> result = tags;
    for (FilterManager::TagEntry& tag : result) tag.count = counts.value(tag.tagID, 0);
    return result;
}

// Recounts first and searches second, so the search never alters a count. The text is matched
// anywhere in the name, ignoring case but not spaces: "ho" finds "Home" and "Phone", while " ho"
// finds neither.
QList<FilterManager::TagEntry> TagFilterView::filteredTags() const {
    QList<FilterManager::TagEntry> tags = m_filters.availableTags();
    if (FilterManager::excludeDoneTasks()) tags = adjustTagCountsForCompletedTasks(tags);
    const QString search = m_search->text();
    if (search.isEmpty()) return tags;
    QList<FilterManager::TagEntry> found;
    for (const FilterManager::TagEntry& tag : tags)
        if (tag.tagName.contains(search, Qt::CaseInsensitive)) found.append(tag);
    return found;
}

// Compares the wanted tags with the rows on screen: known ids are updated, new ids get a row, and
// leftovers are removed. It can be called at any time and does not announce anything; callers
// speak afterwards.
void TagFilterView::refresh() {
    const QList<FilterManager::TagEntry> tags = filteredTags();
    const auto& selected = m_filters.selectedTagIDs();
    auto* layout = static_cast<QVBoxLayout*>(m_list->layout());

    // Rows are kept by tag id so a toggle keeps focus and hover on its row.
    QHash<QString, FilterToggleRow*> existing;
    for (FilterToggleRow* r : m_rows) existing.insert(r->id(), r);
    QList<FilterToggleRow*> ordered;
    for (const FilterManager::TagEntry& tag : tags) {
        // take() removes the match from the map, so whatever is left in it after the loop belongs
        // to tags no longer listed.
        FilterToggleRow* r = existing.take(tag.tagID);
        if (!r) {
            r = new FilterToggleRow(tag.tagID, tag.tagName, {}, tagLook(tag.tagName), m_list);
            // The lambda keeps its own copy of the id, because the loop's tag is gone by the time
            // the row is clicked.
            const QString id = tag.tagID;
            connect(r, &FilterToggleRow::toggleRequested, this, [this, id] { toggleTag(id); });
        }
        // Reused rows are matched by id alone, so a renamed tag needs its title and symbol set
        // again here.
        r->setTitle(tag.tagName);
        r->setLook(tagLook(tag.tagName));
        r->setCount(tag.count);
        r->setSelected(selected.contains(tag.tagID));
        ordered.append(r);
    }
    for (FilterToggleRow* gone : std::as_const(existing)) {
        // Focus moves to the search field before the row is hidden; otherwise Qt would pick the
        // next focus widget itself.
        if (gone->hasFocus()) m_search->setFocus(Qt::OtherFocusReason);
        gone->hide();
        // Deletion is deferred because refresh() may be running inside this row's own
        // toggleRequested signal, by way of toggleTag().
        gone->deleteLater();
    }
    // Compares pointers position by position. A replaced row counts as a change even when the
    // number of rows is the same, and a new row enters the layout only through this branch.
    bool reordered = ordered.size() != m_rows.size();
    for (qsizetype i = 0; !reordered && i < ordered.size(); ++i) reordered = ordered[i] != m_rows[i];
    if (reordered) {
        for (qsizetype i = 0; i < ordered.size(); ++i) {
            layout->removeWidget(ordered[i]);
            // Inserting at the row's final index also pushes rows awaiting deletion behind the
            // live ones.
            layout->insertWidget(int(i), ordered[i]);
            ordered[i]->show();
        }
        // Tab order follows the list.
        QWidget* previous = m_search;
        if (m_searchClear->isVisible()) previous = m_searchClear;
        for (FilterToggleRow* r : ordered) {
            setTabOrder(previous, r);
            previous = r;
        }
    }
    // Replaced before the deferred deletions happen, so m_rows does not keep pointers to removed
    // rows.
    m_rows = ordered;
    // As tall as the rows, up to 300; beyond that the list scrolls.
    int rowsHeight = 0;
    for (FilterToggleRow* r : ordered) rowsHeight += r->sizeHint().height();
    // Five rows of 24 pixels give 122; twenty would give 482 and are held at 300.
    m_scroll->setFixedHeight(qMin(300, rowsHeight + 2));

    const bool empty = tags.isEmpty();
    m_scroll->setVisible(!empty);
    m_empty->setVisible(empty);
    const bool searching = !m_search->text().isEmpty();
    m_emptyText->setText(searching ? QStringLiteral("No matching tags") : QStringLiteral("No tags available"));
    m_empty->setAccessibleName(searching ? QStringLiteral("No tags match '%1'").arg(m_search->text())
                                         : QStringLiteral("No tags available"));
    m_emptyText->setAccessibleName(m_empty->accessibleName());
    paintSymbols();
    m_list->setAccessibleDescription(
        QStringLiteral("List of available tags. %1 tags are currently selected").arg(selected.size()));
    // Only while a tag filter is on: it clears tag filters only.
    m_header->setClearVisible(!selected.isEmpty());
}

// clear() emits textChanged before it returns, so the flag is up exactly while onSearchEdited()
// runs. The list is still refreshed; just the announcement is skipped.
void TagFilterView::resetSearch() {
    m_resetting = true;
    m_search->clear();
    m_resetting = false;
}

// The name is looked up in the unfiltered tags, so a search text cannot hide it, and the wording
// follows the selection as it stands after the toggle. "Unknown tag" is spoken if the id is no
// longer among the tags.
void TagFilterView::toggleTag(const QString& tagID) {
    m_filters.toggleTagFilter(tagID);
    refresh();
    QString name = QStringLiteral("Unknown tag");
    for (const FilterManager::TagEntry& tag : m_filters.availableTags())
        if (tag.tagID == tagID) {
            name = tag.tagName;
            break;
        }
    announceFilterChange(m_filters.selectedTagIDs().contains(tagID) ? QStringLiteral("Added filter for ") + name
                                                      : QStringLiteral("Removed filter for ") + name);
}

void TagFilterView::onSearchEdited(const QString& text) {
    const QString old = m_lastSearch;
    m_lastSearch = text;
    // Set before refresh(), which checks whether this button is visible when it builds the tab
    // order.
    m_searchClear->setVisible(!text.isEmpty());
    refresh();
    if (m_resetting) return;
    if (!text.isEmpty())
        announceFilterChange(QStringLiteral("Filtering tags for ") + text);
    else if (old != text)
        announceFilterChange(QStringLiteral("Tag search cleared"));
}

// Pixmaps have their colour baked in, so they are drawn again after a palette change, and on
// refresh() because the empty state's icon depends on whether a search is active.
void TagFilterView::paintSymbols() {
    const QColor secondary = FilterToggleRow::secondaryColor(palette());
    m_searchIcon->setPixmap(
        IconMap::shared().pixmap(QStringLiteral("magnifyingglass"), QSize(12, 12), secondary, devicePixelRatioF()));
    m_searchClear->setIcon(IconMap::shared().icon(QStringLiteral("xmark.circle.fill"), secondary));
    m_searchClear->setIconSize(QSize(12, 12));
    QColor faded = secondary;
    faded.setAlphaF(0.6);
    const bool searching = !m_search->text().isEmpty();
    m_emptyIcon->setPixmap(IconMap::shared().pixmap(searching ? QStringLiteral("magnifyingglass") : QStringLiteral("tag"),
                                                    QSize(28, 28), faded, devicePixelRatioF()));
    QPalette textPalette = m_emptyText->palette();
    textPalette.setColor(QPalette::WindowText, secondary);
    m_emptyText->setPalette(textPalette);
}

void TagFilterView::changeEvent(QEvent* event) {
    // Palette events can arrive while the constructor is still running. m_emptyText is the last
    // widget created that paintSymbols() touches, so once it is set the others exist too.
    if (event->type() == QEvent::PaletteChange && m_emptyText) paintSymbols();
    QWidget::changeEvent(event);
}
