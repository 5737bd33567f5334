/*
 * Builds and paints a card that shows one task source and reports what the user does with it. Its
 * state is two flags, m_enabled and m_connected. A click on the switch, a press on the row around
 * it and a screen reader action all end in the switch's clicked signal, which updates m_enabled,
 * redraws the card and emits toggledByUser; the setters change the same flags without a signal.
 * refreshLook turns flags and palette into icon, texts, margins and button visibility, while
 * paintEvent draws the background from them.
 */
#include "ui/settings/TaskSourceCard.h"

#include "platform/IconMap.h"
#include "ui/settings/PaneColours.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/ToggleSwitch.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The source switch reads "enabled"/"disabled" as its value to a screen
// reader, keeps its check state and can be pressed or toggled.
class SourceSwitchAccessible : public QAccessibleWidget {
public:
    explicit SourceSwitchAccessible(ToggleSwitch* toggle) : QAccessibleWidget(toggle, QAccessible::CheckBox) {}
    QString text(QAccessible::Text t) const override {
        // The value comes from a dynamic property that refreshLook rewrites on each change, so
        // this class keeps no copy of the state.
        if (t == QAccessible::Value) return widget()->property("accessibleValue").toString();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        // The cast relies on the constructor, which accepts nothing but a ToggleSwitch.
        s.checked = static_cast<ToggleSwitch*>(widget())->isChecked();
        return s;
    }
    QStringList actionNames() const override { return {pressAction(), toggleAction()}; }
    void doAction(const QString& name) override {
        // click() rather than setChecked(), because the card listens to clicked: a screen reader's
        // action then takes the same path as the mouse and ends in toggledByUser.
        if (name == pressAction() || name == toggleAction()) static_cast<ToggleSwitch*>(widget())->click();
    }
};

// Qt offers every kind of object to an installed factory. Returning null for anything but a
// ToggleSwitch marked with the sourceSwitch property leaves those objects, including the switches
// of other cards, to the remaining factories.
QAccessibleInterface* sourceSwitchFactory(const QString&, QObject* object) {
    auto* toggle = qobject_cast<ToggleSwitch*>(object);
    if (toggle && toggle->property("sourceSwitch").toBool()) return new SourceSwitchAccessible(toggle);
    return nullptr;
}

}  // namespace

// The title doubles as the lookup key. The match is exact and case-sensitive, so "OmniFocus" gets
// its check mark while "omnifocus" falls through to the question mark.
QString TaskSourceCard::iconFor(const QString& title) {
    if (title == QLatin1String("OmniFocus")) return QStringLiteral("checkmark.circle");
    if (title == QLatin1String("Reminders Folder")) return QStringLiteral("list.bullet.rectangle");
    if (title == QLatin1String("Plain Text Tasks")) return QStringLiteral("doc.text");
    return QStringLiteral("questionmark.circle");
}

