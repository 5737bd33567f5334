#include "ui/optimize/AgeCardModel.h"

#include "core/analytics/TaskAgeAnalyzer.h"
#include "core/services/TaskHelper.h"

#include <QHash>

#include <algorithm>
#include <numeric>

AgeCardModel::AgeCardModel(QObject* parent) : QAbstractListModel(parent) {}

QList<AgeCardModel::Card> AgeCardModel::cardsInOrder(const QList<WorkItemPtr>& tasks, const QList<double>& ages) {
    // Each age is read once, so a task crossing midnight mid-sort cannot
    // break the ordering.
    Q_ASSERT(ages.size() == tasks.size());
    QList<Card> cards;
    cards.reserve(tasks.size());
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const WorkItemPtr& task = tasks[i];
        if (!task) continue;
        const double age = ages[i];
        const qint64 days = TaskAgeAnalyzer::wholeDays(age);
        cards.append({task, age, days, TaskAgeAnalyzer::bucketFor(days)});
    }
    std::stable_sort(cards.begin(), cards.end(), [](const Card& a, const Card& b) { return a.days > b.days; });
    return cards;
}

QList<WorkItemPtr> AgeCardModel::displayOrder(const QList<WorkItemPtr>& tasks) {
    QList<WorkItemPtr> sorted;
    sorted.reserve(tasks.size());
    for (const Card& card : cardsInOrder(tasks, TaskAgeAnalyzer::agesOf(tasks))) sorted.append(card.task);
    return sorted;
}

void AgeCardModel::setTasks(const QList<WorkItemPtr>& tasks) { setTasks(tasks, TaskAgeAnalyzer::agesOf(tasks)); }

void AgeCardModel::setTasks(const QList<WorkItemPtr>& tasks, const QList<double>& ages) {
    const QList<Card> sorted = cardsInOrder(tasks, ages);
    // From the old rows to the new order in few steps, each over a run of
    // neighbouring rows: cards that stay keep their rows (reordered once when
    // their order changed), gone ones are removed, new ones inserted, so the
    // view keeps its place and nothing is rebuilt.
    QHash<QString, qsizetype> newRow;
    newRow.reserve(sorted.size());
    for (qsizetype i = 0; i < sorted.size(); ++i) newRow.insert(sorted[i].task->id(), i);

    // Gone: from the end, so the rows before a run keep their numbers.
    for (qsizetype end = m_cards.size(); end > 0;) {
        if (newRow.contains(m_cards[end - 1].task->id())) {
            --end;
            continue;
        }
        qsizetype begin = end - 1;
        while (begin > 0 && !newRow.contains(m_cards[begin - 1].task->id())) --begin;
        beginRemoveRows({}, int(begin), int(end) - 1);
        m_cards.remove(begin, end - begin);
        endRemoveRows();
        end = begin;
    }

    // Staying: into their new order, when it differs.
    QList<qsizetype> target(m_cards.size());
    for (qsizetype i = 0; i < m_cards.size(); ++i) target[i] = newRow.value(m_cards[i].task->id());
    if (!std::is_sorted(target.cbegin(), target.cend())) {
        emit layoutAboutToBeChanged();
        QList<qsizetype> order(m_cards.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&target](qsizetype a, qsizetype b) { return target[a] < target[b]; });
        QList<int> rowAfter(m_cards.size());
        QList<Card> reordered;
        reordered.reserve(m_cards.size());
        for (qsizetype to = 0; to < order.size(); ++to) {
            rowAfter[order[to]] = int(to);
            reordered.append(m_cards[order[to]]);
        }
        m_cards = std::move(reordered);
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex& index : before) after.append(index.isValid() ? this->index(rowAfter[index.row()]) : index);
        changePersistentIndexList(before, after);
        emit layoutChanged();
    }

    // New: the stayers now stand in the new order, so each run of new cards
    // goes in where it belongs.
    for (qsizetype i = 0; i < sorted.size();) {
        if (i < m_cards.size() && m_cards[i].task->id() == sorted[i].task->id()) {
            ++i;
            continue;
        }
        // The run ends at the next card that stays, or at the end.
        qsizetype end = sorted.size();
        if (i < m_cards.size()) {
            const QString next = m_cards[i].task->id();
            end = i + 1;
            while (end < sorted.size() && sorted[end].task->id() != next) ++end;
        }
        beginInsertRows({}, int(i), int(end) - 1);
        m_cards.insert(i, end - i, Card());
        std::copy(sorted.cbegin() + i, sorted.cbegin() + end, m_cards.begin() + i);
        endInsertRows();
        i = end;
    }
    // Every card now holds the newest object of its task and its age just
    // read: names, ages and sizes may have changed on cards that stayed.
    m_cards = sorted;
    if (!m_cards.isEmpty()) emit dataChanged(index(0), index(int(m_cards.size()) - 1));
}

int AgeCardModel::rowOf(const QString& taskId) const {
    for (qsizetype i = 0; i < m_cards.size(); ++i)
        if (m_cards[i].task->id() == taskId) return int(i);
    return -1;
}

QStringList AgeCardModel::taskIds() const {
    QStringList ids;
    ids.reserve(m_cards.size());
    for (const Card& card : m_cards) ids.append(card.task->id());
    return ids;
}

double AgeCardModel::sizeFactorAt(int row) const {
    return row >= 0 && row < m_cards.size() ? sizeFactor(m_cards[row].bucket) : 1.0;
}

void AgeCardModel::selectionChanged() {
    if (!m_cards.isEmpty()) emit dataChanged(index(0), index(int(m_cards.size()) - 1), {SelectedRole});
}

int AgeCardModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_cards.size()); }

QVariant AgeCardModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_cards.size()) return {};
    const Card& card = m_cards[index.row()];
    const WorkItemPtr& task = card.task;
    switch (role) {
    case Qt::DisplayRole: return task->name();
    case Qt::AccessibleTextRole: return tr("%1, age %2").arg(task->name(), humanReadableAge(card.ageSeconds));
    case Qt::AccessibleDescriptionRole: return tr("Double tap to select this task");
    case TaskRole: return QVariant::fromValue(task);
    case TaskIdRole: return task->id();
    case AgeTextRole: return humanReadableAge(card.ageSeconds);
    case SizeFactorRole: return sizeFactor(card.bucket);
    case BucketRole: return rawValue(card.bucket);
    case SelectedRole: return m_isSelected ? m_isSelected(task->id()) : false;
    default: return {};
    }
}
