/*
 * Builds the guide's closing screen from three option cards inside the shared onboarding
 * container. Clicking a settings card stores the wanted tab in Preferences and then calls the
 * owner's settings callback; the help card checks its address and hands it to Workspace. The
 * container's primary button and a plain Escape both run the continue callback. The screen holds
 * no state of the guide itself, so what continuing means is up to whoever supplies that callback.
 */
#include "ui/onboarding/CustomizationScreen.h"

#include "core/services/Loggable.h"
#include "core/services/Preferences.h"
#include "core/updates/UpdateConfig.h"
#include "platform/Workspace.h"
#include "ui/onboarding/CardButton.h"
#include "ui/onboarding/FeatureRows.h"
#include "ui/onboarding/OnboardingScreenContainer.h"
#include "ui/onboarding/OnboardingStyle.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

using namespace onboarding;

namespace {
struct CustomizationLog : Loggable<CustomizationLog> {};

// Puts a feature row and a chevron inside a CardButton. The accessible name and description go on
// the card itself, because it is the control that takes focus and has no button text to be read
// out.
CardButton* optionCard(const QString& symbol, const QString& title, const QString& description, QWidget* parent) {
    auto* card = new CardButton(12, parent);
    QColor fill = accent(parent->palette());
    fill.setAlphaF(0.05f);
    // The accent is read once, here, so a later palette change needs another setColours call. The
    // empty outline is an invalid colour, for which the card draws no border.
    card->setColours(fill, {});
    card->setAccessibleName(title);
    card->setAccessibleDescription(description);
    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    QWidget* row = featureRow(symbol, title, description, card);
    // Lets presses over the row's labels go straight to the card, so a click there counts as a
    // click on the card.
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(row, 1);
    QLabel* chevron = symbolLabel(QStringLiteral("chevron.right"), secondary(parent->palette()), 12, 16, card);
    layout->addWidget(chevron, 0, Qt::AlignVCenter);
    return card;
}
}  // namespace

CustomizationScreen::CustomizationScreen(std::function<void()> continueAction, std::function<void()> openSettings,
                                         QWidget* parent)
    : QWidget(parent), m_continue(std::move(continueAction)), m_openSettings(std::move(openSettings)) {
    setObjectName(QStringLiteral("customizationScreen"));
    setAccessibleName(QStringLiteral("Customization Options"));
    setAccessibleDescription(QStringLiteral("Choose customization options or press Let's Go to continue"));
    // Lets the screen itself hold the keyboard focus, which FirstRunView gives it when it is
    // shown; Escape can then reach keyPressEvent before any card has been tabbed to.
    setFocusPolicy(Qt::StrongFocus);

    // Made without a parent; the container adopts it below and from then on owns it and the cards
    // in it.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(textLabel(QStringLiteral("Customize your workflow with these options:"), TextStyle::headline, content));
    m_columns = optionCard(QStringLiteral("rectangle.split.3x1"), QStringLiteral("Customize Your Columns"),
                           QStringLiteral("Arrange and configure your workflow columns manually"), content);
    m_columns->setObjectName(QStringLiteral("columnsOption"));
    m_swimlanes = optionCard(QStringLiteral("rectangle.split.1x2"), QStringLiteral("Customize Your Swimlanes"),
                             QStringLiteral("Organize tasks by project or tags with swimlanes"), content);
    m_swimlanes->setObjectName(QStringLiteral("swimlanesOption"));
    m_help = optionCard(QStringLiteral("questionmark.circle"), QStringLiteral("View Help Guide"),
                        QStringLiteral("Learn how to get the most out of Brevant"), content);
    m_help->setObjectName(QStringLiteral("helpOption"));
    auto* divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    column->addWidget(m_columns);
    column->addWidget(m_swimlanes);
    column->addWidget(divider);
    column->addWidget(m_help);
    column->addSpacing(10);
    QLabel* note = textLabel(QStringLiteral("You can access these customization options anytime from the Settings menu."),
                             TextStyle::caption, content, true);
    note->setAlignment(Qt::AlignCenter);
    column->addWidget(note);
    connect(m_columns, &QAbstractButton::clicked, this, &CustomizationScreen::openColumnSettings);
    connect(m_swimlanes, &QAbstractButton::clicked, this, &CustomizationScreen::openSwimlaneSettings);
    connect(m_help, &QAbstractButton::clicked, this, &CustomizationScreen::openHelpGuide);

    // The callback is copied, not moved, because keyPressEvent still needs m_continue. With no
    // secondary text and an empty secondary action, the container leaves the second button out.
    m_container = new OnboardingScreenContainer(QStringLiteral("Ready to Get Started?"),
                                                QStringLiteral("Customize your experience or jump right in"),
                                                QStringLiteral("Let's Go!"), std::nullopt, m_continue, {}, content, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_container);
}

void CustomizationScreen::openColumnSettings() {
    CustomizationLog::debug(QStringLiteral("Opening column settings"));
    // Stored before the callback runs, so that whatever opens the settings window can already read
    // which tab is wanted. It is stored even if there is no callback.
    Preferences::pendingSettingsTab.set(QStringLiteral("columns"));
    if (m_openSettings) m_openSettings();
}

void CustomizationScreen::openSwimlaneSettings() {
    CustomizationLog::debug(QStringLiteral("Opening swimlane settings"));
    Preferences::pendingSettingsTab.set(QStringLiteral("swimlanes"));
    if (m_openSettings) m_openSettings();
}

void CustomizationScreen::openHelpGuide() {
    CustomizationLog::debug(QStringLiteral("Opening help guide website"));
    const QUrl url(UpdateConfig::websiteAddress() + QStringLiteral("/help/"));
    // Validity alone isn't enough: with an empty website address the text would be "/help/", which
    // QUrl accepts as a valid relative URL. The scheme test stops that before it reaches the
    // desktop.
    if (!url.isValid() || url.scheme().isEmpty()) {
        CustomizationLog::error(QStringLiteral("Failed to open help guide URL"));
        return;
    }
    Workspace::shared().openUrl(url);
}

void CustomizationScreen::keyPressEvent(QKeyEvent* event) {
    // Accepting the key keeps it from travelling up to FirstRunView, whose own Escape handling
    // would complete the flow a second time. Escape with a modifier isn't taken here; the base
    // ignores it, and it goes on to the parent.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (m_continue) m_continue();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
