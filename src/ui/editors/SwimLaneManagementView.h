#pragma once

#include "core/model/SwimLane.h"
#include "ui/editors/EditorRowList.h"
#include "ui/editors/SwimLaneEditView.h"
#include "ui/editors/SwimLaneRow.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QUuid>

#include <optional>

class BoardState;
class QPushButton;

// The board's "Manage Swimlanes" sheet: adds, edits, reorders and deletes
// lanes without leaving the board. It keeps no lanes of its own and is
// quiet: it posts and speaks nothing itself; the lane manager's own
// "BoardStateChanged" follows every stored change.
class SwimLaneManagementView : public QDialog {
    Q_OBJECT
public:
    explicit SwimLaneManagementView(BoardState& board, QWidget* parent = nullptr);

    QList<SwimLaneRow*> rows() const { return m_list.rows<SwimLaneRow>(); }
    SwimLaneRow* rowFor(const QString& name) const;
    QPushButton* addButton() const { return m_add; }
    SwimLaneEditView* openEditor() const { return m_editor; }
    const SwimLane& newSwimLaneTemplate() const { return m_newSwimLane; }
    std::optional<QUuid> draggedItem() const { return m_draggedItem; }

    void addSwimLane();
    void editSwimLane(const SwimLane& lane);
    void deleteSwimLane(const SwimLane& lane);

private:
    void rebuildRows();
    void openEditorFor(const SwimLane& lane, bool isNew);

    QPointer<BoardState> m_board;
    EditorRowList m_list;
    QPushButton* m_add = nullptr;
    QPointer<SwimLaneEditView> m_editor;
    SwimLane m_newSwimLane;
    std::optional<QUuid> m_draggedItem;
};
