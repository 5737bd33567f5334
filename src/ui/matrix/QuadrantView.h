#pragma once

#include "core/model/EisenhowerPriority.h"
#include "ui/matrix/MatrixDropTarget.h"

#include <QFrame>
#include <QString>

#include <functional>
#include <optional>

class BoardState;
class MatrixCardList;
class MatrixTaskModel;
class QLabel;
class QMimeData;
class QStackedWidget;

// One quadrant of the priority matrix: a header with the priority's symbol,
// title, description and count, the quadrant's cards (or an empty state),
// and a drop target that gives a dropped task the quadrant's priority. The
// change itself goes through the screen's callback; 0.1 s later the
// quadrant checks that it took and hands a failure to the priority manager,
// which puts the task back.
class QuadrantView : public MatrixDropTarget {
    Q_OBJECT
public:
    using DropCallback = std::function<void(const QString& taskId, EisenhowerPriority priority)>;
    QuadrantView(EisenhowerPriority priority, MatrixTaskModel& model, BoardState& board, DropCallback onTaskDropped,
                 QWidget* parent = nullptr);

    EisenhowerPriority priority() const { return m_priority; }
    MatrixCardList* cardList() const { return m_list; }

    // A drop of `taskId`, as the drop target runs it after reading the data.
    void applyDrop(const QString& taskId);

    // Spoken texts of the quadrant.
    QString accessibilityLabel() const;
    QString accessibilityValue() const;
    QString accessibilityHint() const;

    // Its accessibility actions.
    void assignSelectedTasksToPriority();
    void focusFirstTask();
    void announceTaskDetails();
    void clearAllTasksFromQuadrant();

    // Back to the top of the list and no drag feedback (a screen refresh).
    void resetViewState();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool takeDrop(const QMimeData& mime) override;

private:
    // Colours and symbols (made, and on a palette change), then the content.
    void refresh() override;
    // Count, empty state, spoken texts and actions.
    void refreshContent();
    bool isValidDrop(const class WorkItem& task) const;
    void confirm(const QString& taskId, std::optional<EisenhowerPriority> previous);

    EisenhowerPriority m_priority;
    MatrixTaskModel& m_model;
    BoardState& m_board;
    DropCallback m_onTaskDropped;
    QWidget* m_header = nullptr;
    QLabel* m_symbol = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_description = nullptr;
    QLabel* m_badge = nullptr;
    QStackedWidget* m_stack = nullptr;
    MatrixCardList* m_list = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptySymbol = nullptr;
};
