#include "ui/editors/ColumnRow.h"

#include "core/app/Announce.h"
#include "core/board/BoardState.h"
#include "core/board/ColumnManager.h"
#include "core/model/ColorHex.h"
#include "ui/editors/EditorAccessibility.h"
#include "ui/editors/EditorStyle.h"

#include <QGraphicsOpacityEffect>
#include <QMimeData>
#include <QToolButton>

ColumnRow::ColumnRow(const Column& column, BoardState& board, bool editingEnabled, std::optional<QUuid>& draggedItem,
                     QWidget* parent)
    : EditorListRow({QStringLiteral("columnRow:") + column.name, QStringLiteral("columnIcon"),
                     QStringLiteral("columnTitle"), "brevantColumnList", true, true},
                    column.name, editingEnabled, parent),
      m_column(column) {
    if (column.type != ColumnType::completed && column.wipLimit) {
        const QString limit = QString::number(*column.wipLimit);
        addCaption(QStringLiteral("WIP: ") + limit, QStringLiteral("wipBadge"),
                   QStringLiteral("Work in progress limit"), limit, true);
    }
    if (editingEnabled) {
        m_modifier = std::make_unique<DraggableColumnModifier>(column, draggedItem, board,
                                                               [](const QString& text) { announce(text); });
        m_edit = addButton(QStringLiteral("editColumn"), QStringLiteral("Edit column"),
                           QStringLiteral("Double-tap to edit this column"));
        m_delete = addButton(QStringLiteral("deleteColumn"), QStringLiteral("Delete column"),
                             QStringLiteral("Double-tap to delete this column"));
        const bool removable = board.canRemoveColumn(column);
        m_delete->setEnabled(removable);
        if (!removable) {
            m_delete->setAccessibleDescription(cannotDeleteHint(column));
            auto* faded = new QGraphicsOpacityEffect(m_delete);
            faded->setOpacity(0.3);
            m_delete->setGraphicsEffect(faded);
        }
        connect(m_edit, &QToolButton::clicked, this, [this] { emit editRequested(m_column); });
        connect(m_delete, &QToolButton::clicked, this, [this] { emit deleteRequested(m_column); });
        setAcceptDrops(true);
        EditorAccessibility::addAction(this, QStringLiteral("Move Up"), [this] { m_modifier->moveColumnUp(); });
        EditorAccessibility::addAction(this, QStringLiteral("Move Down"), [this] { m_modifier->moveColumnDown(); });
    }
    setAccessibleName(QStringLiteral("Column ") + column.name);
    setAccessibleDescription(QStringLiteral("Double tap to select, then use actions menu to edit or delete this column"));
    EditorAccessibility::setValue(this, accessibilityValue(column, board.columnManager().columns()));
    applyColours();
}

QString ColumnRow::typeSymbol(ColumnType type) {
    switch (type) {
    case ColumnType::queue: return QStringLiteral("pause.circle.fill");
    case ColumnType::active: return QStringLiteral("play.circle.fill");
    case ColumnType::completed: return QStringLiteral("checkmark.circle");
    }
    return {};
}

QColor ColumnRow::iconColour(const Column& column, const QPalette& palette) {
    if (column.colorHex) return colorFromHex(*column.colorHex);
    return EditorStyle::typeColour(int(column.type), palette);
}

QString ColumnRow::accessibilityValue(const Column& column, const QList<Column>& columns) {
    QString text = QStringLiteral("Type: ") + caseName(column.type);
    if (column.type != ColumnType::completed && column.wipLimit)
        text += QStringLiteral(", WIP limit: ") + QString::number(*column.wipLimit);
    for (int i = 0; i < columns.size(); ++i) {
        if (columns.at(i).id != column.id) continue;
        text += QStringLiteral(", Position %1 of %2").arg(QString::number(i + 1), QString::number(columns.size()));
        break;
    }
    return text;
}

QMimeData* ColumnRow::startDragData() { return listData(m_modifier ? m_modifier->startDrag() : QString()); }

bool ColumnRow::performDrop() { return m_modifier && m_modifier->makeDelegate().performDrop(); }

QString ColumnRow::cannotDeleteHint(const Column& column) {
    // Tasks never stop a deletion (they move to another column of the type);
    // the board keeps at least one column of each type.
    return QStringLiteral("Cannot delete this column because it is the only %1 column").arg(rawValue(column.type));
}
