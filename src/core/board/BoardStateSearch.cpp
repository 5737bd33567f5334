// The board search: cached search text per task, folding and tokenising, a
// debounced query and an evaluation a newer query cancels.

#include "core/board/BoardState.h"
#include "core/board/ColumnManager.h"
#include "core/board/SwimLaneManager.h"
#include "core/model/OmniFocusTask.h"
#include "core/model/PlainTextWorkItem.h"
#include "core/model/ReminderWorkItem.h"

#include <QVarLengthArray>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <atomic>
#include <typeinfo>

namespace {
bool isMark(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

// Calls `visit(codePoint, first, length)` for each code point of the text,
// with the one or two UTF-16 units that hold it; no copy of the text is made.
template <typename Visit>
void forEachCodePoint(const QString& text, Visit visit) {
    const QChar* units = text.constData();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        char32_t c = units[i].unicode();
        qsizetype length = 1;
        if (units[i].isHighSurrogate() && i + 1 < size && units[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(units[i], units[i + 1]);
            length = 2;
        }
        visit(c, units + i, length);
        i += length;
    }
}

// Splits folded text into runs of characters that `keep` accepts.
template <typename Keep>
QStringList runs(const QString& folded, Keep keep) {
    QStringList pieces;
    QString current;
    forEachCodePoint(folded, [&](char32_t c, const QChar* units, qsizetype length) {
        if (keep(c)) {
            current.append(units, length);
        } else if (!current.isEmpty()) {
            pieces.append(current);
            current.clear();
        }
    });
    if (!current.isEmpty()) pieces.append(current);
    return pieces;
}
}  // namespace

// ---- text

QString BoardState::foldSearchText(const QString& text) {
    // Canonical decomposition separates accents from their letters; dropping
    // the marks and folding the case makes "Café", "CAFE" and "cafe" equal.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString stripped;
    stripped.reserve(decomposed.size());
    forEachCodePoint(decomposed, [&](char32_t c, const QChar* units, qsizetype length) {
        if (!isMark(c)) stripped.append(units, length);
    });
    return stripped.toCaseFolded();
}

QString BoardState::normalizeSearchableText(const QString& text) {
    // Plain ASCII, most tasks' text, has nothing to decompose and folds by
    // lowering its letters: it is made in one pass into one string, where the
    // general path below makes several strings per text (tens of thousands of
    // texts at a start, made on several threads that share one heap).
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; })) {
        QString folded;
        folded.reserve(text.size());
        bool apart = false;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            const bool upper = u >= u'A' && u <= u'Z';
            if (!upper && !(u >= u'a' && u <= u'z') && !(u >= u'0' && u <= u'9')) {
                apart = !folded.isEmpty();
                continue;
            }
            if (apart) folded.append(QLatin1Char(' '));
            apart = false;
            folded.append(QChar(upper ? char16_t(u + (u'a' - u'A')) : u));
        }
        return folded;
    }
    return runs(foldSearchText(text), [](char32_t c) { return QChar::isLetterOrNumber(c) || isMark(c); })
        .join(QLatin1Char(' '));
}

QStringList BoardState::normalizedTokens(const QString& query) {
    QStringList tokens;
    for (const QString& piece : runs(foldSearchText(query), [](char32_t c) { return QChar::isLetterOrNumber(c); })) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty()) tokens.append(trimmed);
    }
    return tokens;
}

std::optional<QString> BoardState::sourceIdentifier(const WorkItem& task) {
    // The answer depends on the task's class alone; a failed cast costs far
    // more than the rest of a task's search text check, so each class is
    // asked once per thread.
    struct Known {
        const std::type_info* type;
        std::optional<QString> source;
    };
    thread_local QVarLengthArray<Known, 8> known;
    const std::type_info& type = typeid(task);
    for (const Known& entry : known)
        if (*entry.type == type) return entry.source;
    std::optional<QString> source;
    if (dynamic_cast<const OmniFocusTask*>(&task))
        source = QStringLiteral("omnifocus");
    else if (dynamic_cast<const ReminderWorkItem*>(&task))
        source = QStringLiteral("reminders");
    else if (dynamic_cast<const PlainTextWorkItem*>(&task))
        source = QStringLiteral("plaintext");
    known.append({&type, source});
    return source;
}

namespace {
// Hands each piece of a task's search text to `part` in order (name, note,
// project, tag, block reason, column, lane, source); stops when it answers
// false. The text is the pieces joined by single spaces.
template <typename Part>
void forEachSearchPart(const WorkItem& task, const TaskPosition* place, const QList<Column>& columns,
                       const QList<SwimLane>& lanes, Part&& part) {
    if (!part(task.name())) return;
    for (const std::optional<QString>& value : {task.note(), task.projectName(), task.tagName(), task.blockReason()})
        if (value && !value->isEmpty() && !part(*value)) return;
    if (place) {
        for (const Column& column : columns)
            if (column.id == place->columnId) {
                if (!part(column.name)) return;
                break;
            }
        for (const SwimLane& lane : lanes)
            if (lane.id == place->swimLaneId) {
                if (!part(lane.name)) return;
                break;
            }
    }
    if (const auto source = BoardState::sourceIdentifier(task)) part(*source);
}
}  // namespace

