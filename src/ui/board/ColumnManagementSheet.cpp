#include "ui/board/ColumnManagementSheet.h"

#include "ui/editors/ColumnRow.h"

#include "core/board/BoardState.h"
#include "core/board/ColumnManager.h"
#include "core/model/ColorHex.h"
#include "core/model/UuidText.h"
#include "platform/IconMap.h"
#include "ui/board/BoardColors.h"
#include "ui/board/ColumnSheetEditor.h"
#include "ui/editors/ColumnSettingsPaneView.h"
#include "ui/editors/EditorStyle.h"

#include <QDialogButtonBox>
#include <QDrag>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QColor typeColor(const Column& column) {
    if (column.colorHex && !column.colorHex->isEmpty())
        return colorFromHex(*column.colorHex);
    switch (column.type) {
    case ColumnType::queue: return BoardColors::gray();
    case ColumnType::active: return BoardColors::blue();
    case ColumnType::completed: return BoardColors::green();
    }
    return BoardColors::gray();
}


std::optional<QUuid> readColumnId(const QMimeData* mime) {
    if (!mime || !mime->hasFormat(ColumnSheetList::mimeType()))
        return std::nullopt;
    const QUuid id(QString::fromUtf8(mime->data(ColumnSheetList::mimeType())));
    if (id.isNull())
        return std::nullopt;
    return id;
}

}  // namespace

// ---- the list

