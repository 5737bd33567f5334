#pragma once

#include "core/services/Preferences.h"
#include "ui/settings/SettingCard.h"

#include <QString>

#include <optional>

class QLabel;
class ToggleSwitch;

// One Boolean setting as a card: title (with an optional shortcut badge),
// a two-line description and a switch; the help text is the card's tooltip
// and accessible description, and its accessible value reads "Enabled" or
// "Disabled".
//
// Bound to a preference, the switch shows the stored value (the default while
// the key is absent), stores each flip at once and follows changes made
// elsewhere. Showing the card writes nothing.
class ToggleCard : public SettingCard {
    Q_OBJECT
public:
    ToggleCard(const QString& title, const QString& description, const QString& helpText,
               const std::optional<QString>& badge = std::nullopt, QWidget* parent = nullptr);

    void bindToPreference(const Preference<bool>& preference);

    bool isOn() const;
    // Sets the switch without telling anyone (the pane's own copy of a value).
    void setOn(bool on);
    ToggleSwitch* toggle() const { return m_switch; }
    QLabel* badgeLabel() const { return m_badge; }
    QString title() const { return m_title; }
    QString accessibleValueText() const;

signals:
    // The user flipped the switch.
    void toggledByUser(bool on);
    // The bound preference changed, from this card or from elsewhere.
    void boundValueChanged(bool on);

private:
    void showStoredValue();

    QString m_title;
    ToggleSwitch* m_switch;
    QLabel* m_badge = nullptr;
    QString m_key;
    bool m_default = false;
    bool m_shown = false;
};