// The top row is declared before the icon and the switch in the class, so it is already built when
// they take it as their parent. Badge, divider and the two buttons stay null unless their flag
// asks for them.
TaskSourceCard::TaskSourceCard(const QString& title, const QString& description, bool showConnectionBadge,
                               bool showConfigButton, QWidget* parent)
    : QFrame(parent), m_title(title), m_topRow(new QWidget(this)), m_icon(new QLabel(m_topRow)),
      m_switch(new ToggleSwitch(m_topRow)) {
    setObjectName(QStringLiteral("sourceCard:") + title);
    // Maximum makes the height hint the upper limit, so spare room in the pane does not stretch
    // the card.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* row = new QHBoxLayout(m_topRow);
    row->setSpacing(12);
    m_icon->setFixedSize(32, 32);
    m_icon->setAlignment(Qt::AlignCenter);
    // Adds to the left margin of 8 that refreshLook sets, which puts the icon 16 pixels from the
    // edge.
    row->addSpacing(8);
    row->addWidget(m_icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    m_titleLabel = SettingsStyle::label(title, SettingsStyle::subheadlineMediumFont(), false, m_topRow);
    m_titleLabel->setWordWrap(false);
    titleRow->addWidget(m_titleLabel);
    if (showConnectionBadge) {
        m_badge = new QLabel(m_topRow);
        m_badge->setObjectName(QStringLiteral("connectionBadge"));
        m_badge->setTextFormat(Qt::PlainText);
        QFont small = SettingsStyle::captionFont();
        small.setPointSizeF(small.pointSizeF() * 0.9);
        m_badge->setFont(small);
        titleRow->addWidget(m_badge);
    }
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    m_description = SettingsStyle::label(description, SettingsStyle::captionFont(), true, m_topRow);
    // Caps the text at two lines plus 2 pixels of slack: a line spacing of 15 gives 32 pixels.
    // Longer text is cut off rather than making the card taller.
    m_description->setMaximumHeight(m_description->fontMetrics().lineSpacing() * 2 + 2);
    texts->addWidget(m_description);
    row->addLayout(texts, 1);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    column->addWidget(m_topRow);

    // The divider and both buttons are created together or not at all. refreshLook depends on
    // that: it tests m_configure alone and then uses all three.
    if (showConfigButton) {
        m_divider = new QFrame(this);
        m_divider->setFrameShape(QFrame::HLine);
        m_divider->setFrameShadow(QFrame::Plain);
        auto* dividerRow = new QHBoxLayout;
        dividerRow->setContentsMargins(16, 0, 16, 0);
        dividerRow->addWidget(m_divider);
        column->addLayout(dividerRow);
        m_configure = new QPushButton(QStringLiteral("Configure Import..."), this);
        m_configure->setObjectName(QStringLiteral("configureImport"));
        m_configure->setFlat(true);
        m_configure->setCursor(Qt::PointingHandCursor);
        m_configure->setFont(SettingsStyle::captionFont());
        m_configure->setAccessibleName(QStringLiteral("Configure OmniFocus import settings"));
        m_configure->setAccessibleDescription(QStringLiteral("Double tap to configure folder exclusions and import filters"));
        m_help = new QPushButton(QStringLiteral("Connection Help..."), this);
        m_help->setObjectName(QStringLiteral("connectionHelp"));
        m_help->setFlat(true);
        m_help->setCursor(Qt::PointingHandCursor);
        m_help->setFont(SettingsStyle::captionFont());
        m_help->setAccessibleName(QStringLiteral("Show ") + title + QStringLiteral(" connection help"));
        m_help->setAccessibleDescription(QStringLiteral("Double tap to see how to let Brevant control ") + title);
        auto* buttonRow = new QHBoxLayout;
        buttonRow->setContentsMargins(8, 4, 16, 4);
        buttonRow->addWidget(m_configure);
        buttonRow->addWidget(m_help);
        buttonRow->addStretch(1);
        column->addLayout(buttonRow);
        // Both buttons just pass their click on as a signal; opening something is up to whoever
        // listens.
        connect(m_configure, &QPushButton::clicked, this, &TaskSourceCard::configureRequested);
        connect(m_help, &QPushButton::clicked, this, &TaskSourceCard::helpRequested);
    }

    // A function-local static runs its initialiser once, so the factory is installed with the
    // first card and not again for later ones.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&sourceSwitchFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    // The mark has to be set before anything asks for the switch's accessible interface, since Qt
    // caches the interface it gets. Setting the accessible name below can already cause such a
    // request.
    m_switch->setProperty("sourceSwitch", true);
    m_switch->setAccessibleName(title + QStringLiteral(" toggle"));
    connect(m_switch, &ToggleSwitch::clicked, this, [this](bool on) {
        // The flag and the look change before the signal goes out, so a listener that calls
        // isEnabledSource() gets the new state.
        m_enabled = on;
        refreshLook();
        emit toggledByUser(on);
    });
    // The badge has no text until this call. refreshLook follows to set the icon, margins and
    // visibility for the initial state, off and not connected.
    setConnected(false);
    refreshLook();
}

void TaskSourceCard::setEnabledSource(bool enabled) {
    m_enabled = enabled;
    refreshLook();
}

// The flag is stored before the badge check, so isConnected() also answers correctly on a card
// without a badge.
void TaskSourceCard::setConnected(bool connected) {
    m_connected = connected;
    if (!m_badge) return;
    m_badge->setText(connected ? QStringLiteral("Connected") : QStringLiteral("Not Connected"));
    m_badge->setStyleSheet(QStringLiteral("QLabel { color: white; background: %1; border-radius: 4px; padding: 2px 6px; }")
                               .arg((connected ? PaneColours::badgeGreen() : PaneColours::badgeRed()).name()));
    // The same condition as in refreshLook, repeated because a connection change does not run that
    // method.
    if (m_help) m_help->setVisible(m_enabled && !m_connected);
}

// Derives the look from m_enabled, m_connected and the palette alone, so it can be called at any
// time and as often as needed. Whoever changes m_enabled must call it afterwards.
void TaskSourceCard::refreshLook() {
    {
        // setChecked emits toggled, which code holding the switch through toggle() could take for
        // a user's flip. The inner braces end the blocking right after the call.
        const QSignalBlocker block(m_switch);
        m_switch->setChecked(m_enabled);
    }
    m_switch->setAccessibleDescription(QStringLiteral("Double tap to ") +
                                       (m_enabled ? QStringLiteral("disable") : QStringLiteral("enable")) +
                                       QLatin1Char(' ') + m_title + QStringLiteral(" task source"));
    m_switch->setProperty("accessibleValue", m_enabled ? QStringLiteral("enabled") : QStringLiteral("disabled"));
    const QColor iconColour = m_enabled ? PaneColours::blue(palette()) : SettingsStyle::secondaryText(palette());
    // The colour is baked into the pixmap, so a new state or palette needs a new one. The device
    // pixel ratio keeps the 24-pixel icon sharp on scaled screens.
    m_icon->setPixmap(IconMap::shared().pixmap(iconFor(m_title), QSize(24, 24), iconColour, devicePixelRatioF()));
    const bool configArea = m_configure && m_enabled;
    if (m_configure) {
        m_configure->setVisible(configArea);
        m_divider->setVisible(configArea);
        m_divider->setStyleSheet(QStringLiteral("color: %1").arg(SettingsStyle::separator(palette()).name()));
        m_configure->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 4px 8px; text-align: left; }")
                                       .arg(PaneColours::blue(palette()).name()));
        m_configure->setIcon(IconMap::shared().icon(QStringLiteral("slider.horizontal.3"), PaneColours::blue(palette())));
        // Three conditions meet here: the card has the buttons, the source is on and it is not
        // connected.
        m_help->setVisible(configArea && !m_connected);
        m_help->setStyleSheet(m_configure->styleSheet());
        m_help->setIcon(IconMap::shared().icon(QStringLiteral("questionmark.circle"), PaneColours::blue(palette())));
    }
    // The bottom margin shrinks from 16 to 8 when the button row follows, which brings its own
    // margin of 4 on top.
    m_topRow->layout()->setContentsMargins(16 - 8, 16, 20, configArea ? 8 : 16);
    // The tint and outline are painted by the card itself, and changing the child widgets does not
    // repaint them for a new m_enabled.
    update();
}