QString BoardState::buildSearchableText(const WorkItem& task) const {
    const auto place = m_taskPositions.constFind(task.id());
    QString text;
    bool first = true;
    forEachSearchPart(task, place == m_taskPositions.cend() ? nullptr : &*place, columns(), swimLanes(),
                      [&](const QString& part) {
                          if (!first) text.append(QLatin1Char(' '));
                          first = false;
                          text.append(part);
                          return true;
                      });
    return text;
}

bool BoardState::searchTextMatches(const WorkItem& task, const QString& text) const {
    const auto place = m_taskPositions.constFind(task.id());
    return searchTextMatches(task, text, place == m_taskPositions.cend() ? nullptr : &*place);
}

bool BoardState::searchTextMatches(const WorkItem& task, const QString& text, const TaskPosition* place) const {
    // Walks the pieces along the text instead of building a new one: a
    // reload of an unchanged board builds no text at all.
    const QStringView view(text);
    qsizetype at = 0;
    bool first = true;
    bool matches = true;
    forEachSearchPart(task, place, columns(), swimLanes(), [&](const QString& part) {
        if (!first) {
            if (at >= view.size() || view.at(at) != QLatin1Char(' ')) return matches = false;
            ++at;
        }
        first = false;
        if (view.size() - at < part.size() || view.sliced(at, part.size()) != QStringView(part))
            return matches = false;
        at += part.size();
        return true;
    });
    return matches && at == view.size();
}

// ---- published fields

void BoardState::setSearchQuery(const QString& query) {
    emit willChange();
    m_searchQuery = query;
    emit searchQueryChanged(query);
    if (!m_searchPipelineConfigured) return;
    if (m_searchDebounceId) Scheduler::shared().cancel(m_searchDebounceId);
    m_searchDebounceId = Scheduler::shared().schedule(searchDebounceMs, this, [this] { deliverDebouncedQuery(); });
}

void BoardState::setNormalizedSearchTokens(const QStringList& tokens) {
    emit willChange();
    m_normalizedSearchTokens = tokens;
    emit normalizedSearchTokensChanged();
}

const QSet<QString>& BoardState::searchResultTaskIds() const {
    if (m_resultIsAllIdsOf) {
        const TaskMap tasks = *std::exchange(m_resultIsAllIdsOf, std::nullopt);
        QSet<QString> ids;
        ids.reserve(tasks.size());
        for (auto it = tasks.cbegin(); it != tasks.cend(); ++it) ids.insert(it.key());
        m_searchResultTaskIds = std::move(ids);
    }
    return m_searchResultTaskIds;
}

void BoardState::setSearchResultTaskIds(const QSet<QString>& ids) {
    emit willChange();
    m_searchResultTaskIds = ids;
    m_resultIsAllIdsOf.reset();
    m_resultsListAllIdsOf.reset();
    emit searchResultTaskIdsChanged();
}

void BoardState::publishAllTaskIds() {
    emit willChange();
    m_searchResultTaskIds = {};
    m_resultIsAllIdsOf = m_tasks;
    m_resultsListAllIdsOf = m_taskIdsVersion;
    emit searchResultTaskIdsChanged();
}

void BoardState::setIsBoardSearchVisible(bool visible) {
    emit willChange();
    m_isBoardSearchVisible = visible;
    emit isBoardSearchVisibleChanged(visible);
}

void BoardState::presentBoardSearchOverlay() { setIsBoardSearchVisible(true); }

void BoardState::dismissBoardSearchOverlay(bool /*clearQuery*/) { setIsBoardSearchVisible(false); }

// ---- pipeline

void BoardState::configureBoardSearchPipeline() {
    if (m_searchDebounceId) Scheduler::shared().cancel(m_searchDebounceId);
    m_searchDebounceId = 0;
    m_lastDeliveredQuery.reset();
    reevaluateSearchIfNeeded();
    m_searchPipelineConfigured = true;
    // The current query is delivered once, like any change.
    m_searchDebounceId = Scheduler::shared().schedule(searchDebounceMs, this, [this] { deliverDebouncedQuery(); });
}

void BoardState::deliverDebouncedQuery() {
    m_searchDebounceId = 0;
    if (m_lastDeliveredQuery && *m_lastDeliveredQuery == m_searchQuery) return;
    m_lastDeliveredQuery = m_searchQuery;
    handleSearchQueryChange(m_searchQuery);
}