ColumnSheetList::ColumnSheetList(QWidget* parent) : QListWidget(parent) {
    setObjectName(QStringLiteral("columnSheetList"));
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

QStringList ColumnSheetList::mimeTypes() const { return {mimeType()}; }

QMimeData* ColumnSheetList::mimeData(const QList<QListWidgetItem*>& items) const {
    auto* mime = new QMimeData;
    if (items.isEmpty())
        return mime;
    const QString id = uuidText(items.first()->data(Qt::UserRole).toUuid());
    mime->setData(mimeType(), id.toUtf8());
    mime->setText(id);
    return mime;
}

void ColumnSheetList::startDrag(Qt::DropActions actions) {
    if (QListWidgetItem* item = currentItem())
        m_dragged = item->data(Qt::UserRole).toUuid();
    QListWidget::startDrag(actions);
    // However the drag ended, it is over: a later drop cannot reuse it.
    m_dragged.reset();
}

bool ColumnSheetList::accepts(const QDropEvent* event) const {
    return event->source() == this && readColumnId(event->mimeData()).has_value();
}

void ColumnSheetList::dragEnterEvent(QDragEnterEvent* event) {
    if (accepts(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ColumnSheetList::dragMoveEvent(QDragMoveEvent* event) {
    if (accepts(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ColumnSheetList::dropEvent(QDropEvent* event) {
    // Only a row of this list, dragged now, moves anything; dropped text from
    // elsewhere is never read as a column.
    const std::optional<QUuid> dropped = readColumnId(event->mimeData());
    QListWidgetItem* target = itemAt(event->position().toPoint());
    if (event->source() != this || !dropped || !m_dragged || *dropped != *m_dragged || !target) {
        event->ignore();
        return;
    }
    const QUuid targetId = target->data(Qt::UserRole).toUuid();
    if (targetId == *m_dragged) {
        event->ignore();
        return;
    }
    const QUuid dragged = *m_dragged;
    m_dragged.reset();
    // The sheet reorders through the board; the list itself moves nothing.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    emit moveRequested(dragged, targetId);
}

// ---- the sheet

ColumnManagementSheet::ColumnManagementSheet(BoardState& board, QWidget* parent) : QDialog(parent), m_board(board) {
    setObjectName(QStringLiteral("columnManagementSheet"));
    setWindowTitle(QStringLiteral("Manage Columns"));
    setWindowModality(Qt::WindowModal);
    setAccessibleName(QStringLiteral("Manage Columns"));
    setAccessibleDescription(QStringLiteral("Drag columns to reorder them, or edit column properties"));
    setMinimumSize(500, 400);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    auto* header = new QLabel(QStringLiteral("Columns"), this);
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    layout->addWidget(header);
    m_list = new ColumnSheetList(this);
    m_list->setAccessibleName(QStringLiteral("Columns"));
    layout->addWidget(m_list, 1);

    m_add = new QPushButton(IconMap::shared().icon(QStringLiteral("plus.circle.fill"), BoardColors::blue()),
                            QStringLiteral("Add Column"), this);
    m_add->setObjectName(QStringLiteral("addColumnButton"));
    m_add->setMinimumHeight(36);
    m_add->setStyleSheet(QStringLiteral("QPushButton { background: rgba(30,136,229,26); border: none; "
                                        "border-radius: 8px; padding: 8px; }"));
    layout->addWidget(m_add);
    layout->addWidget(EditorStyle::doneButtons(this));

    connect(m_add, &QPushButton::clicked, this, &ColumnManagementSheet::openAddColumn);
    connect(m_list, &ColumnSheetList::moveRequested, this, &ColumnManagementSheet::moveColumn);
    connect(&board.columnManager(), &ColumnManager::columnsChanged, this, &ColumnManagementSheet::syncRows);
    syncRows();
}

Column ColumnManagementSheet::freshColumn() { return ColumnSettingsPaneView::makeTemplate(); }

void ColumnManagementSheet::syncRows() {
    const QList<Column>& columns = m_board.columnManager().columns();
    // The old rows go later (one of their buttons may be emitting now); until
    // then they are nameless, so no lookup finds them.
    for (int i = 0; i < m_list->count(); ++i)
        if (QWidget* old = m_list->itemWidget(m_list->item(i))) {
            old->setObjectName(QString());
            old->hide();
        }
    m_list->clear();
    for (const Column& column : columns) {
        auto* item = new QListWidgetItem(m_list);
        item->setData(Qt::UserRole, column.id);
        item->setData(Qt::AccessibleTextRole, column.name);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        QWidget* row = makeRow(column);
        item->setSizeHint(row->sizeHint());
        m_list->setItemWidget(item, row);
    }
}

QWidget* ColumnManagementSheet::makeRow(const Column& column) {
    auto* row = new QWidget;
    row->setObjectName(uuidText(column.id));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(8, 8, 8, 8);
    h->setSpacing(8);
    const qreal dpr = devicePixelRatioF();
    auto* grip = new QLabel(row);
    grip->setPixmap(IconMap::shared().pixmap(QStringLiteral("line.3.horizontal"), QSize(16, 16), BoardColors::gray(), dpr));
    grip->setContentsMargins(0, 0, 4, 0);
    h->addWidget(grip);
    auto* icon = new QLabel(row);
    icon->setPixmap(IconMap::shared().pixmap(BoardColors::columnTypeSymbol(column.type), QSize(18, 18), typeColor(column), dpr));
    h->addWidget(icon);
    auto* name = new QLabel(column.name, row);
    name->setTextFormat(Qt::PlainText);
    h->addWidget(name);
    h->addStretch(1);
    auto* wip = new QLabel(row);
    wip->setObjectName(QStringLiteral("wipText"));
    if (column.type != ColumnType::completed && column.wipLimit) {
        wip->setText(QStringLiteral("WIP: %1").arg(*column.wipLimit));
        wip->setForegroundRole(QPalette::PlaceholderText);
        QFont caption = wip->font();
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
        wip->setFont(caption);
    }
    h->addWidget(wip);

    auto* edit = new QToolButton(row);
    edit->setObjectName(QStringLiteral("editColumn"));
    edit->setAutoRaise(true);
    edit->setIcon(IconMap::shared().icon(QStringLiteral("pencil"), BoardColors::blue()));
    edit->setAccessibleName(QStringLiteral("Edit column ") + column.name);
    edit->setToolTip(QStringLiteral("Edit column ") + column.name);
    h->addWidget(edit);
    auto* remove = new QToolButton(row);
    remove->setObjectName(QStringLiteral("deleteColumn"));
    remove->setAutoRaise(true);
    remove->setIcon(IconMap::shared().icon(QStringLiteral("trash"), BoardColors::red()));
    remove->setAccessibleName(QStringLiteral("Delete column ") + column.name);
    const bool removable = m_board.canRemoveColumn(column);
    remove->setEnabled(removable);
    remove->setAccessibleDescription(removable ? QStringLiteral("Deletes this column")
                                               : ColumnRow::cannotDeleteHint(column));
    remove->setToolTip(remove->accessibleDescription());
    h->addWidget(remove);

    const QUuid id = column.id;
    connect(edit, &QToolButton::clicked, this, [this, id] { openEditColumn(id); });
    connect(remove, &QToolButton::clicked, this, [this, id] { deleteColumn(id); });
    return row;
}

QToolButton* ColumnManagementSheet::editButton(const QUuid& columnId) const {
    QWidget* row = m_list->findChild<QWidget*>(uuidText(columnId));
    return row ? row->findChild<QToolButton*>(QStringLiteral("editColumn")) : nullptr;
}

QToolButton* ColumnManagementSheet::deleteButton(const QUuid& columnId) const {
    QWidget* row = m_list->findChild<QWidget*>(uuidText(columnId));
    return row ? row->findChild<QToolButton*>(QStringLiteral("deleteColumn")) : nullptr;
}

QString ColumnManagementSheet::wipText(const QUuid& columnId) const {
    QWidget* row = m_list->findChild<QWidget*>(uuidText(columnId));
    QLabel* label = row ? row->findChild<QLabel*>(QStringLiteral("wipText")) : nullptr;
    return label ? label->text() : QString();
}

ColumnSheetEditor* ColumnManagementSheet::editor() const { return m_editor.data(); }

void ColumnManagementSheet::openAddColumn() { openEditor(freshColumn(), true); }

void ColumnManagementSheet::openEditColumn(const QUuid& columnId) {
    // The column as the board holds it now, not as the row was drawn.
    if (const auto column = m_board.columnManager().findColumn(columnId))
        openEditor(*column, false);
}

void ColumnManagementSheet::openEditor(const Column& column, bool isNew) {
    if (m_editor)
        m_editor->close();
    m_editor = new ColumnSheetEditor(column, isNew, this);
    m_editor->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_editor, &ColumnSheetEditor::saved, this, [this, isNew](const Column& saved) {
        if (isNew)
            m_board.addColumn(saved);
        else
            m_board.updateColumn(saved);
    });
    m_editor->open();
}

void ColumnManagementSheet::deleteColumn(const QUuid& columnId) {
    const auto column = m_board.columnManager().findColumn(columnId);
    if (column && m_board.canRemoveColumn(*column))
        m_board.removeColumn(columnId);
}

void ColumnManagementSheet::moveColumn(const QUuid& dragged, const QUuid& target) {
    const QList<Column>& columns = m_board.columnManager().columns();
    qsizetype from = -1, to = -1;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (columns.at(i).id == dragged)
            from = i;
        if (columns.at(i).id == target)
            to = i;
    }
    // Either id may have gone while the row was dragged.
    if (from < 0 || to < 0 || from == to)
        return;
    m_board.moveColumn(int(from), int(to));
}
