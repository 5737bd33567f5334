#pragma once

#include <QDateTime>
#include <QWidget>

#include <optional>

class QDateEdit;
class QLabel;
class QPushButton;

// One date of the form ("Due Date" or "Defer Date"): while set, a date-only
// picker and a "Clear" button beside the label; while absent, a button that
// sets it to now. Picking another day keeps the time of day already held.
class DateFieldColumn : public QWidget {
    Q_OBJECT
public:
    DateFieldColumn(const QString& label, const QString& setTitle, QWidget* parent = nullptr);

    std::optional<QDateTime> date() const { return m_date; }
    // The owner's value; emits nothing.
    void setDate(const std::optional<QDateTime>& date);

    QDateEdit* picker() const { return m_picker; }
    QPushButton* setButton() const { return m_setButton; }
    QPushButton* clearButton() const { return m_clearButton; }

signals:
    void dateEdited(const std::optional<QDateTime>& date);

protected:
    void changeEvent(QEvent* event) override;

private:
    void sync();
    void edit(const std::optional<QDateTime>& date);
    void tintClear();

    std::optional<QDateTime> m_date;
    QLabel* m_label;
    QPushButton* m_clearButton;
    QDateEdit* m_picker;
    QPushButton* m_setButton;
};
