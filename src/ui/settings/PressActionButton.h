#pragma once

#include <QPushButton>

#include <functional>

// A push button whose screen-reader press action can do more than a click:
// the follow-up runs after the click, only when assistive technology
// activates the button (a pointer click never runs it).
class PressActionButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

    void setAccessiblePressFollowUp(std::function<void()> followUp) { m_followUp = std::move(followUp); }
    // What the accessible press action does: click, then the follow-up.
    void accessiblePress();

private:
    std::function<void()> m_followUp;
};
