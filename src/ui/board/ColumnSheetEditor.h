#pragma once

#include "core/model/Column.h"

#include <QDialog>

class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QSpinBox;

// The small form of the column sheet for one column's name, type and WIP
// limit. Save is offered only for a name that is not blank.
class ColumnSheetEditor : public QDialog {
    Q_OBJECT
public:
    ColumnSheetEditor(const Column& column, bool isNew, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_name; }
    QComboBox* typeBox() const { return m_type; }
    QSpinBox* limitBox() const { return m_limit; }
    QComboBox* limitTypeBox() const { return m_limitType; }
    bool isNewColumn() const { return m_isNew; }
    // The column as the form holds it now (same id as given).
    Column column() const;
    // Saves when the form is valid; false otherwise.
    bool save();

signals:
    void saved(const Column& column);

private:
    void sync();

    Column m_column;
    bool m_isNew;
    QLineEdit* m_name;
    QComboBox* m_type;
    QSpinBox* m_limit;
    QComboBox* m_limitType;
    QDialogButtonBox* m_buttons;
};