void BoardState::handleSearchQueryChange(const QString& query) {
    const QStringList tokens = normalizedTokens(query);
    setNormalizedSearchTokens(tokens);
    if (!tokens.isEmpty()) {
        evaluateSearchResults(tokens);
        return;
    }
    cancelSearchEvaluation();
    publishAllTaskIds();
    emit willChange();
}

void BoardState::cancelSearchEvaluation() {
    if (!m_searchEvaluationTask) return;
    *m_searchEvaluationTask->cancelled = true;
    Scheduler::shared().cancel(m_searchEvaluationTask->scheduled);
}

void BoardState::evaluateSearchResults(const QStringList& tokens) {
    cancelSearchEvaluation();
    const QHash<QString, QString> cache = m_searchableTextCache;
    auto cancelled = std::make_shared<bool>(false);
    // Runs on a later turn of the main loop; dropped with the board.
    const Scheduler::TaskId id = Scheduler::shared().schedule(0, this, [this, tokens, cache, cancelled] {
        QSet<QString> result;
        for (auto it = cache.cbegin(); it != cache.cend(); ++it) {
            if (*cancelled) return;
            const QString& text = *it;
            if (std::all_of(tokens.cbegin(), tokens.cend(), [&](const QString& t) { return text.contains(t); }))
                result.insert(it.key());
        }
        if (*cancelled) return;
        if (m_normalizedSearchTokens != tokens) return;
        setSearchResultTaskIds(result);
        emit willChange();
    });
    m_searchEvaluationTask = SearchEvaluation{id, cancelled};
}

void BoardState::reevaluateSearchIfNeeded() {
    if (!m_normalizedSearchTokens.isEmpty()) {
        evaluateSearchResults(m_normalizedSearchTokens);
        return;
    }
    // Every id already listed and none came or went: nothing to publish.
    if (m_resultsListAllIdsOf && *m_resultsListAllIdsOf == m_taskIdsVersion) return;
    publishAllTaskIds();
}

void BoardState::refreshSearchableText(const QString& taskId) {
    if (const WorkItemPtr task = m_tasks.value(taskId)) {
        QString raw = buildSearchableText(*task);
        const QString folded = normalizeSearchableText(raw);
        m_searchableTextCache.insert(taskId, folded);
        m_foldedSearchTexts.insert(taskId, {std::move(raw), folded});
    } else {
        m_searchableTextCache.remove(taskId);
        m_foldedSearchTexts.remove(taskId);
    }
    m_searchTextsInCheckOrder.clear();
    reevaluateSearchIfNeeded();
}

bool BoardState::searchTextsUnchanged(const QList<WorkItemPtr>& tasks, const CellTasks* cellTasks) {
    // A stretch of tasks to check: all in one cell (whose key tells their
    // column and lane), or each placed where the board holds it; `first` is
    // the place of its first task in the whole walk.
    struct Slice {
        const WorkItemPtr* begin;
        const WorkItemPtr* end;
        std::optional<TaskPosition> cell;
        qsizetype first = 0;
    };
    // A thousand tasks per slice: a large board is checked on several
    // cores, each reading its tasks' texts (nothing is written meanwhile:
    // this thread waits).
    constexpr qsizetype sliceSize = 1024;
    QList<Slice> slices;
    qsizetype walked = 0;
    const auto addSlices = [&slices, &walked](const QList<WorkItemPtr>& list,
                                              const std::optional<TaskPosition>& cell) {
        for (qsizetype at = 0; at < list.size(); at += sliceSize) {
            const qsizetype end = std::min(list.size(), at + sliceSize);
            slices.append({list.constData() + at, list.constData() + end, cell, walked});
            walked += end - at;
        }
    };
    // The cells hold distinct tasks of the board, so as many as the list
    // holds are the same tasks; each cell tells its cards' column and lane.
    bool byCell = false;
    if (cellTasks && m_cellsAsPlaced) {
        qsizetype filed = 0;
        for (const QList<WorkItemPtr>& cell : *cellTasks) filed += cell.size();
        if (filed == tasks.size()) {
            byCell = true;
            for (auto cell = cellTasks->cbegin(); cell != cellTasks->cend(); ++cell) {
                TaskPosition place;
                place.swimLaneId = cell.key().first;
                place.columnId = cell.key().second;
                addSlices(*cell, place);
            }
        }
    }
    if (!byCell) addSlices(tasks, std::nullopt);

    // Walked in the order of the last check, each task is compared with its
    // entry there (a task found elsewhere is looked up, and the order is
    // dropped); else each id is looked up, and the entries are written in
    // this walk's order for the next check (each slice its own stretch).
    const bool inOrder = m_searchTextsInCheckOrder.size() == walked;
    std::atomic<bool> reordered = false;
    QList<std::pair<QString, QString>> order;
    if (!inOrder) order.resize(walked);
    const std::pair<QString, QString>* const known = m_searchTextsInCheckOrder.constData();
    std::pair<QString, QString>* const noted = order.data();
    std::atomic<bool> changed = false;
    const auto check = [&](const Slice& slice) {
        qsizetype at = slice.first;
        for (const WorkItemPtr* task = slice.begin; task != slice.end; ++task, ++at) {
            if (changed.load(std::memory_order_relaxed)) return;
            if (!*task) {
                changed.store(true, std::memory_order_relaxed);
                return;
            }
            const QString id = (*task)->id();
            const TaskPosition* place = slice.cell ? &*slice.cell : nullptr;
            if (!slice.cell) {
                const auto held = m_taskPositions.constFind(id);
                if (held != m_taskPositions.cend()) place = &*held;
            }
            const QString* text = nullptr;
            if (inOrder && known[at].first == id) {
                text = &known[at].second;
            } else if (const auto memo = m_foldedSearchTexts.constFind(id); memo != m_foldedSearchTexts.cend()) {
                if (inOrder)
                    reordered.store(true, std::memory_order_relaxed);
                else
                    noted[at] = {memo.key(), memo->first};
                text = &memo->first;
            }
            if (!text || !searchTextMatches(**task, *text, place)) {
                changed.store(true, std::memory_order_relaxed);
                return;
            }
        }
    };
    if (tasks.size() > 4 * sliceSize)
        QtConcurrent::blockingMap(slices, check);
    else
        std::for_each(slices.cbegin(), slices.cend(), check);
    if (changed.load()) return false;
    if (!inOrder)
        m_searchTextsInCheckOrder = std::move(order);
    else if (reordered.load())
        m_searchTextsInCheckOrder.clear();
    return true;
}

