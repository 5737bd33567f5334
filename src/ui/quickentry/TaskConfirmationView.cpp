/*
 * Shows a parsed task as an editable form and has it created. TaskConfirmationState holds the
 * task: field edits go into it through connectFields, and its change signals call the sync
 * methods, which write it back into the widgets. For the name and the picker that way back
 * compares first and blocks signals, so a sync is not taken for an edit. The constructor builds
 * the widgets, connects them and then runs the syncs once by hand, since signals only tell of
 * later changes. When the state reports the task created, the form closes and passes the news on.
 */
#include "ui/quickentry/TaskConfirmationView.h"

#include "core/quickentry/TaskConfirmationState.h"
#include "core/services/Preferences.h"
#include "core/sources/TaskManagerFactory.h"
#include "core/sources/reminders/ReminderListsWatcher.h"
#include "core/sources/reminders/RemindersTaskManager.h"
#include "platform/UserDefaults.h"
#include "ui/quickentry/AutocompleteTextField.h"
#include "ui/quickentry/DateFieldColumn.h"
#include "ui/quickentry/DialogKeys.h"
#include "ui/quickentry/ErrorBox.h"
#include "ui/quickentry/FormCard.h"
#include "ui/quickentry/GrowingTextEdit.h"
#include "ui/quickentry/ProminentButton.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
const QString confirmationKeyMode = QStringLiteral("taskConfirmation");
QKeySequence confirmationKeysOf(const char* command) { return DialogKeys::of(confirmationKeyMode, command); }
}  // namespace

// The state is a child of the dialog and is destroyed with it.
TaskConfirmationView::TaskConfirmationView(const ParsedTask& parsedTask, QWidget* parent)
    : QDialog(parent), m_state(new TaskConfirmationState(parsedTask, this)) {
    setObjectName(QStringLiteral("TaskConfirmationView"));
    setWindowTitle(QStringLiteral("Create Task"));
    setAccessibleName(QStringLiteral("Create Task"));
    setFixedSize(650, 650);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_scroll = new QScrollArea(this);
    // The content follows the viewport's width, so the cards fill the form; with the horizontal
    // bar off, only the height can scroll.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(m_scroll);
    content->setBackgroundRole(QPalette::Window);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(24);
    column->addWidget(buildDetailsCard(content));
    column->addWidget(buildSchedulingCard(content));
    column->addWidget(buildOrganizationCard(content));
    m_error = new ErrorBox(content);
    // The alignment keeps the box at its own hinted width; without it the column would stretch the
    // box across the form.
    column->addWidget(m_error, 0, Qt::AlignLeft);
    column->addStretch(1);
    // QScrollArea needs the content to have its layout before this call, or the content would not
    // show. It also takes ownership of the widget.
    m_scroll->setWidget(content);
    outer->addWidget(m_scroll, 1);
    // Outside the scroll area, so the buttons stay in place while the cards scroll.
    outer->addLayout(buildButtonRow());

    connectFields();
    connectState();
    // Must come before syncFields, which looks the held source up among the picker's entries.
    rebuildPicker();
    syncFields();
    syncMetadata();
    syncCreateButton();
    syncError();
}

// Details: name and source.
FormCard* TaskConfirmationView::buildDetailsCard(QWidget* content) {
    auto* details = new FormCard(QStringLiteral("Details"), QStringLiteral("doc.text"), content);
    m_name = new GrowingTextEdit(2, 4);
    m_name->setPlaceholderText(QStringLiteral("Task name"));
    m_name->setAccessibleName(QStringLiteral("Task name"));
    details->contentLayout()->addWidget(FormCard::fieldGroup(QStringLiteral("Task Name"), m_name, details));
    m_picker = new QComboBox;
    m_picker->setAccessibleName(QStringLiteral("Task manager selection"));
    m_picker->setToolTip(QStringLiteral("Task Manager"));
    m_picker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QWidget* sourceGroup = FormCard::fieldGroup(QStringLiteral("Task Manager"), m_picker, details);
    // Under the picker: where "Default" sends the task, so it never lands
    // somewhere the user did not expect.
    m_defaultCaption = new QLabel(sourceGroup);
    m_defaultCaption->setObjectName(QStringLiteral("defaultSourceCaption"));
    m_defaultCaption->setWordWrap(true);
    m_defaultCaption->setForegroundRole(QPalette::PlaceholderText);
    QFont captionFont = m_defaultCaption->font();
    captionFont.setPointSizeF(captionFont.pointSizeF() * 0.9);
    m_defaultCaption->setFont(captionFont);
    sourceGroup->layout()->addWidget(m_defaultCaption);
    details->contentLayout()->addWidget(sourceGroup);
    return details;
}

