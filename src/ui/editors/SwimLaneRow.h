#pragma once

#include "core/model/SwimLane.h"
#include "ui/editors/SwimLaneDropDelegate.h"

#include <QFrame>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <optional>

class BoardState;
class QLabel;
class QMimeData;
class QToolButton;

// One lane of a lane list: drag handle, icon, name, height and, while
// editing is allowed, edit and delete buttons (no delete for the default
// lane), drag reordering and, in the settings pane, the named actions
// "Edit", "Move Up", "Move Down" and "Delete". The settings pane's rows post
// "BoardStateChanged" ("fromSettings") and speak after a move; the board's
// Manage Swimlanes sheet uses quiet rows that do neither.
class SwimLaneRow : public QFrame {
    Q_OBJECT
public:
    enum class Style { settingsPane, manageSheet };
    using Announce = std::function<void(const QString&)>;

    SwimLaneRow(const SwimLane& swimLane, BoardState& board, bool editingEnabled, std::optional<QUuid>& draggedItem,
                Style style = Style::settingsPane, QWidget* parent = nullptr);

    const SwimLane& swimLane() const { return m_swimLane; }
    bool isDefaultLane() const;
    QToolButton* editButton() const { return m_edit; }
    QToolButton* deleteButton() const { return m_delete; }
    QLabel* heightCaption() const { return m_heightCaption; }
    QLabel* iconLabel() const { return m_icon; }

    // "H: 312" for 312.5.
    static QString heightCaptionText(double height);
    static QString iconName(const SwimLane& lane);
    static QColor iconColour(const SwimLane& lane, const QPalette& palette);

    // Starts a drag: records the dragged id and answers the drag's data, the
    // lane id as text marked as coming from this list; the default lane's
    // row answers empty data and records nothing.
    QMimeData* startDragData();
    SwimLaneDropDelegate createDropDelegate();
    void handleDropMove(const QUuid& dragged, const QUuid& target);
    void moveSwimLane(bool up);
    // The named accessibility actions.
    void editAction();
    void deleteAction();
    void retire();

signals:
    void editRequested(const SwimLane& lane);
    void deleteRequested(const SwimLane& lane);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool acceptsDrop(const QDropEvent* event) const;
    void applyColours();
    void speak(const QString& text) const;
    // Moves through the board; posts and speaks only when the order changed.
    bool move(int from, int to);

    SwimLane m_swimLane;
    QPointer<BoardState> m_board;
    bool m_editingEnabled;
    Style m_style;
    std::optional<QUuid>& m_draggedItem;
    QLabel* m_handle = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_heightCaption = nullptr;
    QToolButton* m_edit = nullptr;
    QToolButton* m_delete = nullptr;
    QPoint m_pressAt;
    bool m_dropHover = false;
    bool m_dragging = false;
    bool m_retired = false;
};
