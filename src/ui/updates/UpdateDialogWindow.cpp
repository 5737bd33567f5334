/*
 * Wraps one dialog content in a window of fixed size and routes Return and Escape to chosen
 * buttons. The constructor measures the content, so it must arrive fully built with its width set;
 * the buttons are assigned afterwards, and centring comes last, before the window is shown.
 */
#include "ui/updates/UpdateDialogWindow.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

UpdateDialogWindow::UpdateDialogWindow(Kind kind, QWidget* content)
    : QDialog(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_kind(kind),
      m_content(content) {
    // Closing deletes the window, so it must be created with new, and holders need a QPointer to
    // notice.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setSizeGripEnabled(false);
    // The content keeps its width and is as tall as its wrapped texts need.
    if (QLayout* inner = content->layout()) inner->activate();
    const int contentHeight = content->hasHeightForWidth() ? content->heightForWidth(content->width())
                                                           : content->sizeHint().height();
    // Never less than the content's own minimum, even if the measured height is smaller.
    content->setFixedHeight(qMax(contentHeight, content->minimumSizeHint().height()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    // Adding the content makes it a child of the window, which then deletes it.
    layout->addWidget(content, 0, Qt::AlignHCenter);
    layout->addStretch();
    // Content 180 high gives a window of 240, the stretches sharing the other 60; content 310 high
    // gives 310.
    setFixedSize(windowWidth, qMax(minimumHeight, content->height()));
}

void UpdateDialogWindow::setDefaultButton(QPushButton* button) {
    m_defaultButton = button;
    button->setDefault(true);
}

void UpdateDialogWindow::setCancelButton(QPushButton* button) { m_cancelButton = button; }

void UpdateDialogWindow::centreOnScreen() {
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // With no screen at all the window stays where it is.
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
}

void UpdateDialogWindow::keyPressEvent(QKeyEvent* event) {
    // Enter on the keypad carries KeypadModifier and passes; Shift+Return, for instance, goes to
    // QDialog instead.
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QDialog::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Escape:
        // Not QDialog's reject(): only a window with a cancel button answers Escape.
        if (m_cancelButton && m_cancelButton->isEnabled()) m_cancelButton->click();
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_defaultButton && m_defaultButton->isEnabled()) m_defaultButton->click();
        // Accepted even without a usable button, so the key goes no further.
        event->accept();
        return;
    default: QDialog::keyPressEvent(event);
    }
}