// Scheduling: due and defer dates side by side.
FormCard* TaskConfirmationView::buildSchedulingCard(QWidget* content) {
    auto* scheduling = new FormCard(QStringLiteral("Scheduling"), QStringLiteral("calendar"), content);
    auto* dates = new QHBoxLayout;
    dates->setSpacing(16);
    m_due = new DateFieldColumn(QStringLiteral("Due Date"), QStringLiteral("Set Due Date"), scheduling);
    m_defer = new DateFieldColumn(QStringLiteral("Defer Date"), QStringLiteral("Set Defer Date"), scheduling);
    dates->addWidget(m_due, 1);
    dates->addWidget(m_defer, 1);
    scheduling->contentLayout()->addLayout(dates);
    return scheduling;
}

// Organization: project and tag, with the chosen source's names offered.
FormCard* TaskConfirmationView::buildOrganizationCard(QWidget* content) {
    auto* organization = new FormCard(QStringLiteral("Organization"), QStringLiteral("folder"), content);
    auto* fields = new QHBoxLayout;
    fields->setSpacing(16);
    m_project = new AutocompleteTextField(QStringLiteral("Project name"));
    // The name goes on the inner line edit, as that is the widget the user types into.
    m_project->lineEdit()->setAccessibleName(QStringLiteral("Project"));
    m_tag = new AutocompleteTextField(QStringLiteral("Tag name"));
    m_tag->lineEdit()->setAccessibleName(QStringLiteral("Tag"));
    fields->addWidget(FormCard::fieldGroup(QStringLiteral("Project"), m_project, organization), 1);
    fields->addWidget(FormCard::fieldGroup(QStringLiteral("Tag"), m_tag, organization), 1);
    organization->contentLayout()->addLayout(fields);
    return organization;
}

QHBoxLayout* TaskConfirmationView::buildButtonRow() {
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(24, 12, 24, 16);
    buttons->setSpacing(12);
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Return in a line edit
    // could then press this one.
    m_cancel->setAutoDefault(false);
    m_cancel->setAccessibleName(QStringLiteral("Cancel"));
    m_cancel->setToolTip(confirmationKeysOf("Cancel").toString(QKeySequence::NativeText));
    m_create = new ProminentButton(QStringLiteral("Create Task"), this);
    m_create->setAccessibleName(QStringLiteral("Create Task"));
    m_create->setToolTip(confirmationKeysOf("Create Task").toString(QKeySequence::NativeText));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_create);
    return buttons;
}

// The buttons, and every field's edits into the state.
void TaskConfirmationView::connectFields() {
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_create, &QPushButton::clicked, m_state, &TaskConfirmationState::createTask);
    connect(m_name, &QPlainTextEdit::textChanged, this, [this] { m_state->setName(m_name->toPlainText()); });
    // activated is sent for a choice by the user and not for setCurrentIndex, so the syncs do not
    // come back through here. The item data -1 means no explicit source and becomes nullopt; other
    // values are the source's enum number.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        const int value = m_picker->itemData(index).toInt();
        m_state->chooseTaskManager(value < 0 ? std::nullopt : std::optional<TaskManagerType>(TaskManagerType(value)));
    });
    connect(m_due, &DateFieldColumn::dateEdited, m_state, &TaskConfirmationState::setDueDate);
    connect(m_defer, &DateFieldColumn::dateEdited, m_state, &TaskConfirmationState::setDeferDate);
    connect(m_project, &AutocompleteTextField::textEdited, m_state, &TaskConfirmationState::setProject);
    connect(m_tag, &AutocompleteTextField::textEdited, m_state, &TaskConfirmationState::setTag);
}

// The state's changes back into the form.
void TaskConfirmationView::connectState() {
    connect(m_state, &TaskConfirmationState::editedTaskChanged, this, [this] {
        syncFields();
        syncCreateButton();
        syncCaption();  // a project typed names the list the task goes to
    });
    // A list made or renamed elsewhere while the form is open, or its title
    // written just after its folder, can change where "Default" sends the
    // task and what it is called.
    if (const auto* reminders =
            dynamic_cast<const RemindersTaskManager*>(TaskManagerFactory::manager(TaskManagerType::reminders))) {
        // Made only when the manager really is a RemindersTaskManager, as the cast gives null
        // otherwise. The watcher is a child of the form and stops with it.
        m_listsWatcher = new ReminderListsWatcher(reminders->eventStore().location(), this);
        connect(m_listsWatcher, &ReminderListsWatcher::listsChanged, this, &TaskConfirmationView::syncCaption);
    }
    connect(m_state, &TaskConfirmationState::isCreatingChanged, this, &TaskConfirmationView::syncCreateButton);
    connect(m_state, &TaskConfirmationState::errorMessageChanged, this, &TaskConfirmationView::syncError);
    connect(m_state, &TaskConfirmationState::metadataChanged, this, &TaskConfirmationView::syncMetadata);
    connect(m_state, &TaskConfirmationState::enabledTaskSourcesChanged, this, &TaskConfirmationView::rebuildPicker);
    // Having the form as context ends this connection when the form is destroyed, though the
    // defaults object lives on.
    connect(&UserDefaults::standard(), &UserDefaults::valueChanged, this, [this](const QString& key) {
        if (key != Preferences::defaultTaskManagerForQuickEntry.name()) return;
        // "Default" now stands for another source: its lists and caption.
        m_state->loadMetadataIfNeeded();
        // Shows what the state holds right now; metadata that arrives later comes in through
        // metadataChanged.
        syncMetadata();
    });
    // accept hides the form first, so a receiver of taskCreated finds it closed. Even with
    // delete-on-close Qt defers the deletion to the event loop, so the form still exists when the
    // signal goes out.
    connect(m_state, &TaskConfirmationState::taskCreated, this, [this] {
        accept();
        emit taskCreated();
    });
}

