/*
 * Keeps three selectable source cards and up to two permission banners in step with a shared view
 * model. The constructor builds the lasting widgets once, then calls sync(), which runs again on
 * the model's changed signal and derives what is shown from the model's current state. Clicks
 * travel the other way: a card calls a toggle on the model, a banner calls one of the permission
 * handlers below, and results come back through changed. The OmniFocus handler also starts delayed
 * re-checks, which hold the model and can outlast the screen.
 */
#include "ui/onboarding/TaskSourceScreen.h"

#include "core/onboarding/FirstRunViewModel.h"
#include "core/onboarding/OnboardingPermissionHandler.h"
#include "core/quickentry/TaskConfirmationState.h"
#include "platform/Scheduler.h"
#include "ui/common/RoundedBackdrop.h"
#include "ui/onboarding/CardButton.h"
#include "ui/onboarding/NoRunnerMessage.h"
#include "ui/onboarding/OnboardingScreenContainer.h"
#include "ui/onboarding/OnboardingStyle.h"
#include "ui/onboarding/PermissionBanner.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

using namespace onboarding;

namespace {
// makeCard stores the card's symbol name under this property, and syncCard reads it back to redraw
// the icon in the colour for the new state.
const char* symbolProperty = "cardSymbol";

// Draws the text in the given colour on a 15% tint of the same colour. The fixed size policy stops
// the title row from stretching the badge.
QLabel* badge(const QString& text, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font(TextStyle::caption, parent->font()));
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 4px; padding: 2px 6px; }")
                             .arg(css(colour), css(colour, 0.15)));
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

}  // namespace

// The view model must not be null: the constructor connects to it and reads it through sync()
// before returning.
TaskSourceScreen::TaskSourceScreen(std::shared_ptr<FirstRunViewModel> viewModel, std::function<void()> continueAction,
                                   std::function<void()> skipAction, QWidget* parent)
    : QWidget(parent), m_viewModel(std::move(viewModel)) {
    setObjectName(QStringLiteral("taskSourceScreen"));
    setAccessibleName(QStringLiteral("Task Source Selection"));
    setAccessibleDescription(QStringLiteral("Choose which task sources to use with Brevant"));
    setFocusPolicy(Qt::StrongFocus);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 10, 0, 10);
    column->setSpacing(16);
    column->addWidget(textLabel(QStringLiteral("Choose which task sources to use with Brevant:"), TextStyle::headline, content));

    // While the sources are being looked at: a small busy indicator.
    auto* progress = new QProgressBar(content);
    progress->setObjectName(QStringLiteral("taskSourceProgress"));
    // An empty range puts QProgressBar into its busy mode, with no percentage to report.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedSize(120, 6);
    progress->setAccessibleName(QStringLiteral("Checking task sources"));
    m_progress = new QWidget(content);
    auto* progressRow = new QHBoxLayout(m_progress);
    progressRow->setContentsMargins(0, 8, 0, 8);
    progressRow->addStretch(1);
    progressRow->addWidget(progress);
    progressRow->addStretch(1);
    column->addWidget(m_progress);

    // Cards and banners share this parent, so hiding it while loading takes both away at once.
    m_sources = new QWidget(content);
    auto* sourcesColumn = new QVBoxLayout(m_sources);
    sourcesColumn->setContentsMargins(0, 0, 0, 0);
    sourcesColumn->setSpacing(16);
    // The panel behind the cards: the control background, rounded.
    auto* panel = new RoundedBackdrop({QPalette::Base, 1.0, 10}, m_sources);
    auto* cards = new QVBoxLayout(panel);
    cards->setContentsMargins(8, 8, 8, 8);
    cards->setSpacing(12);
    // A raw pointer is enough for the card actions: they run with this screen as their context,
    // and its shared pointer keeps the model alive.
    FirstRunViewModel* model = m_viewModel.get();
    m_plainText = makeCard(QStringLiteral("doc.text"), QStringLiteral("Plain Text Tasks"),
                           QStringLiteral("Create and manage tasks directly in Brevant"), true, false,
                           [model] { model->togglePlainText(); });
    m_plainText->setObjectName(QStringLiteral("plainTextCard"));
    m_omniFocus = makeCard(QStringLiteral("checkmark.circle"), QStringLiteral("OmniFocus Integration"),
                           QStringLiteral("Sync with OmniFocus Pro (requires additional permissions)"), false, true,
                           [model] { model->toggleOmniFocus(); });
    m_omniFocus->setObjectName(QStringLiteral("omniFocusCard"));
    m_reminders = makeCard(QStringLiteral("list.bullet.rectangle"), QStringLiteral("Reminders Integration"),
                           QStringLiteral("Sync with the reminders folder (requires additional permissions)"), false, false,
                           [model] {
                               // Availability is read at the moment of the click, so a change
                               // since the last sync() still counts.
                               if (model->isRemindersAvailable()) model->toggleReminders();
                           });
    m_reminders->setObjectName(QStringLiteral("remindersCard"));
    // The cards were created with the screen as parent; they move to the panel here. The list
    // order is the order from top to bottom.
    for (CardButton* card : {m_plainText, m_omniFocus, m_reminders}) {
        card->setParent(panel);
        cards->addWidget(card);
    }
    sourcesColumn->addWidget(panel);
    // Starts empty; sync() inserts and removes the banners, which therefore sit below the panel of
    // cards.
    m_bannerColumn = new QVBoxLayout;
    m_bannerColumn->setSpacing(16);
    sourcesColumn->addLayout(m_bannerColumn);
    column->addWidget(m_sources);

    column->addSpacing(10);
    QLabel* note = textLabel(QStringLiteral("You can change this anytime in Settings."), TextStyle::caption, content, true);
    note->setAlignment(Qt::AlignCenter);
    column->addWidget(note);

    // The content was built without a parent and is handed to the container here, together with
    // both callbacks. These are moved, so the parameters must not be used after this point.
    m_container = new OnboardingScreenContainer(QStringLiteral("Where are your tasks?"), QString(),
                                                QStringLiteral("Continue"), QStringLiteral("Skip, I'll decide later"),
                                                std::move(continueAction), std::move(skipAction), content, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_container);

    // The model is shared and may outlive the screen; with the screen as context, Qt drops the
    // connection when the screen is destroyed.
    connect(m_viewModel.get(), &FirstRunViewModel::changed, this, &TaskSourceScreen::sync);
    // The first call shows the state the model already has, without waiting for a change.
    sync();
}

