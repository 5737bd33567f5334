/*
 * Lets the user choose task sources, reset their saved positions, pick the quick-entry default and
 * remove plain-text tasks. The source flags live in a working copy, m_configuration: setFlag()
 * changes it, redraws the dependent views and stores it through TaskManagerFactory. Showing the
 * pane reloads the stored flags and starts connection checks that answer later. Resets and
 * removals each ask for confirmation, run asynchronously on the board and report back through one
 * closing function, with a flag that blocks a second run meanwhile.
 */
#include "ui/settings/TaskManagerSettingsPane.h"

#include "core/board/BoardState.h"
#include "core/quickentry/TaskConfirmationState.h"
#include "core/services/Preferences.h"
#include "core/sources/TaskManagerFactory.h"
#include "core/sources/TaskManagerProtocol.h"
#include "platform/ContextContinuation.h"
#include "platform/IconMap.h"
#include "ui/common/BusySpinner.h"
#include "ui/onboarding/PermissionsHelpView.h"
#include "ui/settings/OmniFocusConfigurationView.h"
#include "ui/settings/PaneColours.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/TaskSourceCard.h"

#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QString flagLabel(TaskManagerType type) {
    switch (type) {
    case TaskManagerType::omniFocus: return QStringLiteral("OmniFocus");
    case TaskManagerType::reminders: return QStringLiteral("Reminders");
    case TaskManagerType::plainText: return QStringLiteral("PlainText");
    }
    return {};
}

// Returns a reference so the same helper serves to read and to write a flag; callers with a const
// configuration need a copy. Plain text leaves the switch and takes the final return.
bool& flagOf(TaskSourceConfiguration& configuration, TaskManagerType type) {
    switch (type) {
    case TaskManagerType::omniFocus: return configuration.isOmniFocusEnabled;
    case TaskManagerType::reminders: return configuration.isRemindersEnabled;
    case TaskManagerType::plainText: break;
    }
    return configuration.isPlainTextEnabled;
}

QString typeIcon(TaskManagerType type) {
    switch (type) {
    case TaskManagerType::omniFocus: return QStringLiteral("checkmark.circle");
    case TaskManagerType::reminders: return QStringLiteral("list.bullet.rectangle");
    case TaskManagerType::plainText: break;
    }
    return QStringLiteral("doc.text");
}

// The source string is the key of the card, button and spinner maps, and also what is handed to
// the board to say whose positions to reset.
struct ResetCardInfo {
    TaskManagerType type;
    QString title;
    QString description;
    QString source;
};

// The list order is the order of the cards on the page and of the names resetCardSources()
// returns.
const QList<ResetCardInfo>& resetCards() {
    static const QList<ResetCardInfo> cards{
        {TaskManagerType::omniFocus, QStringLiteral("OmniFocus"), QStringLiteral("Reset positions for all OmniFocus tasks"),
         QStringLiteral("omnifocus")},
        {TaskManagerType::reminders, QStringLiteral("Reminders Folder"),
         QStringLiteral("Reset positions for all Reminders tasks"), QStringLiteral("reminders")},
        {TaskManagerType::plainText, QStringLiteral("Plain Text Tasks"),
         QStringLiteral("Reset positions for all plain text tasks"), QStringLiteral("plaintext")},
    };
    return cards;
}

// A rounded surface in the card colour (optionally tinted and bordered).
class Surface : public QFrame {
public:
    Surface(QColor tint, QColor border, int radius, QWidget* parent)
        : QFrame(parent), m_tint(tint), m_border(border), m_radius(radius) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    }
    void setColours(QColor tint, QColor border) {
        m_tint = tint;
        m_border = border;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
        // A see-through tint needs the card colour beneath it: red at 0.05 would otherwise show
        // mostly the window. An opaque tint hides that layer, so it is skipped, and an invalid
        // tint leaves a plain card.
        if (!m_tint.isValid() || m_tint.alphaF() < 1) painter.fillPath(path, SettingsStyle::cardBackground(palette()));
        if (m_tint.isValid()) painter.fillPath(path, m_tint);
        if (m_border.isValid()) {
            painter.setPen(QPen(m_border, 1));
            painter.drawPath(path);
        }
    }

private:
    QColor m_tint;
    QColor m_border;
    int m_radius;
};

// The colour is drawn into the pixmap once, at the parent's pixel ratio. The symbol is centred in
// a fixed square of frame pixels, which may be larger than the symbol, so that texts beside
// different icons line up.
QLabel* iconLabel(const QString& symbol, int size, const QColor& colour, QWidget* parent, int frame = 32,
                  const QColor& background = {}) {
    auto* label = new QLabel(parent);
    label->setPixmap(IconMap::shared().pixmap(symbol, QSize(size, size), colour, parent->devicePixelRatioF()));
    label->setFixedSize(frame, frame);
    label->setAlignment(Qt::AlignCenter);
    // HexArgb keeps the alpha channel in the colour name; the default form would turn a 0.12 tint
    // into a solid block.
    if (background.isValid())
        label->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 8px; }")
                                 .arg(background.name(QColor::HexArgb)));
    return label;
}

}  // namespace

