/*
 * Puts together the guide's opening page: three feature rows and a centred summary, set in the
 * common screen container with a title, a subtitle and two button texts. The constructor does all
 * the work here, and clicks are left to the container, which receives both callbacks.
 */
#include "ui/onboarding/WelcomeScreen.h"

#include "ui/onboarding/FeatureRows.h"
#include "ui/onboarding/OnboardingScreenContainer.h"
#include "ui/onboarding/OnboardingStyle.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace onboarding;

WelcomeScreen::WelcomeScreen(std::function<void()> continueAction, std::function<void()> skipAction, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("welcomeScreen"));
    setAccessibleName(QStringLiteral("Welcome Screen"));
    setAccessibleDescription(QStringLiteral("The first screen of the onboarding process"));

    // Created without a parent because the container receives it below; the rows and the summary
    // are its children and go along with it.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 20, 0, 20);
    column->setSpacing(20);
    // A layout of its own lets the rows sit 16 px apart while the outer column uses 20.
    auto* rows = new QVBoxLayout;
    rows->setSpacing(16);
    rows->addWidget(featureRow(QStringLiteral("square.grid.3x3.fill"), QStringLiteral("Organize Tasks"),
                               QStringLiteral("Visualize your workflow with a flexible kanban board"), content));
    rows->addWidget(featureRow(QStringLiteral("arrow.up.arrow.down"), QStringLiteral("Prioritize Effectively"),
                               QStringLiteral("Use the priority matrix to decide what to work on next"), content));
    rows->addWidget(featureRow(QStringLiteral("chart.bar.fill"), QStringLiteral("Track Progress"),
                               QStringLiteral("Analyze your productivity with simple metrics"), content));
    column->addLayout(rows);
    column->addSpacing(10);
    QLabel* summary = textLabel(QStringLiteral("Brevant helps you unify and manage your tasks from a single board"),
                                TextStyle::body, content, true);
    summary->setObjectName(QStringLiteral("welcomeSummary"));
    summary->setAlignment(Qt::AlignCenter);
    column->addWidget(summary);

    // Both callbacks are moved into the container, so the parameters must not be used after this
    // call.
    m_container = new OnboardingScreenContainer(QStringLiteral("Welcome to Brevant 👋"),
                                                QStringLiteral("Let's get you set up."), QStringLiteral("Continue"),
                                                QStringLiteral("Skip Setup"), std::move(continueAction),
                                                std::move(skipAction), content, this);
    auto* layout = new QVBoxLayout(this);
    // Without margins here, the container fills the page to its edges.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_container);
}
