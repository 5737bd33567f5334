/*
 * Hosts the three screens of the guide in one dialog and shows one at a time. Buttons on the
 * screens call into the FirstRunFlow member; the flow answers with signals, which make the dialog
 * swap screens or accept itself. All screens are built up front, so moving between them is just
 * hiding one and showing another.
 */
#include "ui/onboarding/FirstRunView.h"

#include "ui/onboarding/CustomizationScreen.h"
#include "ui/onboarding/TaskSourceScreen.h"
#include "ui/onboarding/WelcomeScreen.h"

#include <QKeyEvent>
#include <QVBoxLayout>

FirstRunView::FirstRunView(std::function<void()> openSettings, FirstRunFlow::Fetch fetch, QWidget* parent)
    : QDialog(parent), m_flow(std::move(fetch)) {
    setObjectName(QStringLiteral("FirstRunViewSheet"));
    setWindowTitle(QStringLiteral("Welcome to Brevant"));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Ties the dialog's size to its layout's size hint, so the user can't resize it and it follows
    // the height of the visible screen.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Only the shown screen is in the layout's count, so the sheet takes its size.
    m_stack = new QWidget(this);
    auto* screens = new QVBoxLayout(m_stack);
    screens->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);

    // The screens' callbacks keep this address of a member, so they must not run once the dialog
    // is being destroyed.
    FirstRunFlow* flow = &m_flow;
    m_welcome = new WelcomeScreen([flow] { flow->continueFromWelcome(); }, [flow] { flow->skip(); }, m_stack);
    m_taskSources = new TaskSourceScreen(
        m_flow.viewModel(), [flow] { flow->continueFromTaskSources(); }, [flow] { flow->skip(); }, m_stack);
    m_customization = new CustomizationScreen([flow] { flow->completeOnboarding(false); }, std::move(openSettings), m_stack);
    for (QWidget* screen : {static_cast<QWidget*>(m_welcome), static_cast<QWidget*>(m_taskSources),
                            static_cast<QWidget*>(m_customization)}) {
        screens->addWidget(screen);
        // An explicit hide keeps the screen hidden when the dialog is shown; showScreen then
        // reveals the one that is wanted.
        screen->hide();
    }

    connect(&m_flow, &FirstRunFlow::currentScreenChanged, this, &FirstRunView::showScreen);
    connect(&m_flow, &FirstRunFlow::finished, this, &QDialog::accept);
    // The flow already has a current screen before the connections above exist, so the first one
    // is shown by a direct call.
    showScreen(m_flow.currentScreen());
}

FirstRunView::~FirstRunView() = default;

QWidget* FirstRunView::currentScreenWidget() const { return m_current; }

void FirstRunView::showScreen(int screen) {
    QWidget* target = screen == FirstRunFlow::welcome         ? static_cast<QWidget*>(m_welcome)
                      : screen == FirstRunFlow::taskSources   ? static_cast<QWidget*>(m_taskSources)
                                                              : static_cast<QWidget*>(m_customization);
    // Hiding comes first so that two screens never count towards the sheet's height together. On
    // the first call there is no current screen to hide.
    if (m_current && m_current != target) m_current->hide();
    m_current = target;
    target->show();
    // A screen after the first takes the keyboard itself, so a screen reader
    // speaks its name and purpose as it comes; the button that led there
    // went with the screen before.
    if (screen != FirstRunFlow::welcome) target->setFocus(Qt::OtherFocusReason);
    adjustSize();
}

void FirstRunView::keyPressEvent(QKeyEvent* event) {
    // QDialog answers Escape by rejecting, which would close the guide early, so the key is used
    // up here even on screens where it does nothing.
    if (event->key() == Qt::Key_Escape) {
        if (m_current == m_customization) m_flow.completeOnboarding(false);
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
