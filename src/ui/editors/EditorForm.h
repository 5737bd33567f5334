#pragma once

#include <QDialog>
#include <QList>
#include <QMargins>
#include <QString>
#include <QUuid>

#include <optional>

class ColorWell;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The form the column and lane editors share: right-aligned labels beside
// their fields, a name that must be unique on the board and not empty, a
// colour, and Cancel and Save under them. The values live apart from the
// widgets, so a control the user did not touch never changes what is saved.
class EditorForm : public QDialog {
    Q_OBJECT
public:
    QString name() const { return m_name; }
    std::optional<QString> colorHex() const { return m_colorHex; }
    bool isNameValid() const { return m_isNameValid; }
    // Checks the name against the board's other entries.
    virtual void validateName() = 0;
    // What the colour dialog reports back; the opacity is dropped.
    void chooseColor(const QColor& color);

    QLineEdit* nameField() const { return m_nameField; }
    QLabel* nameMessage() const { return m_nameMessage; }
    ColorWell* colorWell() const { return m_colorWell; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* saveButton() const { return m_save; }

protected:
    struct NameLook {
        QString placeholder;
        int minimumWidth;
        QString description;
        QString message;
        QString messageName;
        QString messageDescription;
    };
    // The sheet itself: window-modal, of a fixed size.
    struct SheetLook {
        QString objectName;
        QString title;
        QSize size;
    };
    EditorForm(const QString& name, const std::optional<QString>& colorHex, const SheetLook& sheet, QWidget* parent);

    // The outer column and the grid of labelled rows.
    QGridLayout* startForm(const QMargins& margins, int spacing);
    QLabel* rowLabel(const QString& text);
    // A caption under a field, in the caption font, wrapping.
    QLabel* message(const QString& text, const QString& objectName, QWidget* parent);
    // The first row: "Name:" over the field and its message.
    void addNameRow(const NameLook& look);
    void addColorRow(int row, const QString& accessibleName, const QString& description, bool labelled);
    // Cancel and Save at the end; with roles they read as the editor's own buttons.
    void addButtons(bool withRoles);
    // The name is not empty and no other entry but `own` has it (exact text, blanks included).
    template <class Items>
    bool isFreeName(const Items& items, const QUuid& own) const {
        if (m_name.isEmpty()) return false;
        for (const auto& item : items)
            if (item.name == m_name && item.id != own) return false;
        return true;
    }
    virtual void applyColours();
    void changeEvent(QEvent* event) override;

    QString m_name;
    std::optional<QString> m_colorHex;
    bool m_isNameValid = true;
    bool m_saved = false;

    QVBoxLayout* m_outer = nullptr;
    QGridLayout* m_grid = nullptr;
    QLineEdit* m_nameField = nullptr;
    QLabel* m_nameMessage = nullptr;
    ColorWell* m_colorWell = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
};