// Starts from the stored configuration. The sections are built before refreshSourceViews() because
// that call uses the badge, cards, warnings and picker they create. No connection check starts
// here; that waits for showEvent().
TaskManagerSettingsPane::TaskManagerSettingsPane(BoardState* board, QWidget* parent)
    : QScrollArea(parent), m_board(board), m_configuration(TaskManagerFactory::getTaskSourceConfiguration()) {
    const auto [page, column] =
        SettingsStyle::startPane(this, QStringLiteral("TaskManagerSettingsPaneView"), QStringLiteral("Task Manager"),
                                 QStringLiteral("Configure task sources and default behaviour"));
    column->addWidget(buildSourcesSection(page));
    column->addWidget(buildResetSection(page));
    column->addWidget(buildQuickEntrySection(page));
    column->addWidget(buildManagementSection(page));
    column->addStretch(1);
    setWidget(page);
    refreshSourceViews();
}

// ---- builders shared by the sections

QWidget* TaskManagerSettingsPane::container(const QString& label, const QString& hint, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setAccessibleName(label);
    box->setAccessibleDescription(hint);
    // The section builders cast box->layout() back to QVBoxLayout without a check, so this has to
    // remain a vertical box layout.
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    return box;
}

// When badge is given, it receives a new, still empty label beside the title. The label's parent
// is the header, and refreshSourceViews() relies on that to update the header's accessible name.
// Pass null for a header without a badge.
QWidget* TaskManagerSettingsPane::sectionHeader(const QString& title, QLabel** badge, QWidget* parent) {
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(SettingsStyle::sectionHeader(title, header));
    header->setAccessibleName(title);
    if (badge) {
        *badge = new QLabel(header);
        (*badge)->setObjectName(QStringLiteral("sectionBadge"));
        (*badge)->setTextFormat(Qt::PlainText);
        (*badge)->setFont(SettingsStyle::captionMediumFont());
        row->addWidget(*badge);
    }
    row->addStretch(1);
    return header;
}

