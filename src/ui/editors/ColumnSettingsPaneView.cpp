#include "ui/editors/ColumnSettingsPaneView.h"

#include "core/app/Announce.h"
#include "core/board/BoardState.h"
#include "core/board/ColumnManager.h"
#include "ui/editors/ColumnEditView.h"
#include "ui/editors/ColumnRow.h"
#include "ui/editors/DraggableColumnModifier.h"
#include "ui/editors/EditorAccessibility.h"
#include "ui/editors/EditorStyle.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

ColumnSettingsPaneView::ColumnSettingsPaneView(BoardState& board, bool editingEnabled, QWidget* parent)
    : AccessibleActionContainer(parent), m_board(&board), m_editingEnabled(editingEnabled), m_newColumn(makeTemplate()) {
    setObjectName(QStringLiteral("ColumnSettingsPaneView"));
    setProperty("paneTitle", QStringLiteral("Columns"));
    setProperty("paneSubtitle", QStringLiteral("Configure your board columns"));
    addAccessibleAction(QStringLiteral("Add New Column"), [this] {
        if (m_editingEnabled) showAddColumn();
    });

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("columnList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setAccessibleName(QStringLiteral("Column list"));
    scroll->setAccessibleDescription(QStringLiteral("List of all columns in your board"));
    m_list = new QWidget(scroll);
    m_list->setObjectName(QStringLiteral("columnRows"));
    auto* listLayout = new QVBoxLayout(m_list);
    listLayout->setContentsMargins(20, 20, 20, 20);
    listLayout->setSpacing(0);
    QLabel* header = EditorStyle::label({}, m_list);
    EditorAccessibility::install(header, QAccessible::Heading);
    header->setText(QStringLiteral("Columns"));
    header->setObjectName(QStringLiteral("sectionHeader"));
    header->setFont(EditorStyle::semibold(font()));
    header->setAccessibleName(QStringLiteral("Columns"));
    listLayout->addWidget(header);
    listLayout->addSpacing(6);
    auto* rowsFrame = new QFrame(m_list);
    rowsFrame->setObjectName(QStringLiteral("rowsFrame"));
    rowsFrame->setFrameShape(QFrame::StyledPanel);
    rowsFrame->setAutoFillBackground(true);
    rowsFrame->setBackgroundRole(QPalette::Base);
    m_rowsLayout = new QVBoxLayout(rowsFrame);
    m_rowsLayout->setContentsMargins(4, 4, 4, 4);
    m_rowsLayout->setSpacing(0);
    listLayout->addWidget(rowsFrame);
    listLayout->addStretch(1);
    scroll->setWidget(m_list);
    outer->addWidget(scroll, 1);

    if (editingEnabled) {
        m_add = new QPushButton(QStringLiteral("Add Column"), this);
        m_add->setObjectName(QStringLiteral("addColumn"));
        m_add->setAccessibleName(QStringLiteral("Add new column"));
        m_add->setAccessibleDescription(QStringLiteral("Click to create a new column"));
        m_add->setAutoDefault(false);
        connect(m_add, &QPushButton::clicked, this, &ColumnSettingsPaneView::showAddColumn);
        auto* buttonRow = new QHBoxLayout;
        buttonRow->setContentsMargins(20, 0, 20, 16);
        buttonRow->addWidget(m_add, 0, Qt::AlignHCenter);
        outer->addLayout(buttonRow);
    }

    connect(&board.columnManager(), &ColumnManager::columnsChanged, this, &ColumnSettingsPaneView::rebuildRows);
    rebuildRows();
}

Column ColumnSettingsPaneView::makeTemplate() {
    Column column;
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
    for (ColumnRow* row : m_rows)
        if (row->column().name == name) return row;
    return nullptr;
}

void ColumnSettingsPaneView::rebuildRows() {
    // The row that started this change may still be on the stack: old rows go later.
    for (ColumnRow* row : m_rows) {
        m_rowsLayout->removeWidget(row);
        row->retire();
    }
    m_rows.clear();
    if (!m_board) return;
    QWidget* rowsFrame = m_rowsLayout->parentWidget();
    const QList<Column> columns = m_board->columnManager().columns();
    for (int i = 0; i < columns.size(); ++i) {
        if (i > 0) {
            auto* line = new QFrame(rowsFrame);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Plain);
            line->setObjectName(QStringLiteral("rowSeparator"));
            line->setStyleSheet(QStringLiteral("color: palette(mid);"));
            m_rowsLayout->addWidget(line);
            connect(m_rows.constLast(), &QObject::destroyed, line, &QObject::deleteLater);
        }
        auto* row = new ColumnRow(columns.at(i), *m_board, m_editingEnabled, m_draggedItem, rowsFrame);
        connect(row, &ColumnRow::editRequested, this, &ColumnSettingsPaneView::editColumn);
        connect(row, &ColumnRow::deleteRequested, this, &ColumnSettingsPaneView::deleteColumn);
        m_rowsLayout->addWidget(row);
        m_rows.append(row);
    }
}

void ColumnSettingsPaneView::showAddColumn() {
    m_newColumn = makeTemplate();
    openEditor(m_newColumn, true);
    announce(QStringLiteral("Opening add column dialog"));
}

void ColumnSettingsPaneView::editColumn(const Column& column) {
    openEditor(column, false);
    announce(QStringLiteral("Editing column ") + column.name);
}

void ColumnSettingsPaneView::openEditor(const Column& column, bool isNew) {
    if (!m_board || m_sheet) return;
    QPointer<BoardState> board = m_board;
    auto* sheet = new ColumnEditView(*m_board, column, isNew, [board, isNew](const Column& finished) {
        if (!board) return;
        if (isNew) board->addColumn(finished);
        else board->updateColumn(finished);
        DraggableColumnModifier::postChanges();
    }, window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet = sheet;
    sheet->open();
}

void ColumnSettingsPaneView::deleteColumn(const Column& column) {
    if (!m_board || !m_board->canRemoveColumn(column)) return;
    m_board->removeColumn(column.id);
    DraggableColumnModifier::postChanges();
    announce(QStringLiteral("Deleted column ") + column.name);
}
