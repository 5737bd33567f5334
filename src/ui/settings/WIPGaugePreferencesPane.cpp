/*
 * Lays out a scrolling settings page for a work-in-progress gauge and keeps it in step with a
 * WIPGaugeSettings object. A flip or slider move goes to a setter of that object, and its change
 * signals run refreshFromSettings, which rereads the values shown, so changes made elsewhere take
 * the same way in. The preview's example count is separate: it lives in the pane and leaves the
 * settings alone. All sections must be built before the first refresh, which uses their widgets
 * without checking them.
 */
#include "ui/settings/WIPGaugePreferencesPane.h"

#include "core/board/WIPGaugeSettings.h"
#include "ui/common/RoundedBackdrop.h"
#include "ui/settings/SettingCard.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/StepperButton.h"
#include "ui/settings/ToggleCard.h"
#include "ui/settings/WIPGaugePreview.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

namespace {
QLabel* valueLabel(QWidget* parent) {
    QLabel* label = SettingsStyle::label({}, SettingsStyle::subheadlineMediumFont(), false, parent);
    label->setWordWrap(false);
    // Keeps the minus and plus buttons from shifting when the count between them goes from one
    // digit to two, as from 5 to 10.
    label->setMinimumWidth(30);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

}  // namespace

// The settings are held by reference and must outlive the pane. The build methods parent their
// widgets to m_details, so it has to exist before they run.
WIPGaugePreferencesPane::WIPGaugePreferencesPane(WIPGaugeSettings& settings, QWidget* parent)
    : QScrollArea(parent), m_settings(settings) {
    using namespace SettingsStyle;
    const auto [page, column] = startPane(this, QStringLiteral("WIPGaugePreferencesView"), QStringLiteral("WIP Gauge"),
                                          QStringLiteral("Configure Work In Progress monitoring"));

    // Not bound to a preference, so the card writes nothing itself: a flip reaches the settings
    // through toggledByUser, and refreshFromSettings sets the switch from there.
    m_enable = new ToggleCard(QStringLiteral("Enable WIP Pressure Gauge"),
                              QStringLiteral("Display a visual indicator of your current work in progress"),
                              QStringLiteral("When enabled, a gauge will appear in the toolbar to monitor your work in "
                                             "progress levels"),
                              std::nullopt, page);
    m_enable->setObjectName(QStringLiteral("toggle:isEnabled"));
    connect(m_enable, &ToggleCard::toggledByUser, &m_settings, &WIPGaugeSettings::setIsEnabled);
    column->addWidget(section(QStringLiteral("WIP Gauge"),
                              QStringLiteral("Monitor Work In Progress levels across your board"), {m_enable}, page));

    // The sections shown only while the gauge is on.
    m_details = new QWidget(page);
    m_details->setObjectName(QStringLiteral("wipGaugeDetails"));
    auto* details = new QVBoxLayout(m_details);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(32);
    details->addWidget(buildPreviewSection());
    details->addWidget(buildThresholdsSection());
    details->addWidget(buildOptionsSection());
    details->addWidget(buildLegendSection());

    column->addWidget(m_details);
    column->addStretch(1);
    setWidget(page);

    // One slot rereads everything for all four signals, so it does not matter which values a
    // setter touched while keeping the warning at or below the maximum.
    connect(&m_settings, &WIPGaugeSettings::isEnabledChanged, this, &WIPGaugePreferencesPane::refreshFromSettings);
    connect(&m_settings, &WIPGaugeSettings::warnThresholdChanged, this, &WIPGaugePreferencesPane::refreshFromSettings);
    connect(&m_settings, &WIPGaugeSettings::maxThresholdChanged, this, &WIPGaugePreferencesPane::refreshFromSettings);
    connect(&m_settings, &WIPGaugeSettings::includeQueueColumnsChanged, this,
            &WIPGaugePreferencesPane::refreshFromSettings);
    // The example label is created empty; this first call gives it its text, hands the count to
    // the preview and sets which stepper buttons can be used.
    setExampleCount(40);
    refreshFromSettings();
}

// Besides the card, this fills m_preview, m_minus, m_plus and m_exampleLabel, which
// setExampleCount uses, so it must run before the first call of that method.
QWidget* WIPGaugePreferencesPane::buildPreviewSection() {
    using namespace SettingsStyle;
    auto* previewCard = new SettingCard(m_details);
    previewCard->contentLayout()->setSpacing(16);
    // The strip behind the preview gauge: the window colour at half strength, rounded.
    auto* strip = new RoundedBackdrop({QPalette::Window, 0.5, 8}, previewCard);
    auto* stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(0, 12, 0, 12);
    m_preview = new WIPGaugePreview(m_settings, strip);
    // Equal stretches on both sides keep the preview centred in the strip.
    stripRow->addStretch(1);
    stripRow->addWidget(m_preview);
    stripRow->addStretch(1);
    previewCard->contentLayout()->addWidget(strip);
    auto* rule = new QFrame(previewCard);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Plain);
    rule->setObjectName(QStringLiteral("previewDivider"));
    // The style sheet fixes the palette colour of this moment; changeEvent asks for new colours
    // when the palette changes.
    rule->setStyleSheet(QStringLiteral("color: %1").arg(separator(palette()).name()));
    previewCard->contentLayout()->addWidget(rule);
    auto* countRow = new QHBoxLayout;
    auto* countTexts = new QVBoxLayout;
    countTexts->setSpacing(4);
    countTexts->addWidget(label(QStringLiteral("Example WIP Count"), subheadlineMediumFont(), false, previewCard));
    countTexts->addWidget(label(QStringLiteral("Adjust to see how the gauge appears at different levels"), captionFont(),
                                true, previewCard));
    countRow->addLayout(countTexts, 1);
    m_minus = new StepperButton(QStringLiteral("-"), previewCard);
    m_minus->setObjectName(QStringLiteral("exampleMinus"));
    m_minus->setAccessibleName(QStringLiteral("Decrease example WIP count"));
    m_plus = new StepperButton(QStringLiteral("+"), previewCard);
    m_plus->setObjectName(QStringLiteral("examplePlus"));
    m_plus->setAccessibleName(QStringLiteral("Increase example WIP count"));
    m_exampleLabel = valueLabel(previewCard);
    m_exampleLabel->setObjectName(QStringLiteral("exampleCount"));
    auto* stepper = new QHBoxLayout;
    stepper->setSpacing(8);
    stepper->addWidget(m_minus);
    stepper->addWidget(m_exampleLabel);
    stepper->addWidget(m_plus);
    countRow->addLayout(stepper);
    previewCard->contentLayout()->addLayout(countRow);
    connect(m_minus, &QPushButton::clicked, this, [this] {
        // In steps of five the count runs 40, 35 and so on to 5 and then 0, where this check stops
        // it from going negative.
        if (m_example >= 1) setExampleCount(m_example - step);
    });
    connect(m_plus, &QPushButton::clicked, this, [this] {
        // The same limit that setExampleCount uses to disable the button, so the count stops
        // growing once it reaches the top of the maximum threshold's range.
        if (m_example < maxHigh) setExampleCount(m_example + step);
    });
    return section(QStringLiteral("Preview"), QStringLiteral("Preview how the gauge will appear with current settings"),
                   {previewCard}, m_details);
}

