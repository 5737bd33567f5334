/*
 * Lays out a fixed-size help panel: a title, a scrolling column with two numbered blocks and a
 * closing note, and a Close button kept outside the scroll area. The constructor does the whole
 * layout; afterwards the panel only reacts to clicks. The settings step and the closing note lead
 * to the same method, which stores the wanted tab and then runs the creator's callback. The
 * runner-folder step goes to the permission handler and falls back to a message when that reports
 * failure.
 */
#include "ui/onboarding/PermissionsHelpView.h"

#include "core/onboarding/OnboardingPermissionHandler.h"
#include "core/services/Preferences.h"
#include "ui/onboarding/ClickableText.h"
#include "ui/onboarding/NoRunnerMessage.h"
#include "ui/onboarding/OnboardingStyle.h"

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace onboarding;

namespace {
// Gives text the look of a link only: the span has no anchor, so the click has to come from the
// label around it. The text is escaped here, so callers pass it plain. Both values go into one
// arg() call, so a "%1" inside the text is not substituted again.
QString linkPart(const QString& text) {
    return QStringLiteral("<span style=\"color:%1; text-decoration:underline;\">%2</span>")
        .arg(blue().name(), text.toHtmlEscaped());
}

// A numbered row: "1." in a 20 px column, then the step's text.
QWidget* stepRow(int number, QLabel* text, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    QLabel* numberLabel = textLabel(QString::number(number) + QLatin1Char('.'), TextStyle::body, row);
    QFont medium = numberLabel->font();
    medium.setWeight(QFont::Medium);
    numberLabel->setFont(medium);
    // The same fixed width in each row lines up the step texts, whatever the digit.
    numberLabel->setFixedWidth(20);
    numberLabel->setWordWrap(false);
    layout->addWidget(numberLabel, 0, Qt::AlignTop);
    // The label may arrive with another parent or with none, as m_settingsStep does; from here on
    // the row owns it.
    text->setParent(row);
    text->setWordWrap(true);
    layout->addWidget(text, 1, Qt::AlignTop);
    return row;
}

// Rows appear in list order and move from their earlier parent to the box, so a row belongs to one
// block only.
QWidget* block(const QString& heading, const QList<QWidget*>& rows, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(textLabel(heading, TextStyle::headline, box));
    for (QWidget* row : rows) {
        row->setParent(box);
        layout->addWidget(row);
    }
    return box;
}
}  // namespace

// Either callback may be empty; both are tested before they are called.
PermissionsHelpView::PermissionsHelpView(std::function<void()> close, std::function<void()> openSettings, QWidget* parent)
    : QWidget(parent), m_closeAction(std::move(close)), m_openSettings(std::move(openSettings)) {
    setObjectName(QStringLiteral("permissionsHelpView"));
    setAccessibleName(QStringLiteral("We need a quick favour 👋"));
    setFixedSize(panelWidth, panelHeight);

    auto* column = new QVBoxLayout(this);
    // With 20 px on each side, the 500 px panel leaves 460 px for the scroll area.
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    QLabel* title = textLabel(QStringLiteral("We need a quick favour 👋"), TextStyle::title2, this);
    title->setObjectName(QStringLiteral("permissionsHelpTitle"));
    column->addWidget(title);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("permissionsHelpScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the viewport's width, so wrapped labels reflow to fit. That matters because
    // the horizontal bar is switched off and wider content would be cut.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    auto* blocks = new QVBoxLayout(body);
    // The 8 px on the right keep the text off the vertical scroll bar.
    blocks->setContentsMargins(0, 0, 8, 0);
    blocks->setSpacing(20);

    blocks->addWidget(textLabel(QStringLiteral("Brevant can't talk to OmniFocus yet — and without that, it can't update your tasks."),
                                TextStyle::body, body, true));

    m_settingsStep = new ClickableText(QStringLiteral("In ") + linkPart(QStringLiteral("Brevant → Settings → Task Managers")) +
                                       QStringLiteral(", switch OmniFocus on."));
    m_settingsStep->setObjectName(QStringLiteral("settingsStep"));
    // The whole sentence is the click target, not just its underlined part.
    connect(m_settingsStep, &ClickableText::clicked, this, &PermissionsHelpView::openTaskManagerSettings);
    blocks->addWidget(block(QStringLiteral("Here's what to do:"),
                            {stepRow(1, textLabel(QStringLiteral("Open OmniFocus (it needs to be running)."), TextStyle::body, body), body),
                             stepRow(2, m_settingsStep, body),
                             stepRow(3, textLabel(QStringLiteral("When your system asks for permission, click Allow to give Brevant access."),
                                                  TextStyle::body, body),
                                     body)},
                            body));

    // The place that governs automation here is the script runner's folder.
    m_automationStep = new ClickableText(QStringLiteral("Open ") + linkPart(QStringLiteral("the script runner's folder")) +
                                         QStringLiteral(" (") +
                                         QDir::toNativeSeparators(
                                             OnboardingPermissionHandler::automationAccess()->runnerPath())
                                             .toHtmlEscaped() +
                                         QStringLiteral(")."));
    m_automationStep->setObjectName(QStringLiteral("automationStep"));
    connect(m_automationStep, &ClickableText::clicked, this, &PermissionsHelpView::openAutomationSettings);
    blocks->addWidget(block(QStringLiteral("Didn't get a prompt? No problem:"),
                            {stepRow(1, m_automationStep, body),
                             stepRow(2, textLabel(QStringLiteral("Find Brevant in the list and enable the toggle for OmniFocus."),
                                                  TextStyle::body, body),
                                     body),
                             stepRow(3, textLabel(QStringLiteral("Head back to Brevant and hit Retry."), TextStyle::body, body), body)},
                            body));

    m_closingNote = new ClickableText(
        QStringLiteral("Once permission is sorted, you'll see CONNECTED next to OmniFocus in ") +
            linkPart(QStringLiteral("Settings → Task Managers")) + QStringLiteral(" — and you're good to go ✅"),
        body);
    m_closingNote->setObjectName(QStringLiteral("closingNote"));
    m_closingNote->setForegroundRole(QPalette::PlaceholderText);
    connect(m_closingNote, &ClickableText::clicked, this, &PermissionsHelpView::openTaskManagerSettings);
    blocks->addWidget(m_closingNote);
    blocks->addStretch(1);
    // The body gets its layout before it is handed over, as QScrollArea requires for the content
    // to show. The scroll area owns it from here.
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->setObjectName(QStringLiteral("permissionsCloseButton"));
    m_close->setAccessibleName(QStringLiteral("Close"));
    m_close->setAccessibleDescription(QStringLiteral("Close this permissions help dialog"));
    // Inside a dialog, Enter could otherwise press this button through Qt's auto-default handling.
    m_close->setAutoDefault(false);
    makeProminent(m_close);
    // The panel does not hide itself; closing is left to the callback, and without one the click
    // does nothing.
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (m_closeAction) m_closeAction();
    });
    column->addWidget(m_close, 0, Qt::AlignLeft);
}

// The tab is stored first so that the value is already in place when the settings open. It is
// stored even if there is no callback to open them.
void PermissionsHelpView::openTaskManagerSettings() {
    Preferences::pendingSettingsTab.set(QStringLiteral("taskmanager"));
    if (m_openSettings) m_openSettings();
}

// A true result ends the matter; false means the place could not be opened, and the user gets a
// message instead.
void PermissionsHelpView::openAutomationSettings() {
    if (OnboardingPermissionHandler::openAutomationSettings()) return;
    NoRunnerMessage::show(this);
}
