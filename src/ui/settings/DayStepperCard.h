#pragma once

#include "core/services/Preferences.h"
#include "ui/settings/SettingCard.h"

#include <QString>

class QLabel;
class StepperButton;

// A whole-day preference within a range, as a card: title, a summary line
// ("<prefix><value> days"), "-" value "+" and an explanation line. Each press
// reads the stored value again and moves it by exactly one, never out of the
// range; a stored value outside the range is shown as it is.
class DayStepperCard : public SettingCard {
    Q_OBJECT
public:
    DayStepperCard(const Preference<qint64>& preference, qint64 lowerBound, qint64 upperBound, const QString& title,
 const QString& summaryPrefix, const QString& explanation,
                   QWidget* parent = nullptr);

    qint64 storedValue() const;
    StepperButton* minusButton() const { return m_minus; }
    StepperButton* plusButton() const { return m_plus; }
    QLabel* summaryLabel() const { return m_summary; }
    QLabel* valueLabel() const { return m_value; }

private:
    void step(int delta);
    void refresh();

    QString m_key;
    qint64 m_default;
    qint64 m_lower;
    qint64 m_upper;
    QString m_summaryPrefix;
    QLabel* m_summary;
    QLabel* m_value;
    StepperButton* m_minus;
    StepperButton* m_plus;
};
