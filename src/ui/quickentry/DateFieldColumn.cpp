/*
 * Holds one optional date and lets the user set, move or clear it. The user's actions end in
 * edit(), which stores the value, updates the widgets through sync() and emits dateEdited; the
 * owner's setDate() does the same without the signal. sync() derives from the stored date alone
 * which controls are visible.
 */
#include "ui/quickentry/DateFieldColumn.h"

#include "core/services/ZonedDays.h"
#include "platform/Clock.h"
#include "ui/quickentry/FormCard.h"
#include "ui/quickentry/SuggestionDelegate.h"

#include <QDateEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

DateFieldColumn::DateFieldColumn(const QString& label, const QString& setTitle, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // The row keeps the height of "Clear" while it is hidden, so both date
    // columns line up.
    auto* labelRowHolder = new QWidget(this);
    auto* labelRow = new QHBoxLayout(labelRowHolder);
    labelRow->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(label, labelRowHolder);
    m_label->setFont(FormCard::labelFont(font()));
    m_clearButton = new QPushButton(QStringLiteral("Clear"), labelRowHolder);
    m_clearButton->setFlat(true);
    m_clearButton->setAutoDefault(false);
    m_clearButton->setCursor(Qt::PointingHandCursor);
    m_clearButton->setAccessibleName(QStringLiteral("Clear ") + label);
    QFont caption = font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    m_clearButton->setFont(caption);
    labelRow->addWidget(m_label);
    labelRow->addStretch(1);
    labelRow->addWidget(m_clearButton);
    // Measured after the smaller font is set, since the size hint depends on it.
    labelRowHolder->setFixedHeight(m_clearButton->sizeHint().height());
    column->addWidget(labelRowHolder);

    m_picker = new QDateEdit(this);
    m_picker->setCalendarPopup(true);
    m_picker->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    m_picker->setAccessibleName(label);
    m_picker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_label->setBuddy(m_picker);
    column->addWidget(m_picker);

    m_setButton = new QPushButton(setTitle, this);
    m_setButton->setAutoDefault(false);
    m_setButton->setAccessibleName(setTitle);
    auto* setRow = new QHBoxLayout;
    setRow->setContentsMargins(0, 0, 0, 0);
    setRow->addWidget(m_setButton);
    setRow->addStretch(1);
    column->addLayout(setRow);
    column->addStretch(1);

    connect(m_clearButton, &QPushButton::clicked, this, [this] { edit(std::nullopt); });
    connect(m_setButton, &QPushButton::clicked, this, [this] {
        // edit() comes first because it makes the picker visible, ready to take the focus.
        edit(Clock::shared().now().toLocalTime());
        m_picker->setFocus(Qt::OtherFocusReason);
    });
    connect(m_picker, &QDateEdit::dateChanged, this, [this](QDate day) {
        if (!m_date || !day.isValid()) return;
        // The picker shows local days, so the comparison is made in local time. With 3 May 14:30
        // held and 10 May picked, daysTo() gives 7 and the result is 10 May 14:30.
        const QDateTime shown = m_date->toLocalTime();
        if (shown.date() == day) return;
        // The same clock time on the day picked, past a clock change that skips it.
        edit(addCalendarDays(shown, shown.date().daysTo(day)));
    });
    tintClear();
    sync();
}

void DateFieldColumn::setDate(const std::optional<QDateTime>& date) {
    if (m_date == date) return;
    m_date = date;
    sync();
}

void DateFieldColumn::edit(const std::optional<QDateTime>& date) {
    // An owner that answers dateEdited by calling setDate() with the same value causes no further
    // change. The signal goes out last, so a receiver that reads date() finds the new value.
    if (m_date == date) return;
    m_date = date;
    sync();
    emit dateEdited(date);
}

void DateFieldColumn::sync() {
    const bool set = m_date.has_value();
    m_clearButton->setVisible(set);
    m_picker->setVisible(set);
    m_setButton->setVisible(!set);
    if (set) {
        // Keeps this write from coming back through the dateChanged handler as if the user had
        // picked a day.
        const QSignalBlocker quiet(m_picker);
        m_picker->setDate(m_date->toLocalTime().date());
    }
}

void DateFieldColumn::tintClear() {
    QPalette p = m_clearButton->palette();
    p.setColor(QPalette::ButtonText, SuggestionDelegate::accentColor(palette()));
    m_clearButton->setPalette(p);
}

void DateFieldColumn::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The colour set on the button does not follow the theme by itself. Setting it sends the
    // palette event to the button, not to this column, so this does not loop.
    if (event->type() == QEvent::PaletteChange) tintClear();
}