QLabel* TaskManagerSettingsPane::warningMessage(const QString& text, QWidget* parent) {
    // The symbol is drawn inline in the text's colour; the line reads as one element.
    auto* label = new QLabel(QStringLiteral("⚠ ") + text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(SettingsStyle::captionFont());
    label->setContentsMargins(0, 4, 0, 0);
    label->setProperty("warningLine", true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, PaneColours::orange(palette));
    label->setPalette(palette);
    // Speaks the word "Warning" in place of the symbol, which a screen reader might skip or read
    // by its character name.
    label->setAccessibleName(QStringLiteral("Warning: ") + text);
    return label;
}

// Returns the whole note. A caller that will change the wording later passes textLabel to receive
// the inner label, as the quick-entry section does; the reset section's text is fixed, so it
// passes null.
QWidget* TaskManagerSettingsPane::infoNote(const QString& text, QLabel** textLabel, QWidget* parent) {
    auto* note = new Surface(PaneColours::withAlpha(PaneColours::blue(palette()), 0.07), {}, 8, parent);
    note->setProperty("blueNote", true);
    auto* row = new QHBoxLayout(note);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    row->addWidget(iconLabel(QStringLiteral("info.circle"), 14, PaneColours::blue(palette()), note, 16), 0,
                   Qt::AlignTop);
    // Created as a secondary label, so refreshColours() recolours it after a theme change.
    QLabel* label = SettingsStyle::label(text, SettingsStyle::captionFont(), true, note);
    row->addWidget(label, 1);
    if (textLabel) *textLabel = label;
    return note;
}

// ---- sources

QWidget* TaskManagerSettingsPane::buildSourcesSection(QWidget* page) {
    QWidget* box = container(QStringLiteral("Available task sources"),
                             QStringLiteral("Configure which task sources are enabled"), page);
    box->setObjectName(QStringLiteral("availableSourcesSection"));
    auto* layout = static_cast<QVBoxLayout*>(box->layout());
    layout->addWidget(sectionHeader(QStringLiteral("Available Sources"), &m_enabledBadge, box));
    layout->addWidget(SettingsStyle::label(QStringLiteral("Choose which task sources to include in your workflow"),
                                           SettingsStyle::subheadlineFont(), true, box));
    auto* cards = new QVBoxLayout;
    cards->setSpacing(12);
    struct CardInfo {
        TaskManagerType type;
        QString title;
        QString description;
        bool badge;
        bool config;
    };
    const QList<CardInfo> infos{
        {TaskManagerType::omniFocus, QStringLiteral("OmniFocus"),
         QStringLiteral("Sync tasks with OmniFocus Pro through the script runner (requires OmniFocus Pro)"), true, true},
        {TaskManagerType::reminders, QStringLiteral("Reminders Folder"),
         QStringLiteral("Sync tasks with the reminders folder (requires permission)"), true, false},
        {TaskManagerType::plainText, QStringLiteral("Plain Text Tasks"),
         QStringLiteral("Create and manage tasks directly within Brevant"), false, false},
    };
    for (const CardInfo& info : infos) {
        auto* card = new TaskSourceCard(info.title, info.description, info.badge, info.config, box);
        // The card without a status badge, plain text, has no connection to check. It counts as
        // connected from the start, and the probes leave it alone.
        if (!info.badge) card->setConnected(true);
        // Copied so that the lambda does not hold a reference into the local list, which is gone
        // when this method returns.
        const TaskManagerType type = info.type;
        connect(card, &TaskSourceCard::toggledByUser, this, [this, type](bool on) { setFlag(type, on); });
        if (info.config) {
            connect(card, &TaskSourceCard::configureRequested, this, &TaskManagerSettingsPane::openImportFilter);
            connect(card, &TaskSourceCard::helpRequested, this, &TaskManagerSettingsPane::openPermissionsHelp);
        }
        // refreshSourceViews() and setConnected() find the card through this map.
        m_sourceCards.insert(type, card);
        cards->addWidget(card);
    }
    layout->addLayout(cards);
    m_noSourceWarning = warningMessage(QStringLiteral("At least one task source must be enabled"), box);
    m_noSourceWarning->setObjectName(QStringLiteral("noSourceWarning"));
    layout->addWidget(m_noSourceWarning);
    return box;
}

// The path by which card toggles, reloaded settings and the plain-text fallback all change a flag.
// The working copy and the views are updated first and the configuration is stored last, because
// updateConfiguration() may call back into this method.
void TaskManagerSettingsPane::setFlag(TaskManagerType type, bool on) {
    bool& flag = flagOf(m_configuration, type);
    const bool old = flag;
    // Nothing is stored or logged for an unchanged value, but the views are still refreshed so
    // that the card agrees with the flag again.
    if (old == on) {
        refreshSourceViews();
        return;
    }
    flag = on;
    refreshSourceViews();
    debug(QStringLiteral("%1 changed: %2 → %3").arg(flagLabel(type), boolText(old), boolText(on)));
    updateConfiguration();
}

// Stores the working copy, unless it has no source enabled. If plain text is the last one on and
// gets switched off, the list is empty here; setFlag() turns plain text on again and calls this
// method a second time, and that inner call does the storing.
void TaskManagerSettingsPane::updateConfiguration() {
    debug(QStringLiteral("updateConfiguration() called"));
    debug(QStringLiteral("  - OmniFocus: ") + boolText(m_configuration.isOmniFocusEnabled));
    debug(QStringLiteral("  - Reminders: ") + boolText(m_configuration.isRemindersEnabled));
    debug(QStringLiteral("  - PlainText: ") + boolText(m_configuration.isPlainTextEnabled));
    if (m_configuration.enabledTypes().isEmpty()) {
        // Plain text needs nothing outside the program, so the board never goes empty for want of a source.
        warning(QStringLiteral("No sources enabled - re-enabling Plain Text"));
        setFlag(TaskManagerType::plainText, true);
        // The nested call has already stored the corrected configuration, so going on would store
        // and log it twice.
        return;
    }
    info(QStringLiteral("Updating TaskManagerFactory configuration"));
    TaskManagerFactory::setTaskSourceConfiguration(m_configuration);
    QStringList names;
    for (TaskManagerType type : m_configuration.enabledTypes()) names.append(taskManagerTypeText(type));
    info(QStringLiteral("✅ Updated task sources: ") + names.join(QStringLiteral(", ")));
}

// Brings the badge, source cards, warnings, reset cards, management section and quick entry in
// line with m_configuration. It only reads the configuration, so it can be called after any
// change, and again when the palette changes.
void TaskManagerSettingsPane::refreshSourceViews() {
    const int enabled = int(m_configuration.enabledTypes().size());
    const QString badge = QString::number(enabled) + QStringLiteral(" Enabled");
    m_enabledBadge->setText(badge);
    const QColor blue = PaneColours::blue(palette());
    m_enabledBadge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 10px; padding: 2px 8px; }")
                                      .arg(blue.name(), PaneColours::withAlpha(blue, 0.14).name(QColor::HexArgb)));
    m_enabledBadge->setAccessibleName(badge);
    // The count becomes part of the header's accessible name, for example "Available Sources, 2
    // Enabled", so it is heard along with the title.
    if (QWidget* header = m_enabledBadge->parentWidget())
        header->setAccessibleName(QStringLiteral("Available Sources, ") + badge);
    // The card found is used without a null check: each type that allTaskManagerTypes() returns
    // must have been given a card in buildSourcesSection().
    for (TaskManagerType type : allTaskManagerTypes())
        m_sourceCards.value(type)->setEnabledSource(flagOf(m_configuration, type));
    m_noSourceWarning->setVisible(enabled == 0);

    // The reset cards follow the flags, in their fixed order.
    for (const ResetCardInfo& info : resetCards())
        if (QWidget* card = m_resetCards.value(info.source)) card->setVisible(flagOf(m_configuration, info.type));
    if (m_managementSection) m_managementSection->setVisible(m_configuration.isPlainTextEnabled);
    refreshQuickEntry();
}

void TaskManagerSettingsPane::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    // Another part of the program may have changed the stored sources while the pane was hidden,
    // and connections may have come or gone, so both are read anew on each show.
    refreshConfiguration();
}

void TaskManagerSettingsPane::changeEvent(QEvent* event) {
    QScrollArea::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        SettingsStyle::refreshColours(this);
        // The badge's style sheet holds fixed colour values taken from the palette, so it has to
        // be written again.
        refreshSourceViews();
    }
}

