#pragma once

#include "core/model/SwimLane.h"
#include "ui/editors/EditorListRow.h"
#include "ui/editors/SwimLaneDropDelegate.h"

#include <QPointer>

#include <optional>

class BoardState;

// One lane of a lane list: drag handle, icon, name, height and, while
// editing is allowed, edit and delete buttons (no delete for the default
// lane), drag reordering and, in the settings pane, the named actions
// "Edit", "Move Up", "Move Down" and "Delete". The settings pane's rows post
// "BoardStateChanged" ("fromSettings") and speak after a move; the board's
// Manage Swimlanes sheet uses quiet rows that do neither.
class SwimLaneRow : public EditorListRow {
    Q_OBJECT
public:
    enum class Style { settingsPane, manageSheet };

    SwimLaneRow(const SwimLane& swimLane, BoardState& board, bool editingEnabled, std::optional<QUuid>& draggedItem,
                Style style = Style::settingsPane, QWidget* parent = nullptr);

    const SwimLane& swimLane() const { return m_swimLane; }
    bool isDefaultLane() const;
    QLabel* heightCaption() const { return m_caption; }
    QLabel* iconLabel() const { return m_icon; }

    // "H: 312" for 312.5.
    static QString heightCaptionText(double height);
    static QString iconName(const SwimLane& lane);
    static QColor iconColour(const SwimLane& lane, const QPalette& palette);

    // Records the dragged id and answers the lane id as text; the default
    // lane's row answers empty data and records nothing.
    QMimeData* startDragData() override;
    SwimLaneDropDelegate createDropDelegate();
    void handleDropMove(const QUuid& dragged, const QUuid& target);
    void moveSwimLane(bool up);
    // The named accessibility actions.
    void editAction();
    void deleteAction();

signals:
    void editRequested(const SwimLane& lane);
    void deleteRequested(const SwimLane& lane);

protected:
    bool canStartDrag() const override { return m_editingEnabled && !isDefaultLane(); }
    bool performDrop() override { return createDropDelegate().performDrop(); }
    QString symbolName() const override { return iconName(m_swimLane); }
    QColor symbolColour() const override { return iconColour(m_swimLane, palette()); }
    QColor editTint() const override;

private:
    void speak(const QString& text) const;
    // Moves through the board; posts and speaks only when the order changed.
    bool move(int from, int to);

    SwimLane m_swimLane;
    QPointer<BoardState> m_board;
    Style m_style;
    std::optional<QUuid>& m_draggedItem;
};