void TaskSourceCard::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    // Icon pixmaps and style sheets hold the colours of the moment they were made, so they are
    // rebuilt here. paintEvent reads the palette afresh each time.
    if (event->type() == QEvent::PaletteChange) refreshLook();
}

// A left press on the switch itself is taken by the switch, which flips on release; presses
// elsewhere in the row that reach the card flip it at once. Presses below the row, around the
// buttons, go to the base class.
void TaskSourceCard::mousePressEvent(QMouseEvent* event) {
    // The whole top row is the switch's target.
    if (event->button() == Qt::LeftButton && m_topRow->geometry().contains(event->position().toPoint())) {
        m_switch->click();
        event->accept();
        return;
    }
    QFrame::mousePressEvent(event);
}

void TaskSourceCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset centres the 1-pixel outline on whole pixels: a card 300 wide is
    // outlined from 0.5 to 299.5, so no side is cut off.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    const QColor blue = PaneColours::blue(palette());
    painter.fillPath(path, SettingsStyle::cardBackground(palette()));
    // A 7% tint laid over the opaque-style background fill, so the order of the two fills matters;
    // the outline comes last and stays on top.
    if (m_enabled) painter.fillPath(path, PaneColours::withAlpha(blue, 0.07));
    painter.setPen(QPen(m_enabled ? PaneColours::withAlpha(blue, 0.4) : SettingsStyle::separator(palette()), 1));
    painter.drawPath(path);
}
