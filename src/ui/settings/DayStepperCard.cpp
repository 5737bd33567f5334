/*
 * Draws the card and keeps its texts and buttons in line with the stored preference, of which it
 * holds no copy. A press runs step(), which writes the preference and then calls refresh(); a
 * change made elsewhere arrives through the defaults' signal and ends in the same refresh().
 */
#include "ui/settings/DayStepperCard.h"

#include "platform/UserDefaults.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/StepperButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

DayStepperCard::DayStepperCard(const Preference<qint64>& preference, Reading reading, qint64 lowerBound,
                               qint64 upperBound, const QString& title, const QString& summaryPrefix,
                               const QString& explanation, QWidget* parent)
    : SettingCard(parent),
      m_preference(preference),
      m_reading(reading),
      m_lower(lowerBound),
      m_upper(upperBound),
      m_summaryPrefix(summaryPrefix),
      m_summary(SettingsStyle::label({}, SettingsStyle::captionFont(), true, this)),
      m_value(SettingsStyle::label({}, SettingsStyle::subheadlineMediumFont(), false, this)),
      m_minus(new StepperButton(QStringLiteral("-"), this)),
      m_plus(new StepperButton(QStringLiteral("+"), this)) {
    // GeneralSettingsPane::stepper() finds the card by this name, so the prefix must be the same
    // in both places.
    setObjectName(QStringLiteral("stepper:") + m_preference.name());
    auto* row = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(SettingsStyle::label(title, SettingsStyle::subheadlineMediumFont(), false, this));
    texts->addWidget(m_summary);
    row->addLayout(texts, 1);
    auto* controls = new QHBoxLayout;
    controls->setSpacing(8);
    m_value->setWordWrap(false);
    m_value->setMinimumWidth(20);
    m_value->setAlignment(Qt::AlignCenter);
    controls->addWidget(m_minus);
    controls->addWidget(m_value);
    controls->addWidget(m_plus);
    row->addLayout(controls);
    contentLayout()->addLayout(row);
    contentLayout()->addWidget(SettingsStyle::label(explanation, SettingsStyle::captionFont(), true, this));

    m_minus->setAccessibleName(QStringLiteral("Decrease ") + title);
    m_plus->setAccessibleName(QStringLiteral("Increase ") + title);
    m_minus->setObjectName(QStringLiteral("minus"));
    m_plus->setObjectName(QStringLiteral("plus"));
    connect(m_minus, &QPushButton::clicked, this, [this] { step(-1); });
    connect(m_plus, &QPushButton::clicked, this, [this] { step(+1); });
    // The signal covers other keys too, so those are filtered out by name.
    connect(&UserDefaults::standard(), &UserDefaults::valueChanged, this, [this](const QString& changed) {
        if (changed == m_preference.name()) refresh();
    });
    refresh();
}

double DayStepperCard::usedValue() const {
    return m_reading == Reading::positive ? double(m_preference.positiveValue()) : m_preference.numberValue();
}

void DayStepperCard::step(int delta) {
    // Read again at the press: a value changed elsewhere is stepped from its
    // new amount, a fraction to the whole day next to it.
    const double current = usedValue();
    // From 3.5, "-" gives 4 - 1 = 3 and "+" gives 3 + 1 = 4. With a range of 1 to 14, a stored 20
    // can only go down, to 19, and 0.5 can only go up, to 1.
    if (delta < 0 && current > m_lower) m_preference.set(qint64(std::ceil(current)) - 1);
    if (delta > 0 && current < m_upper) m_preference.set(qint64(std::floor(current)) + 1);
    refresh();
}

void DayStepperCard::refresh() {
    const double value = usedValue();
    // Formatting a double drops trailing zeros, so 7 shows as "7" and 2.5 as "2.5".
    const QString digits = QString::number(value);
    m_summary->setText(m_summaryPrefix + digits + QStringLiteral(" days"));
    m_value->setText(digits);
    m_value->setAccessibleName(digits);
    // Outside the range only the button leading back stays enabled: at 20 of at most 14 that is
    // "-".
    m_minus->setEnabled(value > m_lower);
    m_plus->setEnabled(value < m_upper);
}