QWidget* WIPGaugePreferencesPane::buildThresholdsSection() {
    // thresholdCard writes the new slider and label into the members passed by address, so the
    // names and connections below have to come after both calls.
    QWidget* warnCard = thresholdCard(QStringLiteral("Warning Threshold"),
                                      QStringLiteral("The gauge turns amber when WIP exceeds this value"), warnLow,
                                      warnHigh, &m_warnSlider, &m_warnValue, m_details);
    QWidget* maxCard = thresholdCard(QStringLiteral("Maximum Threshold"),
                                     QStringLiteral("The gauge turns red when WIP exceeds this value"), maxLow, maxHigh,
                                     &m_maxSlider, &m_maxValue, m_details);
    m_warnSlider->setObjectName(QStringLiteral("warnSlider"));
    m_maxSlider->setObjectName(QStringLiteral("maxSlider"));
    // A value between steps (a screen reader may set any) moves on to the
    // nearest step first; the setters keep warning <= maximum.
    connect(m_warnSlider, &QSlider::valueChanged, this, [this](int value) {
        // With 37 set, the slider is moved to 35, which runs this handler again inside the first
        // call; the inner run stores 35 and the outer one does nothing more. The settings
        // therefore receive stepped values alone.
        if (const int stepped = onStep(value); stepped != value) m_warnSlider->setValue(stepped);
        else m_settings.setWarnThreshold(value);
    });
    // Works like the warning slider. Storing a value leads back to refreshFromSettings, which sets
    // both sliders with their signals blocked, so the round trip ends there.
    connect(m_maxSlider, &QSlider::valueChanged, this, [this](int value) {
        if (const int stepped = onStep(value); stepped != value) m_maxSlider->setValue(stepped);
        else m_settings.setMaxThreshold(value);
    });
    return SettingsStyle::section(QStringLiteral("Thresholds"), QStringLiteral("Configure warning and maximum WIP thresholds"),
                                  {warnCard, maxCard}, m_details);
}

