#pragma once

#include "core/analytics/AgeBucket.h"
#include "core/model/WorkItem.h"

#include <QAbstractListModel>

#include <functional>

// The cards of the age grid: the given tasks oldest first by whole days, the
// sort stable so tasks of one day keep their given order. Rows are the order
// on screen; the keyboard walks them in that order. Each card's age, as read
// when the tasks were given, decides its place, size, bucket and text
// together, so a task never shows one age and sits at another.
class AgeCardModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        TaskRole = Qt::UserRole + 1,  // WorkItemPtr
        TaskIdRole,
        AgeTextRole,
        SizeFactorRole,
        BucketRole,  // int raw value of the AgeBucket
        SelectedRole,
    };

    explicit AgeCardModel(QObject* parent = nullptr);

    // Sorts again and changes the rows in place (removals, one reordering of
    // the cards that stay, inserts), a run of neighbouring rows at a time.
    void setTasks(const QList<WorkItemPtr>& tasks);
    // With each task's age in seconds as just read, in the same order.
    void setTasks(const QList<WorkItemPtr>& tasks, const QList<double>& ages);
    WorkItemPtr taskAt(int row) const { return row >= 0 && row < m_cards.size() ? m_cards[row].task : nullptr; }
    int rowOf(const QString& taskId) const;
    QStringList taskIds() const;
    // The card's drawn size factor, 1.0 .. 2.2; 1.0 outside the rows.
    double sizeFactorAt(int row) const;

    // Whether a task is highlighted: asked at each paint.
    void setSelectedPredicate(std::function<bool(const QString&)> isSelected) { m_isSelected = std::move(isSelected); }
    void selectionChanged();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Oldest first by whole days; stable.
    static QList<WorkItemPtr> displayOrder(const QList<WorkItemPtr>& tasks);

private:
    struct Card {
        WorkItemPtr task;
        double ageSeconds = 0;
        qint64 days = 0;
        AgeBucket bucket = AgeBucket::day0To1;
    };
    // The tasks in display order, each with its age read once.
    static QList<Card> cardsInOrder(const QList<WorkItemPtr>& tasks, const QList<double>& ages);

    QList<Card> m_cards;
    std::function<bool(const QString&)> m_isSelected;
};
