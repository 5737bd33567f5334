/*
 * Clicks an enabled button, then runs the follow-up if one is set.
 */
#include "ui/settings/PressActionButton.h"

void PressActionButton::accessiblePress() {
    if (!isEnabled()) return;
    click();
    if (m_followUp) m_followUp();
}
