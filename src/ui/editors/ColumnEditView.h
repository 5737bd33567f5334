#pragma once

#include "core/model/Column.h"
#include "ui/editors/EditorForm.h"

#include <QPointer>
#include <QSize>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class BoardState;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class SegmentedPicker;

// The form that adds one board column or changes one: name, type, WIP limit
// with its scope, and colour. It stores nothing: "Save" hands the finished
// column to the host's callback and closes; the host adds or replaces it.
// Its values live apart from the widgets, so a control the user did not
// touch never changes what is saved (a WIP limit of 250 stays 250 although
// the stepper stops at 100).
class ColumnEditView : public EditorForm {
    Q_OBJECT
public:
    // The sheet's usual size; it grows while messages need the room.
    static constexpr QSize sheetSize{350, 300};
    enum class Field { name, type, wipLimit, wipLimitType, color, cancel, save };
    using SaveCallback = std::function<void(const Column&)>;

    ColumnEditView(BoardState& board, const Column& column, bool isNewColumn, SaveCallback onSave,
                   QWidget* parent = nullptr);

    // A base-10 whole number with an optional sign, nothing else, within 64 bits.
    static std::optional<qint64> parseWholeNumber(const QString& text);
    // Empty (no limit) or a whole number of 1 or more.
    static bool isValidWipLimitText(const QString& text);

    void validateName() override;
    void validateWIPLimit(const QString& newValue);
    // Checks once more; when the form passes, announces, hands the column over and closes.
    void saveColumn();
    Column createColumn() const;
    // Announces the cancel and closes without calling the callback.
    void cancel();

    // The values being edited.
    ColumnType type() const { return m_type; }
    QString wipLimitText() const { return m_wipLimit; }
    WIPLimitType wipLimitType() const { return m_wipLimitType; }
    bool isWIPLimitValid() const { return m_isWIPLimitValid; }
    bool isNewColumn() const { return m_isNewColumn; }
    bool canSave() const;

    void stepWipLimit(int delta);
    // The stepper's value: the WIP text as a number, 1 when empty or not a number.
    qint64 stepperValue() const;

    QWidget* control(Field field) const;
    QLabel* wipMessage() const { return m_wipMessage; }
    QLabel* modeCaption() const { return m_modeCaption; }
    QToolButton* stepUpButton() const { return m_stepUp; }
    QToolButton* stepDownButton() const { return m_stepDown; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildForm();
    void setType(ColumnType type);
    void updateVisibility();
    void updateSaveEnabled();
    void focusField(Field field);
    void applyColours() override;

    BoardState& m_board;
    // The column as it was opened: what the form does not change.
    Column m_column;
    ColumnType m_type;
    QString m_wipLimit;
    WIPLimitType m_wipLimitType;
    bool m_isWIPLimitValid = true;
    bool m_isNewColumn;
    SaveCallback m_onSave;

    QComboBox* m_typePicker = nullptr;
    QList<QWidget*> m_wipRow;
    QLineEdit* m_wipField = nullptr;
    QToolButton* m_stepUp = nullptr;
    QToolButton* m_stepDown = nullptr;
    QWidget* m_wipMessageCell = nullptr;
    QLabel* m_wipMessage = nullptr;
    QList<QWidget*> m_modeRow;
    SegmentedPicker* m_modePicker = nullptr;
    QLabel* m_modeCaption = nullptr;
};