// Takes over the stored flags and begins a new round of connection checks. Differences go through
// setFlag(), so they are logged and shown just like a toggle by the user.
void TaskManagerSettingsPane::refreshConfiguration() {
    // A stored flag that differs from the working copy counts as a change of it.
    const TaskSourceConfiguration stored = TaskManagerFactory::getTaskSourceConfiguration();
    // flagOf() needs a non-const object. The snapshot is taken before the loop because setFlag()
    // writes the working copy to the factory after each change; reading the factory inside the
    // loop would return those intermediate states.
    TaskSourceConfiguration copy = stored;
    for (TaskManagerType type : allTaskManagerTypes()) {
        const bool value = flagOf(copy, type);
        if (flagOf(m_configuration, type) != value) setFlag(type, value);
    }
    refreshSourceViews();
    // Makes the previous round out of date: a late answer or timeout from it sees a different
    // number and does nothing.
    ++m_probeGeneration;
    // Both sources show as not connected until their new check answers.
    setConnected(TaskManagerType::omniFocus, false);
    setConnected(TaskManagerType::reminders, false);
    startProbe(TaskManagerType::omniFocus);
    startProbe(TaskManagerType::reminders);
}

// Starts one check and a timer beside it; whichever comes first sets the shared answered flag, and
// the other then returns early. Each also compares the round number it captured: if the pane is
// shown again during round 3, round 4 begins and whatever round 3 still delivers is dropped.
void TaskManagerSettingsPane::startProbe(TaskManagerType type) {
    TaskManagerProtocol* source = TaskManagerFactory::manager(type);
    // Without a manager there is nothing to ask, and the source keeps the "not connected" state
    // that refreshConfiguration() has just set.
    if (!source) return;
    const quint64 generation = m_probeGeneration;
    auto answered = std::make_shared<bool>(false);
    QPointer<TaskManagerSettingsPane> self(this);
    // The probes run away from the window's thread; an answer later than the bound counts as none.
    m_probeTimeouts.insert(type, Scheduler::shared().schedule(probeTimeoutMs, this, [this, type, answered, generation] {
        if (*answered || generation != m_probeGeneration) return;
        *answered = true;
        warning(QStringLiteral("%1 connection check gave no answer within %2 s")
                    .arg(taskManagerTypeText(type), QString::number(probeTimeoutMs / 1000)));
        setConnected(type, false);
        emit connectionStateChanged();
    }));
    QFuture<bool> probe = source->checkPermissionsAsync();
    thenIn(probe, this, [self, type, answered, generation](QFuture<bool> done) {
        // The pane may have been destroyed while the check was running, so self is tested before
        // its members are read.
        if (!self || *answered || generation != self->m_probeGeneration) return;
        *answered = true;
        Scheduler::shared().cancel(self->m_probeTimeouts.value(type));
        bool connected = false;
        try {
            // A future can finish without a value, for instance when cancelled, and result()
            // rethrows an exception stored in it. Either outcome counts as not connected.
            connected = done.resultCount() > 0 && done.result();
        } catch (...) {
            connected = false;
        }
        self->setConnected(type, connected);
        emit self->connectionStateChanged();
    });
}

// The two outside sources keep their state in members as well; for plain text only the card would
// change.
void TaskManagerSettingsPane::setConnected(TaskManagerType type, bool connected) {
    if (type == TaskManagerType::omniFocus) m_omniFocusConnected = connected;
    if (type == TaskManagerType::reminders) m_remindersConnected = connected;
    if (TaskSourceCard* card = m_sourceCards.value(type)) card->setConnected(connected);
}

