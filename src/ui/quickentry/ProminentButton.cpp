/*
 * Fills an enabled button with the highlight colours of its parent's palette, taken again when the
 * button's palette or parent changes. The disabled colour group is left as inherited.
 */
#include "ui/quickentry/ProminentButton.h"

#include <QApplication>
#include <QEvent>

ProminentButton::ProminentButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setAutoDefault(false);
    applyColors();
}

void ProminentButton::applyColors() {
    // setPalette sends a PaletteChange straight back to changeEvent; without this flag the two
    // would call each other without end.
    m_applying = true;
    QPalette inherited = parentWidget() ? parentWidget()->palette() : QApplication::palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        inherited.setColor(group, QPalette::Button, inherited.color(group, QPalette::Highlight));
        inherited.setColor(group, QPalette::ButtonText, inherited.color(group, QPalette::HighlightedText));
    }
    setPalette(inherited);
    m_applying = false;
}

void ProminentButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_applying) applyColors();
    if (event->type() == QEvent::ParentChange) applyColors();
}
