#include "ui/onboarding/FirstRunView.h"

#include "ui/onboarding/CustomizationScreen.h"
#include "ui/onboarding/TaskSourceScreen.h"
#include "ui/onboarding/WelcomeScreen.h"

#include <QKeyEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

FirstRunView::FirstRunView(std::function<void()> openSettings, FirstRunFlow::Fetch fetch, QWidget* parent)
    : QDialog(parent), m_flow(std::move(fetch)) {
    setObjectName(QStringLiteral("FirstRunViewSheet"));
    setWindowTitle(QStringLiteral("Welcome to Brevant"));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);

    FirstRunFlow* flow = &m_flow;
    m_welcome = new WelcomeScreen([flow] { flow->continueFromWelcome(); }, [flow] { flow->skip(); }, m_stack);
    m_taskSources = new TaskSourceScreen(
        m_flow.viewModel(), [flow] { flow->continueFromTaskSources(); }, [flow] { flow->skip(); }, m_stack);
    m_customization = new CustomizationScreen([flow] { flow->completeOnboarding(false); }, std::move(openSettings), m_stack);
    m_stack->addWidget(m_welcome);
    m_stack->addWidget(m_taskSources);
    m_stack->addWidget(m_customization);

    connect(&m_flow, &FirstRunFlow::currentScreenChanged, this, &FirstRunView::showScreen);
    connect(&m_flow, &FirstRunFlow::finished, this, &QDialog::accept);
    showScreen(m_flow.currentScreen());
}

FirstRunView::~FirstRunView() = default;

QWidget* FirstRunView::currentScreenWidget() const { return m_stack->currentWidget(); }

void FirstRunView::showScreen(int screen) {
    QWidget* target = screen == FirstRunFlow::welcome         ? static_cast<QWidget*>(m_welcome)
                      : screen == FirstRunFlow::taskSources   ? static_cast<QWidget*>(m_taskSources)
                                                              : static_cast<QWidget*>(m_customization);
    // Only the shown screen decides the sheet's size.
    for (int i = 0; i < m_stack->count(); ++i) {
        QWidget* page = m_stack->widget(i);
        page->setSizePolicy(QSizePolicy::Preferred, page == target ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    }
    m_stack->setCurrentWidget(target);
    if (screen == FirstRunFlow::customization) m_customization->setFocus();
    adjustSize();
}

void FirstRunView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (m_stack->currentWidget() == m_customization) m_flow.completeOnboarding(false);
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