void TaskManagerSettingsPane::openImportFilter() {
    // One sheet at a time: asking again while it is open brings the existing one forward.
    if (m_importFilter) {
        m_importFilter->raise();
        return;
    }
    // A factory set on the pane supplies the sheet in place of the standard one. Either way the
    // sheet is deleted when it closes, so it must be allocated with new.
    OmniFocusConfigurationView* sheet =
        m_importFilterFactory ? m_importFilterFactory(this) : new OmniFocusConfigurationView({}, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    m_importFilter = sheet;
    sheet->open();
}

void TaskManagerSettingsPane::openPermissionsHelp() {
    if (m_permissionsHelp) {
        m_permissionsHelp->raise();
        m_permissionsHelp->activateWindow();
        return;
    }
    auto* window = new QDialog(this);
    window->setObjectName(QStringLiteral("permissionsHelpWindow"));
    window->setWindowTitle(QStringLiteral("OmniFocus Connection Help"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The close callback is kept inside a view that is itself a child of the dialog, so it watches
    // the dialog through a QPointer and does not touch it once it is gone.
    QPointer<QDialog> shown(window);
    layout->addWidget(new PermissionsHelpView(
        [shown] {
            if (shown) shown->close();
        },
        [this] {
            // Its settings shortcut leads here: this pane is that place, so
            // nothing is left pending for the next opening.
            Preferences::pendingSettingsTab.remove();
            // The explicit this is needed because the bare name refers to the local dialog; this
            // raises the settings window that contains the pane.
            this->window()->raise();
        },
        window));
    m_permissionsHelp = window;
    window->open();
}

// ---- position reset

QWidget* TaskManagerSettingsPane::buildResetSection(QWidget* page) {
    QWidget* box = container(QStringLiteral("Task position reset"),
                             QStringLiteral("Reset saved task positions for task sources"), page);
    box->setObjectName(QStringLiteral("positionResetSection"));
    auto* layout = static_cast<QVBoxLayout*>(box->layout());
    layout->addWidget(sectionHeader(QStringLiteral("Reset Task Positions"), nullptr, box));
    layout->addWidget(SettingsStyle::label(
        QStringLiteral("Clear saved positions for tasks from a specific source and reapply current routing rules"),
        SettingsStyle::subheadlineFont(), true, box));
    auto* cards = new QVBoxLayout;
    cards->setSpacing(12);
    const QColor orange = PaneColours::orange(palette());
    for (const ResetCardInfo& info : resetCards()) {
        // No tint, only a border: the surface paints the plain card colour with a separator line
        // around it.
        auto* card = new Surface({}, SettingsStyle::separator(palette()), 10, box);
        card->setObjectName(QStringLiteral("resetCard:") + info.source);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(16 + 8, 16, 16, 16);
        row->setSpacing(12);
        row->addWidget(iconLabel(typeIcon(info.type), 24, orange, card));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        texts->addWidget(SettingsStyle::label(info.title, SettingsStyle::subheadlineMediumFont(), false, card));
        texts->addWidget(SettingsStyle::label(info.description, SettingsStyle::captionFont(), true, card));
        row->addLayout(texts, 1);
        auto* button = new QPushButton(card);
        button->setObjectName(QStringLiteral("resetButton"));
        button->setIcon(IconMap::shared().icon(QStringLiteral("arrow.counterclockwise"), orange));
        button->setFixedSize(40, 28);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 6px; }"
                                             "QPushButton:focus { border: 1px solid %2; }")
                                  .arg(PaneColours::withAlpha(orange, 0.15).name(QColor::HexArgb), orange.name()));
        button->setAccessibleName(QStringLiteral("Reset ") + info.title + QStringLiteral(" positions"));
        button->setAccessibleDescription(QStringLiteral("Clear saved positions for ") + info.title +
                                         QStringLiteral(" tasks and reapply routing rules"));
        // The spinner takes the button's place, so nothing moves while a reset runs.
        auto* slot = new QWidget(card);
        slot->setFixedSize(40, 28);
        auto* slotLayout = new QHBoxLayout(slot);
        slotLayout->setContentsMargins(0, 0, 0, 0);
        auto* spinner = new BusySpinner(20, slot);
        spinner->setAccessibleName(QStringLiteral("Resetting"));
        spinner->hide();
        button->setParent(slot);
        // Spinner and button share the slot, and refreshResetButtons() shows one of them at a
        // time.
        slotLayout->addWidget(spinner, 0, Qt::AlignCenter);
        slotLayout->addWidget(button, 0, Qt::AlignCenter);
        row->addWidget(slot);
        // Copied for the lambda, so that each button keeps its own source.
        const QString source = info.source;
        connect(button, &QPushButton::clicked, this, [this, source] { confirmReset(source); });
        // The three maps must use the same key, since refreshResetButtons() walks the buttons and
        // looks up each spinner by the button's key.
        m_resetCards.insert(info.source, card);
        m_resetButtons.insert(info.source, button);
        m_resetSpinners.insert(info.source, spinner);
        cards->addWidget(card);
    }
    layout->addLayout(cards);
    layout->addWidget(infoNote(QStringLiteral("Resetting positions will clear saved locations and re-route tasks according "
                                              "to current rules. This will not delete any tasks."),
                               nullptr, box));
    return box;
}

QPushButton* TaskManagerSettingsPane::resetButton(const QString& source) const {
    QWidget* card = m_resetCards.value(source);
    // isHidden() tells whether the card itself was switched off with its source. isVisible() would
    // also be false while the pane is not on screen, and the button would then seem to be missing.
    if (!card || card->isHidden()) return nullptr;
    return m_resetButtons.value(source);
}

QStringList TaskManagerSettingsPane::resetCardSources() const {
    QStringList sources;
    for (const ResetCardInfo& info : resetCards())
        if (QWidget* card = m_resetCards.value(info.source); card && !card->isHidden()) sources.append(info.source);
    return sources;
}

// Turns a source key into the name used in messages; a key outside the three known ones gives
// "Unknown".
QString TaskManagerSettingsPane::resetSourceDisplayName(const QString& source) {
    if (source == QLatin1String("omnifocus")) return QStringLiteral("OmniFocus");
    if (source == QLatin1String("reminders")) return QStringLiteral("Reminders");
    if (source == QLatin1String("plaintext")) return QStringLiteral("Plain Text");
    return QStringLiteral("Unknown");
}

// Keeps a single alert: a previous one still around is scheduled for deletion before the new one
// takes its place. open() returns at once, so callers get the user's choice through the box's
// signals and not from this call. The box deletes itself when closed.
void TaskManagerSettingsPane::showAlert(QMessageBox* box) {
    if (m_alert) m_alert->deleteLater();
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Names and error texts put into the box appear literally, even when they contain something
    // that looks like markup.
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::WindowModal);
    m_alert = box;
    box->open();
}

void TaskManagerSettingsPane::confirmReset(const QString& source) {
    // While a reset is running no new question is asked, so m_resetSourceToConfirm keeps naming
    // the source being reset.
    if (m_isResetting) return;
    // Read by performPositionReset(), which takes no argument.
    m_resetSourceToConfirm = source;
    const QString name = resetSourceDisplayName(source);
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("resetConfirmation"));
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Reset Positions for ") + name);
    box->setText(QStringLiteral("Reset Positions for ") + name);
    box->setInformativeText(QStringLiteral("This will clear all saved positions for ") + name +
                            QStringLiteral(" tasks and reapply current routing rules. Tasks will be repositioned "
                                           "according to your current column and swimlane settings. This action "
                                           "cannot be undone."));
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton* reset = box->addButton(QStringLiteral("Reset Positions"), QMessageBox::DestructiveRole);
    box->setDefaultButton(qobject_cast<QPushButton*>(box->buttons().constFirst()));
    connect(box, &QMessageBox::buttonClicked, this, [this, reset](QAbstractButton* chosen) {
        // Queued, so the box finishes handling the click and closes first. The reset can end at
        // once when there is no board, and it then opens a result box of its own.
        if (chosen == reset) QMetaObject::invokeMethod(this, &TaskManagerSettingsPane::performPositionReset, Qt::QueuedConnection);
    });
    showAlert(box);
}

