#pragma once

#include "core/model/SwimLane.h"
#include "ui/common/AccessibleActionContainer.h"
#include "ui/editors/EditorRowList.h"
#include "ui/editors/FolderAssociationsView.h"
#include "ui/editors/SwimLaneEditView.h"
#include "ui/editors/SwimLaneRow.h"

#include <QList>
#include <QPointer>
#include <QUuid>

#include <optional>

class BoardState;
class QPushButton;

// The settings window's Swimlanes page: the board's lanes in board order
// and, while editing is allowed, adding, editing, deleting and reordering
// them and opening the folder associations. Every change goes through the
// board; after each add, edit or delete the pane posts "SwimlanesUpdated"
// and then "BoardStateChanged" with the object "fromSettings".
class SwimlanesSettingsPaneView : public AccessibleActionContainer {
    Q_OBJECT
public:
    SwimlanesSettingsPaneView(BoardState& board, bool editingEnabled, QWidget* parent = nullptr);

    bool editingEnabled() const { return m_editingEnabled; }
    QList<SwimLaneRow*> rows() const { return m_list.rows<SwimLaneRow>(); }
    SwimLaneRow* rowFor(const QString& name) const;
    QWidget* list() const { return m_listArea; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* folderAssociationsButton() const { return m_folders; }
    SwimLaneEditView* openSheet() const { return m_sheet; }
    FolderAssociationsView* folderSheet() const { return m_folderSheet; }
    const SwimLane& newSwimLaneTemplate() const { return m_newSwimLane; }
    std::optional<QUuid> draggedItem() const { return m_draggedItem; }

    void prepareForNewSwimLane();
    void editSwimLane(const SwimLane& lane);
    void deleteSwimLane(const SwimLane& lane);
    void showFolderAssociations();

    static SwimLane makeTemplate();
    static void postChanges();
    // Adds a new lane (with its empty place in every column) or replaces an edited one.
    static void storeLane(BoardState& board, const SwimLane& lane, bool isNew);

private:
    void rebuildRows();
    void openEditor(const SwimLane& lane, bool isNew);

    QPointer<BoardState> m_board;
    bool m_editingEnabled;
    EditorRowList m_list;
    QWidget* m_listArea = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_folders = nullptr;
    QPointer<SwimLaneEditView> m_sheet;
    QPointer<FolderAssociationsView> m_folderSheet;
    SwimLane m_newSwimLane;
    std::optional<QUuid> m_draggedItem;
};
