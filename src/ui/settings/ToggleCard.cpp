/*
 * Wraps a switch in a labelled card and, once bound, ties it to a stored Boolean preference. A
 * user's click writes the key and emits toggledByUser, while UserDefaults' valueChanged signal
 * brings stored changes back through showStoredValue. An unbound card has an empty key and leaves
 * storing to its listeners.
 */
#include "ui/settings/ToggleCard.h"

#include "platform/UserDefaults.h"
#include "ui/settings/SettingsAccessibility.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/ToggleSwitch.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

ToggleCard::ToggleCard(const QString& title, const QString& description, const QString& helpText,
                       const std::optional<QString>& badge, QWidget* parent)
    : SettingCard(parent), m_title(title), m_switch(new ToggleSwitch(this)) {
    SettingsAccessibility::install();
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    QLabel* titleLabel = SettingsStyle::label(title, SettingsStyle::subheadlineMediumFont(), false, this);
    titleLabel->setWordWrap(false);
    titleRow->addWidget(titleLabel);
    // The optional itself is tested, so an empty string still makes a badge; std::nullopt leaves
    // it out.
    if (badge) {
        m_badge = new QLabel(*badge, this);
        m_badge->setObjectName(QStringLiteral("shortcutBadge"));
        // Shortcut text is shown as typed, even if it contains characters such as "<".
        m_badge->setTextFormat(Qt::PlainText);
        m_badge->setFont(SettingsStyle::captionMediumFont());
        m_badge->setProperty("shortcutBadge", true);
        m_badge->setStyleSheet(SettingsStyle::badgeStyleSheet(palette()));
        titleRow->addWidget(m_badge);
    }
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    QLabel* descriptionLabel = SettingsStyle::label(description, SettingsStyle::captionFont(), true, this);
    // Two lines at most.
    descriptionLabel->setMaximumHeight(descriptionLabel->fontMetrics().lineSpacing() * 2 + 2);
    texts->addWidget(descriptionLabel);
    row->addLayout(texts, 1);
    row->addWidget(m_switch, 0, Qt::AlignTop);
    contentLayout()->addLayout(row);

    setToolTip(helpText);
    setAccessibleName(title);
    setAccessibleDescription(helpText);
    m_switch->setAccessibleName(title);
    m_switch->setAccessibleDescription(helpText);
    m_switch->setToolTip(helpText);

    connect(m_switch, &ToggleSwitch::clicked, this, [this](bool on) {
        // The key is empty until bindToPreference runs, so an unbound card skips the write.
        if (!m_key.isEmpty()) UserDefaults::standard().setBool(m_key, on);
        emit toggledByUser(on);
        // The value belongs to the card, not just the switch, so assistive technology is told
        // about the card too. setOn sends no such event.
        QAccessibleValueChangeEvent event(this, accessibleValueText());
        QAccessible::updateAccessibility(&event);
    });
}

// Bind a card once, as each call adds another valueChanged connection. The first showStoredValue
// sets m_shown without emitting boundValueChanged.
void ToggleCard::bindToPreference(const Preference<bool>& preference) {
    m_key = preference.name();
    m_default = preference.defaultValue();
    setObjectName(QStringLiteral("toggle:") + m_key);
    showStoredValue();
    connect(&UserDefaults::standard(), &UserDefaults::valueChanged, this, [this](const QString& changed) {
        if (changed != m_key) return;
        // The comparison uses m_shown, not the switch, which a click has already flipped. If the
        // default is true and the key is then stored as true, nothing is emitted.
        const bool before = m_shown;
        showStoredValue();
        if (m_shown != before) emit boundValueChanged(m_shown);
    });
}

void ToggleCard::showStoredValue() {
    // An absent key yields the default, so removing a stored value also brings the switch back to
    // it.
    m_shown = UserDefaults::standard().boolValue(m_key).value_or(m_default);
    setOn(m_shown);
}

bool ToggleCard::isOn() const { return m_switch->isChecked(); }

void ToggleCard::setOn(bool on) {
    // Silences toggled, which setChecked would emit. Neither m_shown nor the stored value changes
    // here.
    const QSignalBlocker block(m_switch);
    m_switch->setChecked(on);
}

QString ToggleCard::accessibleValueText() const {
    return isOn() ? QStringLiteral("Enabled") : QStringLiteral("Disabled");
}