// The flag applies to the whole pane: while one source is being reset, each card shows its spinner
// in place of the button, not just the card that was clicked.
void TaskManagerSettingsPane::refreshResetButtons() {
    for (auto it = m_resetButtons.cbegin(); it != m_resetButtons.cend(); ++it) {
        it.value()->setEnabled(!m_isResetting);
        it.value()->setVisible(!m_isResetting);
        m_resetSpinners.value(it.key())->setVisible(m_isResetting);
    }
}

// Runs the confirmed reset. The flag goes up before the work starts and comes down in finish(),
// which each way out of this method passes through: no board, a result, or an exception.
void TaskManagerSettingsPane::performPositionReset() {
    // Tested again because the call arrives through the event queue, some time after the question
    // was asked.
    if (m_isResetting) return;
    m_isResetting = true;
    refreshResetButtons();
    const QString source = m_resetSourceToConfirm;
    QPointer<TaskManagerSettingsPane> self(this);
    auto finish = [self, source](const BoardState::SourceResetResult& result) {
        // The board's work can outlast the pane; then there is nothing left to update or report
        // to.
        if (!self) return;
        // The flag and buttons are restored before the box opens and the signal is sent, so a
        // listener to resetFinished can start another reset right away.
        self->m_isResetting = false;
        self->refreshResetButtons();
        if (result.success) {
            // A count of 12 for "omnifocus" reads "Successfully reset positions for 12 OmniFocus
            // tasks."
            self->m_resetMessage = QStringLiteral("Successfully reset positions for %1 %2 tasks.")
                                       .arg(QString::number(result.count), resetSourceDisplayName(source));
            notice(self->m_resetMessage);
        } else {
            // A failure that brings no text of its own, such as the exception path below, is
            // reported as "Unknown error".
            self->m_resetMessage = QStringLiteral("Failed to reset positions: ") +
                                   result.error.value_or(QStringLiteral("Unknown error"));
            error(self->m_resetMessage);
        }
        auto* box = new QMessageBox(self);
        box->setObjectName(QStringLiteral("resetResult"));
        box->setIcon(result.success ? QMessageBox::Information : QMessageBox::Critical);
        box->setWindowTitle(QStringLiteral("Position Reset Complete"));
        box->setText(QStringLiteral("Position Reset Complete"));
        box->setInformativeText(self->m_resetMessage);
        box->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
        self->showAlert(box);
        emit self->resetFinished();
    };
    if (!m_board) {
        finish({false, 0, QStringLiteral("No board is open")});
        return;
    }
    thenIn(m_board->resetTaskPositionsForTaskSource(source), this, [finish](QFuture<BoardState::SourceResetResult> done) {
        try {
            // With no result present, waitForFinished() rethrows an exception stored in the
            // future. If there is none, as after a plain cancellation, the next line throws
            // instead, so both cases end in the catch below and the buttons come back.
            if (done.resultCount() == 0) done.waitForFinished();
            if (done.resultCount() == 0) throw std::runtime_error("no result");
            finish(done.result());
        } catch (...) {
            finish({false, 0, std::nullopt});
        }
    });
}

// ---- quick entry

