#pragma once

#include "core/updates/UpdateCheck.h"

#include <QDialog>
#include <QPointer>
#include <QPushButton>

// The free-standing window of one update dialog: a title bar without a title
// and with only a close button, 400 points wide and at least 240 high (taller
// when its content needs it), centred on the screen, non-modal, freed when
// closed. Return presses its default button and Escape its cancel button;
// a window without one ignores that key.
class UpdateDialogWindow : public QDialog {
    Q_OBJECT
public:
    enum class Kind { progress, upToDate, updateAvailable };

    UpdateDialogWindow(Kind kind, QWidget* content);

    Kind kind() const { return m_kind; }
    QWidget* content() const { return m_content; }

    void setDefaultButton(QPushButton* button);
    void setCancelButton(QPushButton* button);
    QPushButton* defaultButton() const { return m_defaultButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }

    // The manual check a progress window stands for.
    UpdateCheck check() const { return m_check; }
    void setCheck(const UpdateCheck& check) { m_check = check; }

    // Centres the window on the screen it opens on.
    void centreOnScreen();

    static constexpr int windowWidth = 400;
    static constexpr int minimumHeight = 240;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    Kind m_kind;
    QWidget* m_content;
    QPointer<QPushButton> m_defaultButton;
    QPointer<QPushButton> m_cancelButton;
    UpdateCheck m_check;
};