TaskSourceScreen::~TaskSourceScreen() = default;

// Builds the parts of a card that stay the same and names the ones that change. syncCard() and
// sync() look those labels up by object name and use the result without a null check, so a name
// changed here must change there too.
CardButton* TaskSourceScreen::makeCard(const QString& symbol, const QString& title, const QString& description,
                                       bool isDefault, bool isPremium, std::function<void()> action) {
    auto* card = new CardButton(8, this);
    card->setCheckable(true);
    card->setAccessibleName(title);
    card->setAccessibleDescription(description);
    card->setProperty(symbolProperty, symbol);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    auto* icon = new QLabel(card);
    icon->setObjectName(QStringLiteral("cardIcon"));
    // The fixed box keeps the texts beside it from shifting, whichever symbol is drawn.
    icon->setFixedSize(30, 30);
    icon->setAlignment(Qt::AlignCenter);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    QLabel* titleLabel = textLabel(title, TextStyle::headline, card);
    titleLabel->setWordWrap(false);
    titleRow->addWidget(titleLabel);
    // Shown on the source quick entry's "Default" will use with the sources
    // chosen here.
    QLabel* quickEntryDefault = badge(QStringLiteral("Quick Entry Default"), blue(), card);
    quickEntryDefault->setObjectName(QStringLiteral("defaultBadge"));
    // Just a starting value: sync() sets the badge from the model's selection before the
    // constructor ends.
    quickEntryDefault->setVisible(isDefault);
    titleRow->addWidget(quickEntryDefault, 0, Qt::AlignVCenter);
    if (isPremium) titleRow->addWidget(badge(QStringLiteral("Pro"), orange(), card), 0, Qt::AlignVCenter);
    QLabel* unavailable = badge(QStringLiteral("Unavailable"), grey(), card);
    unavailable->setObjectName(QStringLiteral("unavailableBadge"));
    unavailable->hide();
    titleRow->addWidget(unavailable, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    texts->addWidget(textLabel(description, TextStyle::subheadline, card, true));
    row->addLayout(texts, 1);
    auto* mark = new QLabel(card);
    mark->setObjectName(QStringLiteral("cardMark"));
    mark->setFixedSize(22, 22);
    mark->setAlignment(Qt::AlignCenter);
    row->addWidget(mark, 0, Qt::AlignVCenter);
    // The card owns this effect. syncCard() casts the card's effect to this type unchecked, so it
    // must not be swapped for another kind.
    auto* opacity = new QGraphicsOpacityEffect(card);
    opacity->setOpacity(1.0);
    card->setGraphicsEffect(opacity);
    connect(card, &QAbstractButton::clicked, this, [card, action] {
        // Checked again here, on top of the disabled state.
        if (card->isEnabled()) action();
    });
    return card;
}

// Selected and disabled are independent. A card that is both keeps the accent colour, a 10% fill
// and a 50% outline, but is drawn at 0.7 opacity with the "Unavailable" badge; grey symbols apply
// only when it is disabled and not selected.
void TaskSourceScreen::syncCard(CardButton* card, bool selected, bool disabled) {
    const QPalette& pal = palette();
    // setChecked does not emit clicked, so this cannot trigger the card's action and loop back
    // into the model. It also overrides the check state the button flipped by itself on a click.
    card->setChecked(selected);
    card->setEnabled(!disabled);
    QColor fill = accent(pal);
    fill.setAlphaF(0.1f);
    QColor outline = selected ? accent(pal) : grey();
    outline.setAlphaF(selected ? 0.5f : 0.2f);
    card->setColours(selected ? fill : QColor(), outline);
    const QColor symbolColour = selected ? accent(pal) : disabled ? grey() : secondary(pal);
    setSymbol(card->findChild<QLabel*>(QStringLiteral("cardIcon")), card->property(symbolProperty).toString(),
              symbolColour, 22);
    setSymbol(card->findChild<QLabel*>(QStringLiteral("cardMark")),
              selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
              selected ? accent(pal) : disabled ? grey() : secondary(pal), 18);
    card->findChild<QLabel*>(QStringLiteral("unavailableBadge"))->setVisible(disabled);
    static_cast<QGraphicsOpacityEffect*>(card->graphicsEffect())->setOpacity(disabled ? 0.7 : 1.0);
    // Cutting at the first " — " recovers the base text, so repeated calls do not pile up
    // suffixes: "Sync … — Unavailable" becomes "Sync …" and then gets the suffix once more, or
    // none. A card description must therefore not contain " — " itself.
    card->setAccessibleDescription(card->accessibleDescription().section(QStringLiteral(" — "), 0, 0) +
                                   (disabled ? QStringLiteral(" — Unavailable") : QString()));
}

// Can be called at any time after construction; it works from the model's present state, not from
// what changed.
void TaskSourceScreen::sync() {
    const FirstRunViewModel& model = *m_viewModel;
    const bool loading = model.isLoading();
    m_progress->setVisible(loading);
    m_sources->setVisible(!loading);
    const TaskSourceConfiguration selected = model.selectedSources();
    syncCard(m_plainText, selected.isPlainTextEnabled, false);
    syncCard(m_omniFocus, selected.isOmniFocusEnabled, false);
    syncCard(m_reminders, selected.isRemindersEnabled, !model.isRemindersAvailable());
    // The default follows from the enabled sources, so toggling one card can move the badge to
    // another. It is compared with three different types, so no more than one card shows it.
    const TaskManagerType quickEntryDefault = TaskConfirmationState::defaultSourceFor(selected.enabledTypes());
    const std::pair<CardButton*, TaskManagerType> cards[] = {{m_plainText, TaskManagerType::plainText},
                                                             {m_omniFocus, TaskManagerType::omniFocus},
                                                             {m_reminders, TaskManagerType::reminders}};
    for (const auto& [card, type] : cards) {
        const bool isDefault = type == quickEntryDefault;
        card->findChild<QLabel*>(QStringLiteral("defaultBadge"))->setVisible(isDefault);
        card->setProperty("quickEntryDefault", isDefault);
    }

    // The banners are rebuilt for each state; they hold nothing of their own.
    const bool showOmniFocus =
        selected.isOmniFocusEnabled && model.omniFocusPermissionStatus() != PermissionStatus::authorized;
    // Reminders relies on the model's own flag; unlike OmniFocus above, its status is not compared
    // with authorized here.
    const bool showReminders = model.showRemindersPermissionBanner() && selected.isRemindersEnabled;
    // A banner that is still wanted and has the same status stays as it is. With a new status, say
    // notDetermined to denied, the old one is dropped and the second test, finding the pointer
    // empty, creates its replacement. A banner no longer wanted is just dropped.
    auto rebuild = [this](QPointer<PermissionBanner>& banner, bool show, TaskManagerType type, PermissionStatus status,
                          std::function<void()> action, int index) {
        if (banner && (!show || banner->status() != status)) {
            m_bannerColumn->removeWidget(banner);
            // Deletion is deferred because the change may stem from a click on this very banner,
            // whose signal would still be running. The pointer is cleared by hand, since QPointer
            // empties itself only once the object is gone.
            banner->deleteLater();
            banner = nullptr;
        }
        if (show && !banner) {
            banner = new PermissionBanner(type, status, std::move(action), m_sources);
            // The index is a wish, limited to the places that exist. Reminders alone asks for 1
            // with a count of 0 and goes in at 0; if OmniFocus joins later, it goes in at 0 and
            // pushes Reminders down, so the order holds either way.
            m_bannerColumn->insertWidget(std::min(index, m_bannerColumn->count()), banner);
        }
    };
    rebuild(m_omniFocusBanner, showOmniFocus, TaskManagerType::omniFocus, model.omniFocusPermissionStatus(),
            [this] { handleOmniFocusPermissionAction(); }, 0);
    rebuild(m_remindersBanner, showReminders, TaskManagerType::reminders, model.remindersPermissionStatus(),
            [this] { handleRemindersPermissionAction(); }, 1);
    // Banners coming and going change the height needed, so a visible window is fitted again. This
    // is skipped while the screen is its own window or the window is not showing yet.
    if (QWidget* top = window()) {
        if (top != this && top->isVisible()) top->adjustSize();
    }
}

void TaskSourceScreen::showNoRunnerMessage() {
    NoRunnerMessage::show(this);
}

// Acts on the model's status at the time of the click, not on the one the banner was built with.
void TaskSourceScreen::handleOmniFocusPermissionAction() {
    // Every pending step holds the view model (and only a guarded pointer to
    // this screen), so it still runs, harmlessly, once the guide has closed.
    std::shared_ptr<FirstRunViewModel> model = m_viewModel;
    QPointer<TaskSourceScreen> screen(this);
    // The re-check is scheduled whether or not the settings could be opened; the message appears
    // only if that failed and the screen still exists.
    auto openSettingsThenRecheck = [model, screen] {
        if (!OnboardingPermissionHandler::openAutomationSettings() && screen) screen->showNoRunnerMessage();
        Scheduler::shared().schedule(settingsRecheckDelayMs, [model] { model->recheckOmniFocusPermission(); });
    };
    switch (model->omniFocusPermissionStatus()) {
    case PermissionStatus::notDetermined:
        // After a refusal at 0 ms, the model re-checks at 500 ms and a direct status check starts
        // at 1000 ms. Unless that reports authorized, the settings open and the model re-checks
        // 3000 ms later, at about 4000 ms if the check answers at once. A grant needs only the
        // first re-check.
        OnboardingPermissionHandler::requestOmniFocusPermission([model, openSettingsThenRecheck](bool granted) {
            Scheduler::shared().schedule(firstRecheckDelayMs, [model] { model->recheckOmniFocusPermission(); });
            if (granted) return;
            Scheduler::shared().schedule(followUpCheckDelayMs, [openSettingsThenRecheck] {
                OnboardingPermissionHandler::checkOmniFocusPermissionStatus([openSettingsThenRecheck](PermissionStatus status) {
                    if (status == PermissionStatus::authorized) return;
                    // Passed to the scheduler with no delay instead of being called from within
                    // the status callback.
                    Scheduler::shared().schedule(0, openSettingsThenRecheck);
                });
            });
        });
        break;
    // Once access is denied, no new request is made; the user goes straight to the settings.
    case PermissionStatus::denied: openSettingsThenRecheck(); break;
    case PermissionStatus::notAvailable: OnboardingPermissionHandler::openOmniFocusAppStore(); break;
    case PermissionStatus::authorized:
    case PermissionStatus::restricted: break;
    }
}

// Here the request goes through the model, and no delayed re-check is started. Restricted opens
// the settings just like denied, whereas the OmniFocus handler does nothing for it.
void TaskSourceScreen::handleRemindersPermissionAction() {
    switch (m_viewModel->remindersPermissionStatus()) {
    case PermissionStatus::denied:
    case PermissionStatus::restricted: OnboardingPermissionHandler::openRemindersSettings(); break;
    case PermissionStatus::notDetermined: m_viewModel->requestRemindersPermission(); break;
    case PermissionStatus::authorized:
    case PermissionStatus::notAvailable: break;
    }
}
