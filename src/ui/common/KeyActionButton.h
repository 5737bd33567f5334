#pragma once

#include <QPushButton>

#include <functional>

// A button that runs its action once per press of Space or Return while it
// has focus (a plain push button would click on the release of Space and
// ignore Return). The action answers whether it handled the key; a key it
// did not handle goes on to the screen around it.
class KeyActionButton : public QPushButton {
public:
    KeyActionButton(const QString& text, std::function<bool()> onKey, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    std::function<bool()> m_onKey;
};