QWidget* TaskManagerSettingsPane::buildQuickEntrySection(QWidget* page) {
    QWidget* box = container(QStringLiteral("Quick entry settings"),
                             QStringLiteral("Set default task manager for quick entry tasks"), page);
    box->setObjectName(QStringLiteral("quickEntrySection"));
    auto* layout = static_cast<QVBoxLayout*>(box->layout());
    layout->addWidget(sectionHeader(QStringLiteral("Quick Entry"), nullptr, box));
    const QColor blue = PaneColours::blue(palette());

    auto* shortcut = new Surface({}, {}, 10, box);
    auto* shortcutRow = new QHBoxLayout(shortcut);
    shortcutRow->setContentsMargins(16, 16, 16, 16);
    shortcutRow->setSpacing(16);
    shortcutRow->addWidget(iconLabel(QStringLiteral("keyboard"), 22, blue, shortcut, 36, PaneColours::withAlpha(blue, 0.12)));
    auto* shortcutTexts = new QVBoxLayout;
    shortcutTexts->setSpacing(4);
    shortcutTexts->addWidget(SettingsStyle::label(QStringLiteral("Quick Add Shortcut: Ctrl+N"),
                                                  SettingsStyle::subheadlineMediumFont(), false, shortcut));
    shortcutTexts->addWidget(SettingsStyle::label(QStringLiteral("Quickly add new tasks from anywhere in the app"),
                                                  SettingsStyle::captionFont(), true, shortcut));
    shortcutRow->addLayout(shortcutTexts, 1);
    layout->addWidget(shortcut);

    layout->addWidget(SettingsStyle::label(QStringLiteral("Set the default destination for quick entry tasks:"),
                                           SettingsStyle::subheadlineFont(), true, box));

    auto* pickerCard = new Surface({}, {}, 10, box);
    auto* pickerRow = new QHBoxLayout(pickerCard);
    pickerRow->setContentsMargins(16, 16 + 8, 16, 16 + 8);
    pickerRow->addWidget(SettingsStyle::label(QStringLiteral("Default Task Manager"),
                                              SettingsStyle::subheadlineMediumFont(), false, pickerCard));
    pickerRow->addStretch(1);
    m_picker = new QComboBox(pickerCard);
    m_picker->setObjectName(QStringLiteral("defaultTaskManagerPicker"));
    m_picker->setMaximumWidth(200);
    m_picker->setMinimumWidth(160);
    m_picker->setAccessibleName(QStringLiteral("Default task manager for quick entry"));
    m_picker->setPlaceholderText(QStringLiteral("None selected"));
    pickerRow->addWidget(m_picker);
    connect(m_picker, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Filling the list also changes its index, and an index of -1 means nothing is chosen;
        // neither is a decision by the user, so neither may overwrite the preference.
        if (m_fillingPicker || index < 0) return;
        Preferences::defaultTaskManagerForQuickEntry.set(m_picker->itemData(index).toString());
        // Rebuilds the list from within its own signal. That does not loop, because
        // refreshQuickEntry() raises m_fillingPicker while it works.
        refreshQuickEntry();
    });
    layout->addWidget(pickerCard);

    m_quickEntryWarning = warningMessage(QStringLiteral("Enable a task source above to set a default"), box);
    m_quickEntryWarning->setObjectName(QStringLiteral("quickEntryWarning"));
    layout->addWidget(m_quickEntryWarning);
    // The text stays empty here; refreshQuickEntry() fills it through m_quickEntryNote and shows
    // or hides the surrounding box.
    m_quickEntryNoteBox = infoNote({}, &m_quickEntryNote, box);
    m_quickEntryNote->setObjectName(QStringLiteral("quickEntryNote"));
    layout->addWidget(m_quickEntryNoteBox);
    return box;
}

// Returns the stored text only if it names a known task manager type. An unset or unrecognised
// value gives the fallback instead of being shown to the user.
QString TaskManagerSettingsPane::storedDefaultName(const QString& fallback) const {
    const QString stored = Preferences::defaultTaskManagerForQuickEntry.value();
    return taskManagerTypeFromText(stored) ? stored : fallback;
}

// Refills the picker with the enabled sources and selects the stored one if it is among them. The
// preference itself is left alone: if OmniFocus is stored and then switched off, findData()
// returns -1 and nothing is selected, but OmniFocus is selected again once it is back on.
void TaskManagerSettingsPane::refreshQuickEntry() {
    if (!m_picker) return;
    const QString stored = Preferences::defaultTaskManagerForQuickEntry.value();
    // Clearing, adding and selecting can each emit currentIndexChanged; without the flag the
    // handler would store a default the user never picked.
    m_fillingPicker = true;
    m_picker->clear();
    const QList<TaskManagerType> enabled = m_configuration.enabledTypes();
    for (TaskManagerType type : enabled) {
        const QString text = taskManagerTypeText(type);
        // The type's text is both the visible label and the item data. It is the data that the
        // handler stores and that findData() compares with the preference.
        m_picker->addItem(IconMap::shared().icon(typeIcon(type)), text, text);
    }
    // A stored source that is off (or no source at all) matches no entry: nothing is chosen.
    m_picker->setCurrentIndex(m_picker->findData(stored));
    m_picker->setEnabled(!enabled.isEmpty());
    m_fillingPicker = false;
    m_picker->setAccessibleDescription(QStringLiteral("Select which task manager new tasks will be created in by default"));
    m_picker->setProperty("accessibleValue", storedDefaultName(QStringLiteral("None selected")));
    // With no entry chosen the picker shows, greyed, the source stored for quick entry.
    m_picker->setPlaceholderText(storedDefaultName(QStringLiteral("None selected")));
    // The warning and the note exclude each other: one shows when no source is enabled, the other
    // when at least one is.
    m_quickEntryWarning->setVisible(enabled.isEmpty());
    m_quickEntryNoteBox->setVisible(!enabled.isEmpty());
    // Where quick entry really puts them: the stored source while it is on,
    // else the first source that is.
    m_quickEntryNote->setText(QStringLiteral("New tasks created with Ctrl+N will be added to ") +
                              taskManagerTypeText(TaskConfirmationState::defaultSourceFor(enabled)));
}

// ---- plain-text task management

