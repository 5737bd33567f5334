#pragma once

#include "ui/common/KeyActionButton.h"

// A screen's "Refresh" button, with a clockwise arrow in the colour of the
// button's text. A click runs `refresh`; so do Space and Return, unless
// `busy` answers true, when the key goes on to the screen around it.
class RefreshButton : public KeyActionButton {
public:
    RefreshButton(const QString& name, const QString& accessibleName, std::function<bool()> busy,
                  std::function<void()> refresh, QWidget* parent);

protected:
    void changeEvent(QEvent* event) override;

private:
    void tint();
};
