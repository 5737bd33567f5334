#pragma once

#include "core/analytics/AgeZone.h"
#include "core/model/WorkItem.h"
#include "ui/common/CardFrame.h"

class AgeCardGridView;
class AgeCardModel;
class BoardState;
class QLabel;
class QStackedWidget;

// The card area of the age overview: a header with the count, the grid of
// age cards (or "No tasks to display") and the size key of the four zones.
class TaskAgeCardGrid : public CardFrame {
    Q_OBJECT
public:
    TaskAgeCardGrid(BoardState& board, const QList<WorkItemPtr>& tasks, QWidget* parent = nullptr);

    void setTasks(const QList<WorkItemPtr>& tasks);
    // With each task's age in seconds as just read, in the same order.
    void setTasks(const QList<WorkItemPtr>& tasks, const QList<double>& ages);
    // In the order shown.
    QStringList shownTaskIds() const;

    AgeCardGridView* gridView() const { return m_view; }
    AgeCardModel* cardModel() const { return m_model; }
    QWidget* emptyStateView() const { return m_empty; }
    QLabel* countLabel() const { return m_count; }
    QWidget* header() const { return m_header; }
    QWidget* sizeKey() const { return m_sizeKey; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateCount();

    BoardState& m_board;
    AgeCardModel* m_model;
    AgeCardGridView* m_view = nullptr;
    QWidget* m_header = nullptr;
    QLabel* m_count = nullptr;
    QWidget* m_empty = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_sizeKey = nullptr;
};