TaskConfirmationView::~TaskConfirmationView() = default;

void TaskConfirmationView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Showing the form again must not move the focus or tell the state a second time that it
    // appeared.
    if (m_appeared) return;
    m_appeared = true;
    // The form opens on the name, ready to be typed on at its end.
    m_name->setFocus(Qt::OtherFocusReason);
    // The name was filled in with setPlainText, which leaves the cursor at the start.
    m_name->moveCursor(QTextCursor::End);
    m_state->appeared();
}

void TaskConfirmationView::keyPressEvent(QKeyEvent* event) {
    const auto create = [this] {
        // Disabled while a creation runs or the name is blank: the key obeys too.
        if (m_create->isEnabled()) m_state->createTask();
    };
    // Keys the mode does not handle fall through to QDialog, where Escape rejects the form.
    if (!DialogKeys::handle(event, *this, confirmationKeyMode, "Create Task", create)) QDialog::keyPressEvent(event);
}

// Called again when the set of enabled sources changes, so it rebuilds the entries and then
// restores the selection from the state. Signals stay blocked because clearing and refilling moves
// the current index.
void TaskConfirmationView::rebuildPicker() {
    const QSignalBlocker quiet(m_picker);
    m_picker->clear();
    // The -1 must match the check in connectFields, which reads a negative value as no explicit
    // source; a source type therefore cannot have a negative number.
    m_picker->addItem(QStringLiteral("Default"), -1);
    for (TaskManagerType type : m_state->enabledTaskSources())
        m_picker->addItem(taskManagerTypeText(type), int(type));
    const auto held = m_state->editedTask().taskManager;
    // A held source that is not enabled has no entry: the picker shows none.
    m_picker->setCurrentIndex(held ? m_picker->findData(int(*held)) : 0);
    m_defaultCaption->setText(m_state->defaultSourceCaption());
    m_picker->setAccessibleDescription(m_defaultCaption->text());
}

void TaskConfirmationView::syncFields() {
    const EditableTaskData& task = m_state->editedTask();
    // While the user types, the state already has the same text. Setting it again would throw the
    // cursor to the start and drop the undo history.
    if (m_name->toPlainText() != task.name) {
        // Only the field's own signals are blocked, so the text is not sent back to the state. Its
        // document still reports the change, and the field's height is fitted as usual.
        const QSignalBlocker quiet(m_name);
        m_name->setPlainText(task.name);
    }
    m_due->setDate(task.dueDate);
    m_defer->setDate(task.deferDate);
    m_project->setText(task.project);
    m_tag->setText(task.tag);
    // Gives the same rows as rebuildPicker: 0 for no explicit source, the entry's row, or -1 when
    // the held source is not listed.
    const int index = task.taskManager ? m_picker->findData(int(*task.taskManager)) : 0;
    if (m_picker->currentIndex() != index) {
        const QSignalBlocker quiet(m_picker);
        m_picker->setCurrentIndex(index);
    }
}

// Runs after edits to the task as well as after list changes, so an unchanged caption is left
// alone. The picker's accessible description repeats the caption and has to change with it.
void TaskConfirmationView::syncCaption() {
    const QString caption = m_state->defaultSourceCaption();
    if (m_defaultCaption->text() == caption) return;
    m_defaultCaption->setText(caption);
    m_picker->setAccessibleDescription(caption);
}

void TaskConfirmationView::syncMetadata() {
    // The lists are known once the source's metadata is read.
    syncCaption();
    m_project->setSuggestions(m_state->projectSuggestions());
    m_tag->setSuggestions(m_state->tagSuggestions());
    // Both fields take their names from the same read of the source, so they share one loading
    // state.
    m_project->setLoading(m_state->isLoadingMetadata());
    m_tag->setLoading(m_state->isLoadingMetadata());
}

// The shortcut in keyPressEvent relies on this enabled state, so a change that affects canCreate
// must lead here.
void TaskConfirmationView::syncCreateButton() { m_create->setEnabled(m_state->canCreate()); }

// No message hides the box. With one, the text is set and the box shown before scrolling to it, as
// it sits below the cards and may be out of view.
void TaskConfirmationView::syncError() {
    const auto& message = m_state->errorMessage();
    m_error->setMessage(message.value_or(QString()));
    m_error->setVisible(message.has_value());
    if (message) m_scroll->ensureWidgetVisible(m_error);
}