QWidget* TaskManagerSettingsPane::buildManagementSection(QWidget* page) {
    QWidget* box = container(QStringLiteral("Plain text task management"),
                             QStringLiteral("Options for managing plain text tasks"), page);
    box->setObjectName(QStringLiteral("taskManagementSection"));
    // Kept so that refreshSourceViews() can show the section only while the plain-text source is
    // enabled.
    m_managementSection = box;
    auto* layout = static_cast<QVBoxLayout*>(box->layout());
    layout->addWidget(sectionHeader(QStringLiteral("Plain Text Tasks Management"), nullptr, box));
    const QColor red = PaneColours::red(palette());
    auto* card = new Surface(PaneColours::withAlpha(red, 0.05), PaneColours::withAlpha(red, 0.4), 10, box);
    card->setObjectName(QStringLiteral("dangerCard"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    row->addWidget(iconLabel(QStringLiteral("trash"), 22, red, card, 36, PaneColours::withAlpha(red, 0.12)), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(12);
    QLabel* title = SettingsStyle::label(QStringLiteral("Clear Plain Text Tasks"), SettingsStyle::subheadlineMediumFont(),
                                         false, card);
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, red);
    title->setPalette(titlePalette);
    texts->addWidget(title);
    QLabel* detail = SettingsStyle::label(
        QStringLiteral("Remove all plain text tasks from the board and persistence. This action cannot be undone."),
        SettingsStyle::captionFont(), false, card);
    // The detail line shares the title's red palette. Both labels are created as non-secondary, so
    // refreshColours() skips them and does not replace the red.
    detail->setPalette(titlePalette);
    texts->addWidget(detail);
    m_removeAll = new QPushButton(QStringLiteral("Remove All Plain Text Tasks"), card);
    m_removeAll->setObjectName(QStringLiteral("removeAllPlainText"));
    m_removeAll->setFont(SettingsStyle::captionMediumFont());
    m_removeAll->setCursor(Qt::PointingHandCursor);
    m_removeAll->setAccessibleName(QStringLiteral("Remove all plain text tasks"));
    m_removeAll->setAccessibleDescription(QStringLiteral(
        "Double tap to open confirmation dialog for removing all plain text tasks. This action cannot be undone."));
    const QColor fill = PaneColours::badgeRed();
    // The four colours are, in order, the normal fill, a darker one while pressed, a
    // half-transparent one while disabled, which is how the button looks during a removal, and the
    // focus border.
    m_removeAll->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 8px; "
                                              "padding: 8px 16px; }"
                                              "QPushButton:pressed { background: %2; }"
                                              "QPushButton:disabled { background: %3; }"
                                              "QPushButton:focus { border: 2px solid %4; }")
                                   .arg(fill.name(), fill.darker(120).name(),
                                        PaneColours::withAlpha(fill, 0.5).name(QColor::HexArgb),
                                        palette().color(QPalette::Highlight).name()));
    connect(m_removeAll, &QPushButton::clicked, this, &TaskManagerSettingsPane::confirmRemoval);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(m_removeAll);
    buttonRow->addStretch(1);
    texts->addLayout(buttonRow);
    row->addLayout(texts, 1);
    layout->addWidget(card);
    return box;
}

void TaskManagerSettingsPane::confirmRemoval() {
    // No second question while a removal is still waiting for its answer.
    if (m_isRemoving) return;
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("removeConfirmation"));
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Remove All Plain Text Tasks"));
    box->setText(QStringLiteral("Remove All Plain Text Tasks"));
    box->setInformativeText(QStringLiteral("This will remove all plain text tasks from Brevant. This action cannot be undone."));
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton* remove = box->addButton(QStringLiteral("Remove All"), QMessageBox::DestructiveRole);
    box->setDefaultButton(qobject_cast<QPushButton*>(box->buttons().constFirst()));
    connect(box, &QMessageBox::buttonClicked, this, [this, remove](QAbstractButton* chosen) {
        // Queued for the same reason as in confirmReset(): without a board the failure box would
        // otherwise open while this one is still handling its click.
        if (chosen == remove) QMetaObject::invokeMethod(this, &TaskManagerSettingsPane::performRemoval, Qt::QueuedConnection);
    });
    showAlert(box);
}

void TaskManagerSettingsPane::performRemoval() {
    // One removal at a time: the button stays off until the store has answered.
    if (m_isRemoving) return;
    m_isRemoving = true;
    m_removeAll->setEnabled(false);
    QPointer<TaskManagerSettingsPane> self(this);
    // The shared ending for success, failure and a missing board. It lowers the flag and enables
    // the button before anything is reported, so the user can try again after a failure. Success
    // is only logged, failure also opens a box, and removalFinished is emitted in both cases.
    auto finish = [self](bool removed) {
        // The pane may have been closed before the board answered.
        if (!self) return;
        self->m_isRemoving = false;
        self->m_removeAll->setEnabled(true);
        if (removed) {
            notice(QStringLiteral("Removed all plain text tasks"));
        } else {
            error(QStringLiteral("Failed to remove all plain text tasks"));
            auto* box = new QMessageBox(self);
            box->setObjectName(QStringLiteral("removeFailed"));
            box->setIcon(QMessageBox::Critical);
            box->setWindowTitle(QStringLiteral("Remove All Plain Text Tasks"));
            box->setText(QStringLiteral("The plain text tasks could not be removed."));
            box->setInformativeText(QStringLiteral("The board database refused the deletion. Your tasks are still there; "
                                                   "please try again."));
            box->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
            self->showAlert(box);
        }
        emit self->removalFinished(removed);
    };
    if (!m_board) {
        finish(false);
        return;
    }
    thenIn(m_board->removeAllPlainTextTasks(), this, [finish](QFuture<bool> done) {
        // Starts as false, so only a delivered true counts as removed: a future without a result,
        // or one that throws, is reported as a failure.
        bool removed = false;
        try {
            removed = done.resultCount() > 0 && done.result();
        } catch (...) {
            removed = false;
        }
        finish(removed);
    });
}