QWidget* WIPGaugePreferencesPane::buildOptionsSection() {
    // Unbound like the enable card: the settings object stores the flag, and refreshFromSettings
    // puts it back on the switch.
    m_queue = new ToggleCard(QStringLiteral("Include Queue Columns"), QStringLiteral("Count tasks in Queue columns as part of WIP"),
                             QStringLiteral("When enabled, tasks in Queue columns are counted towards your WIP total. When "
                                            "disabled, only Active columns are counted."),
                             std::nullopt, m_details);
    m_queue->setObjectName(QStringLiteral("toggle:includeQueueColumns"));
    connect(m_queue, &ToggleCard::toggledByUser, &m_settings, &WIPGaugeSettings::setIncludeQueueColumns);
    return SettingsStyle::section(QStringLiteral("Options"),
                                  QStringLiteral("Configure which columns are included in WIP calculations"), {m_queue},
                                  m_details);
}

// "Status Indicators": the gauge's four states, with no description line.
QWidget* WIPGaugePreferencesPane::buildLegendSection() {
    using namespace SettingsStyle;
    // The rows are fixed text and do not follow the settings or the example count.
    auto* legend = new SettingCard(m_details);
    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(0, 4, 0, 0);
    rows->setSpacing(8);
    const QList<std::pair<QString, QString>> states{
        {QStringLiteral("\u2705"), QStringLiteral("Healthy level - WIP within capacity")},
        {QStringLiteral("\u26A1\uFE0F"), QStringLiteral("Approaching capacity - WIP near warning threshold")},
        {QStringLiteral("\u26A0\uFE0F"), QStringLiteral("At maximum capacity - WIP at maximum threshold")},
        {QStringLiteral("\U0001F525"), QStringLiteral("Overloaded - WIP exceeds maximum threshold")},
    };
    for (const auto& [emoji, text] : states) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        QFont emojiFont = bodyFont();
        // The colour emoji face first, so the four marks look as they do on the gauge.
        emojiFont.setFamilies({QStringLiteral("Noto Color Emoji"), emojiFont.family()});
        QLabel* symbol = label(emoji, emojiFont, false, legend);
        // One fixed width for the symbols lines up the descriptions, however wide each emoji is
        // drawn.
        symbol->setFixedWidth(24);
        symbol->setAlignment(Qt::AlignCenter);
        symbol->setWordWrap(false);
        row->addWidget(symbol);
        QLabel* description = label(text, captionFont(), true, legend);
        description->setObjectName(QStringLiteral("legendRow"));
        row->addWidget(description, 1);
        rows->addLayout(row);
    }
    legend->contentLayout()->addLayout(rows);
    // Put together by hand from a header and the card, because the section() calls used for the
    // other parts take a description. The object name and the spacing are set here for the same
    // reason.
    auto* info = new QWidget(m_details);
    info->setObjectName(QStringLiteral("section:Status Indicators"));
    auto* infoLayout = new QVBoxLayout(info);
    infoLayout->setContentsMargins(0, 0, 0, 0);
    infoLayout->setSpacing(16);
    infoLayout->addWidget(sectionHeader(QStringLiteral("Status Indicators"), info));
    infoLayout->addWidget(legend);
    return info;
}