void BoardState::rebuildSearchableTextCache(const QList<WorkItemPtr>& tasks) { rebuildSearchableTextCache(tasks, nullptr); }

QList<std::pair<QUuid, QString>> BoardState::searchedPlaceNames() const {
    QList<std::pair<QUuid, QString>> names;
    for (const Column& column : columns()) names.append({column.id, column.name});
    for (const SwimLane& lane : swimLanes()) names.append({lane.id, lane.name});
    return names;
}

void BoardState::rebuildSearchableTextCache(const QList<WorkItemPtr>& tasks, const CellTasks* cellTasks) {
    m_searchedPlaceNames = searchedPlaceNames();
    // The texts are gathered here; folding them, the costly part, is pure
    // text work: a text folded before is taken from the last rebuild, the
    // rest is shared out over the cores for a large board.
    struct Entry {
        QString id;
        QString raw;
        QString folded;
        bool known = false;
        const std::pair<QString, QString>* memo = nullptr;  // the unchanged text and its folded form
    };
    // The same tasks with the same texts as the cache holds: it stands. (The
    // memo follows every change of the cache, so as many tasks as entries,
    // each with its text unchanged, mean equal contents.) Checked first
    // without copying anything, as most reloads change no text.
    if (tasks.size() == m_foldedSearchTexts.size() && m_searchableTextCache.size() == m_foldedSearchTexts.size()) {
        if (searchTextsUnchanged(tasks, cellTasks)) {
            reevaluateSearchIfNeeded();
            return;
        }
    }

    QList<Entry> entries;
    entries.reserve(tasks.size());
    qsizetype unknown = 0;
    for (const WorkItemPtr& task : tasks) {
        if (!task) continue;
        Entry entry{task->id(), {}, {}, false, nullptr};
        if (const auto memo = m_foldedSearchTexts.constFind(entry.id);
            memo != m_foldedSearchTexts.cend() && searchTextMatches(*task, memo->first)) {
            // Copied only when the cache is rebuilt below.
            entry.memo = &*memo;
            entry.known = true;
        } else {
            entry.raw = buildSearchableText(*task);
            ++unknown;
        }
        entries.append(std::move(entry));
    }
    const auto fold = [](Entry& entry) {
        if (!entry.known) entry.folded = normalizeSearchableText(entry.raw);
    };
    if (unknown >= 2000)
        QtConcurrent::blockingMap(entries, fold);
    else
        std::for_each(entries.begin(), entries.end(), fold);

    QHash<QString, QString> cache;
    QHash<QString, std::pair<QString, QString>> memo;
    cache.reserve(entries.size());
    memo.reserve(entries.size());
    for (Entry& entry : entries) {
        if (entry.memo) {
            entry.raw = entry.memo->first;
            entry.folded = entry.memo->second;
        }
        cache.insert(entry.id, entry.folded);
        memo.insert(entry.id, {std::move(entry.raw), std::move(entry.folded)});
    }
    m_searchableTextCache = std::move(cache);
    m_foldedSearchTexts = std::move(memo);
    m_searchTextsInCheckOrder.clear();
    reevaluateSearchIfNeeded();
}
