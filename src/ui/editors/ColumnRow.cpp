/*
 * Builds one row of a column list and wires up its badge, buttons, drag and drop and accessible
 * actions. The constructor fixes all of this from a copy of the column, so showing changed data
 * takes a new row. A button click only emits a signal with that copy and leaves the work to the
 * listener, while drags, drops and one-step moves go through the modifier, which exists only when
 * editing is enabled. The static helpers derive the symbol, tint and spoken texts from a column
 * alone, without a row.
 */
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

// The modifier keeps draggedItem by reference, so the caller's variable must outlive this row.
ColumnRow::ColumnRow(const Column& column, BoardState& board, bool editingEnabled, std::optional<QUuid>& draggedItem,
                     Style style, QWidget* parent)
    : EditorListRow({QStringLiteral("columnRow:") + column.name, QStringLiteral("columnIcon"),
                     QStringLiteral("columnTitle"), "brevantColumnList", style == Style::settingsPane,
                     style == Style::settingsPane},
                    column.name, editingEnabled, parent),
      m_column(column), m_style(style) {
    const bool pane = style == Style::settingsPane;
    // A limit of 5 gives the badge "WIP: 5"; a completed column gets no badge even if it still
    // stores a limit.
    if (column.type != ColumnType::completed && column.wipLimit) {
        const QString limit = QString::number(*column.wipLimit);
        addCaption(QStringLiteral("WIP: ") + limit, QStringLiteral("wipBadge"),
                   QStringLiteral("Work in progress limit"), limit, pane);
    }
    if (editingEnabled) {
        // The sheet passes an empty announcer and false for posting, so its moves change the board
        // without speech or notifications from here.
        m_modifier = std::make_unique<DraggableColumnModifier>(
            column, draggedItem, board,
            pane ? DraggableColumnModifier::Announce([](const QString& text) { announce(text); }) : nullptr, pane);
        m_edit = addButton(QStringLiteral("editColumn"),
                           pane ? QStringLiteral("Edit column") : QStringLiteral("Edit column ") + column.name,
                           pane ? QStringLiteral("Double-tap to edit this column") : QString());
        m_delete = addButton(QStringLiteral("deleteColumn"),
                             pane ? QStringLiteral("Delete column") : QStringLiteral("Delete column ") + column.name,
                             pane ? QStringLiteral("Double-tap to delete this column")
                                  : QStringLiteral("Deletes this column"));
        // Asked once, so the button keeps this state until the row is built again.
        const bool removable = board.canRemoveColumn(column);
        m_delete->setEnabled(removable);
        if (!removable) {
            // Replaces the description given to addButton. The sheet's tooltip below copies the
            // description, so this must come first.
            m_delete->setAccessibleDescription(cannotDeleteHint(column));
            auto* faded = new QGraphicsOpacityEffect(m_delete);
            faded->setOpacity(0.3);
            m_delete->setGraphicsEffect(faded);
        }
        if (!pane) {
            // The sheet's buttons say on hover what they say to a screen reader.
            m_edit->setToolTip(m_edit->accessibleName());
            m_delete->setToolTip(m_delete->accessibleDescription());
        }
        connect(m_edit, &QToolButton::clicked, this, [this] { emit editRequested(m_column); });
        connect(m_delete, &QToolButton::clicked, this, [this] { emit deleteRequested(m_column); });
        setAcceptDrops(true);
        if (pane) {
            EditorAccessibility::addAction(this, QStringLiteral("Move Up"), [this] { m_modifier->moveColumnUp(); });
            EditorAccessibility::addAction(this, QStringLiteral("Move Down"), [this] { m_modifier->moveColumnDown(); });
        }
    }
    if (pane) {
        setAccessibleName(QStringLiteral("Column ") + column.name);
        setAccessibleDescription(
            QStringLiteral("Double tap to select, then use actions menu to edit or delete this column"));
        EditorAccessibility::setValue(this, accessibilityValue(column, board.columnManager().columns()));
    }
    // Virtual calls reach this class's overrides only once the base constructor is done, and those
    // read m_column and m_style, so colours are applied here at the end.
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
    // A colour set on the column wins over the tint of its type.
    if (column.colorHex) return colorFromHex(*column.colorHex);
    return EditorStyle::typeColour(int(column.type), palette);
}

QString ColumnRow::accessibilityValue(const Column& column, const QList<Column>& columns) {
    QString text = QStringLiteral("Type: ") + caseName(column.type);
    if (column.type != ColumnType::completed && column.wipLimit)
        text += QStringLiteral(", WIP limit: ") + QString::number(*column.wipLimit);
    // The position is found by id and counted from 1, so index 1 of 3 reads "Position 2 of 3". A
    // column that is not in the list simply gets no position part.
    for (int i = 0; i < columns.size(); ++i) {
        if (columns.at(i).id != column.id) continue;
        text += QStringLiteral(", Position %1 of %2").arg(QString::number(i + 1), QString::number(columns.size()));
        break;
    }
    return text;
}

QColor ColumnRow::editTint() const {
    return m_style == Style::manageSheet ? EditorStyle::accentBlue(palette()) : EditorListRow::editTint();
}

QMimeData* ColumnRow::startDragData() { return listData(m_modifier ? m_modifier->startDrag() : QString()); }

// The delegate is made at drop time, so it works with the column order of that moment. Without a
// modifier the drop is refused.
bool ColumnRow::performDrop() { return m_modifier && m_modifier->makeDelegate().performDrop(); }

QString ColumnRow::cannotDeleteHint(const Column& column) {
    // Tasks never stop a deletion (they move to another column of the type);
    // the board keeps at least one column of each type.
    return QStringLiteral("Cannot delete this column because it is the only %1 column").arg(rawValue(column.type));
}
