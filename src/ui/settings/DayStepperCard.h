#pragma once

#include "core/services/Preferences.h"
#include "ui/settings/SettingCard.h"

#include <QString>

class QLabel;
class StepperButton;

// A whole-day preference within a range, as a card: title, a summary line
// ("<prefix><value> days"), "-" value "+" and an explanation line. It shows
// the value the program uses, read as the program reads it (`Reading`), so a
// stored value the readers replace or take as a fraction shows as they take
// it. Each press reads that value again and moves it by one day (a fraction
// to the whole day next to it), never further out of the range; a value
// outside the range is shown as it is.
class DayStepperCard : public SettingCard {
    Q_OBJECT
public:
    enum class Reading {
        positive,  // Preference::positiveValue(): the default when not above 0
        number,    // Preference::numberValue(): any number, fractions kept
    };

    DayStepperCard(const Preference<qint64>& preference, Reading reading, qint64 lowerBound, qint64 upperBound,
                   const QString& title, const QString& summaryPrefix, const QString& explanation,
                   QWidget* parent = nullptr);

    // The value the program uses now.
    double usedValue() const;
    StepperButton* minusButton() const { return m_minus; }
    StepperButton* plusButton() const { return m_plus; }
    QLabel* summaryLabel() const { return m_summary; }
    QLabel* valueLabel() const { return m_value; }

private:
    void step(int delta);
    void refresh();

    Preference<qint64> m_preference;
    Reading m_reading;
    qint64 m_lower;
    qint64 m_upper;
    QString m_summaryPrefix;
    QLabel* m_summary;
    QLabel* m_value;
    StepperButton* m_minus;
    StepperButton* m_plus;
};
