/*
 * Lays a small label over a host widget and holds it in the top-right corner, placing it before
 * each show and whenever the host resizes.
 */
#include "ui/common/SavingBadge.h"

#include "platform/StringTables.h"
#include "ui/common/RoundedBackdrop.h"

#include <QEvent>

SavingBadge::SavingBadge(QWidget* host) : QLabel(host), m_host(host) {
    setObjectName(QStringLiteral("savingBadge"));
    setText(StringTables::shared().string(QStringLiteral("Saving...")));
    setAccessibleName(text());
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    setFont(small);
    setContentsMargins(6, 6, 6, 6);
    setForegroundRole(QPalette::PlaceholderText);
    adjustSize();
    host->installEventFilter(this);
    hide();
}

void SavingBadge::setSaving(bool saving) {
    m_saving = saving;
    if (saving) {
        place();
        // Siblings added to the host after the badge would otherwise cover it.
        raise();
    }
    setVisible(saving);
}

bool SavingBadge::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_host && event->type() == QEvent::Resize) place();
    return QLabel::eventFilter(watched, event);
}

void SavingBadge::place() {
    if (!m_host) return;
    adjustSize();
    // Leaves 8 pixels at the right and top: a host 400 wide and a badge 80 wide give x = 312.
    move(m_host->width() - width() - 8, 8);
}

void SavingBadge::paintEvent(QPaintEvent* event) {
    RoundedBackdrop::paint(*this, {QPalette::PlaceholderText, 0.1, 4});
    QLabel::paintEvent(event);
}
