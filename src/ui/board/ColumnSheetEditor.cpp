/*
 * Edits a copy of one column in a window-modal form and hands the result out through the saved
 * signal; storing it is left to the receiver. The constructor fills the fields, sync ties the Save
 * button to the name, and column() lays the field values over the copy. Cancelling emits no saved
 * signal.
 */
#include "ui/board/ColumnSheetEditor.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

ColumnSheetEditor::ColumnSheetEditor(const Column& column, bool isNew, QWidget* parent)
    : QDialog(parent), m_column(column), m_isNew(isNew) {
    setObjectName(QStringLiteral("columnSheetEditor"));
    setWindowTitle(isNew ? QStringLiteral("Add Column") : QStringLiteral("Edit Column"));
    setWindowModality(Qt::WindowModal);
    auto* form = new QFormLayout(this);
    form->setContentsMargins(16, 16, 16, 16);
    form->setSpacing(8);

    m_name = new QLineEdit(column.name, this);
    m_name->setAccessibleName(QStringLiteral("Column name"));
    form->addRow(QStringLiteral("Name"), m_name);

    m_type = new QComboBox(this);
    // The enum value travels as item data, so selecting by findData and casting back in column()
    // depend on neither item order nor label.
    m_type->addItem(QStringLiteral("Queue"), int(ColumnType::queue));
    m_type->addItem(QStringLiteral("Active"), int(ColumnType::active));
    m_type->addItem(QStringLiteral("Completed"), int(ColumnType::completed));
    m_type->setCurrentIndex(m_type->findData(int(column.type)));
    m_type->setAccessibleName(QStringLiteral("Column type"));
    form->addRow(QStringLiteral("Type"), m_type);

    m_limit = new QSpinBox(this);
    // The range comes before the value because a spin box stops at 99 by default: a limit of 150
    // would be cut to 99. Zero, the minimum, is where the special text appears.
    m_limit->setRange(0, 999);
    m_limit->setSpecialValueText(QStringLiteral("None"));
    m_limit->setValue(int(column.wipLimit.value_or(0)));
    m_limit->setAccessibleName(QStringLiteral("WIP limit"));
    form->addRow(QStringLiteral("WIP limit"), m_limit);

    m_limitType = new QComboBox(this);
    m_limitType->addItem(QStringLiteral("Per swimlane"), int(WIPLimitType::swimlane));
    m_limitType->addItem(QStringLiteral("Column-wide"), int(WIPLimitType::column));
    m_limitType->setCurrentIndex(m_limitType->findData(int(column.wipLimitType)));
    m_limitType->setAccessibleName(QStringLiteral("WIP limit type"));
    form->addRow(QStringLiteral("Limit applies"), m_limitType);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    form->addRow(m_buttons);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &ColumnSheetEditor::save);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_name, &QLineEdit::textChanged, this, &ColumnSheetEditor::sync);
    // textChanged has not fired for the initial text, so a column with an empty name needs this
    // call to start with Save disabled.
    sync();
}

void ColumnSheetEditor::sync() {
    m_buttons->button(QDialogButtonBox::Save)->setEnabled(!m_name->text().trimmed().isEmpty());
}

Column ColumnSheetEditor::column() const {
    // Starting from the copy keeps the id and whatever else the form has no field for.
    Column c = m_column;
    c.name = m_name->text().trimmed();
    c.type = ColumnType(m_type->currentData().toInt());
    // Reverses the constructor's mapping: 0 becomes no limit, 3 a limit of 3.
    c.wipLimit = m_limit->value() > 0 ? std::optional<qint64>(m_limit->value()) : std::nullopt;
    c.wipLimitType = WIPLimitType(m_limitType->currentData().toInt());
    return c;
}

bool ColumnSheetEditor::save() {
    // This method is public and can be called without the button, so the name is tested here too.
    if (m_name->text().trimmed().isEmpty())
        return false;
    // Emitted before accept(), so directly connected receivers have the column before the dialog
    // closes.
    emit saved(column());
    accept();
    return true;
}
