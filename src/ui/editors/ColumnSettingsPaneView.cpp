/*
 * Lists the board's columns and carries out the add, edit and delete requests that come from the
 * rows and the button. Each columnsChanged signal runs rebuildRows, so no method here adjusts
 * single rows after a change. Adding and editing share openEditor, whose callback writes the
 * finished column to the board and then posts the change. All rows refer to the one m_draggedItem,
 * which is how the row that takes a drop learns which column is being dragged.
 */
#include "ui/editors/ColumnSettingsPaneView.h"

#include "core/app/Announce.h"
#include "core/board/BoardState.h"
#include "core/board/ColumnManager.h"
#include "ui/editors/ColumnEditView.h"
#include "ui/editors/ColumnRow.h"
#include "ui/editors/DraggableColumnModifier.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

ColumnSettingsPaneView::ColumnSettingsPaneView(BoardState& board, bool editingEnabled, QWidget* parent)
    : AccessibleActionContainer(parent), m_board(&board), m_editingEnabled(editingEnabled), m_newColumn(makeTemplate()) {
    setObjectName(QStringLiteral("ColumnSettingsPaneView"));
    setProperty("paneTitle", QStringLiteral("Columns"));
    setProperty("paneSubtitle", QStringLiteral("Configure your board columns"));
    // The action is registered even when editing is off, so it has to check the flag itself.
    addAccessibleAction(QStringLiteral("Add New Column"), [this] {
        if (m_editingEnabled) showAddColumn();
    });

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    outer->addWidget(m_list.build(this, {QStringLiteral("Columns"), QMargins(20, 20, 20, 20), true,
                                         QStringLiteral("columnList"), QStringLiteral("Column list"),
                                         QStringLiteral("List of all columns in your board"), QStringLiteral("columnRows")}),
                     1);

    if (editingEnabled) {
        m_add = EditorRowList::button(QStringLiteral("Add Column"), QStringLiteral("addColumn"),
                                      QStringLiteral("Add new column"), QStringLiteral("Click to create a new column"), this);
        connect(m_add, &QPushButton::clicked, this, &ColumnSettingsPaneView::showAddColumn);
        auto* buttonRow = new QHBoxLayout;
        buttonRow->setContentsMargins(20, 0, 20, 16);
        buttonRow->addWidget(m_add, 0, Qt::AlignHCenter);
        outer->addLayout(buttonRow);
    }

    // The signal reports later changes only, so the first set of rows is built by the direct call.
    connect(&board.columnManager(), &ColumnManager::columnsChanged, this, &ColumnSettingsPaneView::rebuildRows);
    rebuildRows();
}

Column ColumnSettingsPaneView::makeTemplate() {
    Column column;
    // Each template gets its own id, since the board and the rows tell columns apart by id and not
    // by name.
    column.id = QUuid::createUuid();
    column.name = QString();
    column.type = ColumnType::queue;
    column.position = 0;
    column.wipLimit = std::nullopt;
    column.wipLimitType = WIPLimitType::swimlane;
    column.colorHex = std::nullopt;
    column.stableId = std::nullopt;
    return column;
}

ColumnRow* ColumnSettingsPaneView::rowFor(const QString& name) const {
    return m_list.find<ColumnRow>([&](ColumnRow* row) { return row->column().name == name; });
}

void ColumnSettingsPaneView::rebuildRows() {
    // With the board gone the count is 0 and there is no row to build, which matters because the
    // lambda dereferences m_board.
    const QList<Column> columns = m_board ? m_board->columnManager().columns() : QList<Column>();
    m_list.rebuild(columns.size(), [&](qsizetype i, QWidget* frame) {
        auto* row = new ColumnRow(columns.at(i), *m_board, m_editingEnabled, m_draggedItem,
                                  ColumnRow::Style::settingsPane, frame);
        connect(row, &ColumnRow::editRequested, this, &ColumnSettingsPaneView::editColumn);
        connect(row, &ColumnRow::deleteRequested, this, &ColumnSettingsPaneView::deleteColumn);
        return row;
    });
}

void ColumnSettingsPaneView::showAddColumn() {
    // A new template for each opening keeps a column added earlier from sharing its id with the
    // next one.
    m_newColumn = makeTemplate();
    openEditor(m_newColumn, true);
    announce(QStringLiteral("Opening add column dialog"));
}

void ColumnSettingsPaneView::editColumn(const Column& column) {
    openEditor(column, false);
    announce(QStringLiteral("Editing column ") + column.name);
}

void ColumnSettingsPaneView::openEditor(const Column& column, bool isNew) {
    // m_sheet is a QPointer and turns null when the sheet is destroyed; until then a second
    // request opens nothing.
    if (!m_board || m_sheet) return;
    // The sheet is created with the window as parent, not this pane, so its callback captures no
    // this. It holds the board weakly and drops the result if the board is gone.
    QPointer<BoardState> board = m_board;
    EditorRowList::openOnce(m_sheet, new ColumnEditView(*m_board, column, isNew, [board, isNew](const Column& finished) {
        if (!board) return;
        if (isNew) board->addColumn(finished);
        else board->updateColumn(finished);
        DraggableColumnModifier::postChanges();
    }, window()));
}

void ColumnSettingsPaneView::deleteColumn(const Column& column) {
    // Checked again here because the method is public and the row's button state may date from
    // before a board change.
    if (!m_board || !m_board->canRemoveColumn(column)) return;
    m_board->removeColumn(column.id);
    DraggableColumnModifier::postChanges();
    announce(QStringLiteral("Deleted column ") + column.name);
}