// Builds a card with a title, the current value and a slider from low to high. The slider and
// value label go back through the two pointers, which must not be null; the card owns both
// widgets. The value label stays empty until refreshFromSettings fills it.
QWidget* WIPGaugePreferencesPane::thresholdCard(const QString& title, const QString& description, int low, int high,
                                                QSlider** slider, QLabel** value, QWidget* parent) {
    using namespace SettingsStyle;
    auto* card = new SettingCard(parent);
    auto* header = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(label(title, subheadlineMediumFont(), false, card));
    texts->addWidget(label(description, captionFont(), true, card));
    header->addLayout(texts, 1);
    *value = valueLabel(card);
    header->addWidget(*value);
    card->contentLayout()->addLayout(header);
    *slider = new QSlider(Qt::Horizontal, card);
    // The slider holds the threshold itself, which is what a screen reader
    // reads and sets; a drag, a click or a key lands on a multiple of five.
    (*slider)->setRange(low, high);
    (*slider)->setSingleStep(step);
    (*slider)->setPageStep(step);
    // The lambda below outlives this call, so it captures the slider itself and not the caller's
    // pointer to a pointer.
    QSlider* moved = *slider;
    // Qt emits actionTriggered after moving the slider position but before the value follows, so
    // rounding here comes in time: a drag from 40 to 43 is turned into 45 and valueChanged reports
    // 45 directly. A plain setValue does not pass through here, which is why the valueChanged
    // handlers round as well.
    connect(moved, &QAbstractSlider::actionTriggered, moved,
            [moved](int) { moved->setSliderPosition(onStep(moved->sliderPosition())); });
    (*slider)->setAccessibleName(title);
    (*slider)->setAccessibleDescription(description);
    card->contentLayout()->addWidget(*slider);
    auto* ends = new QHBoxLayout;
    QFont tiny = captionFont();
    tiny.setPointSizeF(tiny.pointSizeF() * 0.9);
    // The two ends of the range are printed under the slider, taken from the same numbers that set
    // it.
    ends->addWidget(label(QString::number(low), tiny, true, card));
    ends->addStretch(1);
    QLabel* top = label(QString::number(high), tiny, true, card);
    top->setWordWrap(false);
    ends->addWidget(top);
    card->contentLayout()->addLayout(ends);
    return card;
}

// The one place that changes m_example, so label, preview and buttons stay in agreement. The count
// is not clamped here; the click handlers check the limits before they call.
void WIPGaugePreferencesPane::setExampleCount(qint64 count) {
    m_example = count;
    m_exampleLabel->setText(QString::number(count));
    m_preview->setCount(count);
    // Minus goes grey at 0 and plus at maxHigh, matching the checks in the click handlers.
    m_minus->setEnabled(count >= 1);
    m_plus->setEnabled(count <= maxHigh - 1);
}

// Copies the settings into the widgets and writes nothing back. It runs once at the end of the
// constructor and then after each change signal of the settings.
void WIPGaugePreferencesPane::refreshFromSettings() {
    // setOn does not emit toggledByUser, so showing a value here does not call the setter again.
    m_enable->setOn(m_settings.isEnabled());
    m_queue->setOn(m_settings.includeQueueColumns());
    // Hiding the one container takes preview, thresholds, options and legend away together; their
    // widgets live on and are still updated while hidden.
    m_details->setVisible(m_settings.isEnabled());
    // A stored value off the range or the step is shown as it is and not rewritten.
    m_warnValue->setText(QString::number(m_settings.warnThreshold()));
    m_maxValue->setText(QString::number(m_settings.maxThreshold()));
    {
        // Without the blocker, a stored 12 would reach the valueChanged handler, be rounded to 10
        // and be saved. The slider limits a value outside its range to the nearest end, while the
        // label above still shows the stored number.
        const QSignalBlocker block(m_warnSlider);
        m_warnSlider->setValue(m_settings.warnThreshold());
    }
    {
        const QSignalBlocker block(m_maxSlider);
        m_maxSlider->setValue(m_settings.maxThreshold());
    }
    // The thresholds may have changed while the example count has not, so the preview is told to
    // repaint even though setCount was not called.
    m_preview->update();
}

// Logs the settings as they stand each time the pane is shown, which can happen more than once in
// its life.
void WIPGaugePreferencesPane::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    debug(QStringLiteral("WIPGaugePreferencesView appeared - enabled: %1, warn: %2, max: %3")
              .arg(m_settings.isEnabled() ? QStringLiteral("true") : QStringLiteral("false"),
                   QString::number(m_settings.warnThreshold()), QString::number(m_settings.maxThreshold())));
}

void WIPGaugePreferencesPane::changeEvent(QEvent* event) {
    QScrollArea::changeEvent(event);
    // Colours written into style sheets, such as the preview divider's, do not follow a new
    // palette by themselves. The base class handles the event first.
    if (event->type() == QEvent::PaletteChange) SettingsStyle::refreshColours(this);
}
