/*
 * Lets the user pick which tasks to export and in which format, shows the resulting text and
 * copies it to the clipboard. A change of scope, column, lane or format is stored in a member and
 * then leads to generateExportPreview(), which collects the tasks, formats them into m_text and
 * fills the preview. copyToClipboard() takes m_text as it is, so what is copied is the text last
 * generated, not a fresh reading of the board. The widgets are built in the constructor, but the
 * first text is generated when the sheet is first shown. Plain text tasks can be switched off
 * while the sheet is open, in which case that scope disappears and the sheet falls back to all
 * tasks.
 */
#include "ui/importexport/TaskExportView.h"

#include "core/board/BoardState.h"
#include "core/board/SelectionManager.h"
#include "core/model/PlainTextWorkItem.h"
#include "core/plaintext/ClipboardManager.h"
#include "core/plaintext/PlainTextTaskExporter.h"
#include "core/services/NotificationNames.h"
#include "core/sources/TaskManagerFactory.h"
#include "ui/common/ClickingButtonAccessible.h"
#include "ui/common/FixedPitchFont.h"
#include "ui/common/SlicedTextFill.h"
#include "ui/importexport/SheetChrome.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A row of exclusive toggle buttons standing in for a segmented control.
QToolButton* segment(const QString& text, QWidget* parent) {
    auto* button = new QToolButton(parent);
    // A screen reader's toggle chooses the segment as a click does.
    useClickingAccessible(button);
    button->setText(text);
    // Checkable on its own does not mean exclusive; that comes from the QButtonGroup the caller
    // adds the button to.
    button->setCheckable(true);
    button->setAccessibleName(text);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Expanding lets the segments of a row share its full width.
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

}  // namespace

// The builders run before the connections and the first sync because those use the pickers,
// buttons and maps that the builders create. No task is read here; that waits for showEvent().
TaskExportView::TaskExportView(BoardState& board, QWidget* parent) : QDialog(parent), m_board(board) {
    setObjectName(QStringLiteral("TaskExportViewSheet"));
    setWindowTitle(QStringLiteral("Export Tasks"));
    setAccessibleName(QStringLiteral("Export Tasks"));
    setFixedSize(600, 500);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    layout->addLayout(sheetchrome::headerRow(this, QStringLiteral("Export Tasks"), &m_close));

    layout->addWidget(sheetchrome::caption(QStringLiteral("What to export:"), this));
    layout->addWidget(buildScopeRow());
    m_columnSection = pickerSection(QStringLiteral("Select column:"), QStringLiteral("Column"), &m_columnPicker);
    layout->addWidget(m_columnSection);
    m_laneSection = pickerSection(QStringLiteral("Select swimlane:"), QStringLiteral("Swimlane"), &m_lanePicker);
    layout->addWidget(m_laneSection);

    layout->addWidget(sheetchrome::caption(QStringLiteral("Export format:"), this));
    layout->addWidget(buildFormatRow());
    buildPreview(layout);
    layout->addLayout(buildButtons());

    // The shortcut does not go through the button, so the enabled state is checked here to keep
    // Ctrl+Return in line with a click.
    sheetchrome::addKeys(this, [this] {
        if (m_copy->isEnabled()) copyToClipboard();
    });
    // activated comes from the user's choice alone. When syncPickers() refills the box from code
    // this does not run, so m_columnId is not overwritten in the middle of a refill.
    connect(m_columnPicker, &QComboBox::activated, this, [this](int index) {
        const QUuid id = m_columnPicker->itemData(index).toUuid();
        // Choosing the current entry again leaves the preview as it is.
        if (m_columnId == id) return;
        m_columnId = id;
        generateExportPreview();
    });
    connect(m_lanePicker, &QComboBox::activated, this, [this](int index) {
        const QUuid id = m_lanePicker->itemData(index).toUuid();
        if (m_laneId == id) return;
        m_laneId = id;
        generateExportPreview();
    });

    // The callback captures this, so the token is kept for the destructor to remove the observer.
    m_sourceToken = NotificationCenter::defaultCenter().addObserver(
        NotificationNames::taskSourceAvailabilityChanged, this, [this](const Notification&) { onSourceAvailabilityChanged(); });

    rebuildScopeButtons();
    syncPickers();
    // Shows the default format as chosen. setChecked() does not emit idClicked, so no preview is
    // generated.
    m_formatButtons.value(int(m_format))->setChecked(true);
    // There is nothing to copy until the first preview has been generated.
    m_copy->setEnabled(false);
}

// Creates one button for every scope up front and places none of them; rebuildScopeButtons()
// decides which are shown and in which cell.
QWidget* TaskExportView::buildScopeRow() {
    m_scopeRow = new QWidget(this);
    auto* scopeLayout = new QGridLayout(m_scopeRow);
    scopeLayout->setContentsMargins(0, 0, 0, 0);
    scopeLayout->setSpacing(0);
    m_scopeRow->setAccessibleName(QStringLiteral("Export Scope"));
    m_scopeRow->setStyleSheet(sheetchrome::segmentStyle());
    m_scopeGroup = new QButtonGroup(this);
    for (ExportScope scope : allCases<ExportScope>()) {
        QToolButton* button = segment(rawValue(scope), m_scopeRow);
        // The enum value serves as the button id, which lets idClicked be cast straight back to
        // the scope and also keys m_scopeButtons.
        m_scopeGroup->addButton(button, int(scope));
        m_scopeButtons.insert(int(scope), button);
    }
    // idClicked reacts to clicks, not to setChecked(), so setExportScope() can check a button
    // without calling itself again.
    connect(m_scopeGroup, &QButtonGroup::idClicked, this, [this](int id) { setExportScope(ExportScope(id)); });
    return m_scopeRow;
}

// Wraps caption and picker in one widget so syncPickers() can show or hide them together. The new
// combo box is handed back through picker, which must not be null.
QWidget* TaskExportView::pickerSection(const QString& caption, const QString& accessibleName, QComboBox** picker) {
    auto* section = new QWidget(this);
    auto* row = new QHBoxLayout(section);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(sheetchrome::caption(caption, section));
    *picker = new QComboBox(section);
    (*picker)->setAccessibleName(accessibleName);
    (*picker)->setMinimumWidth(200);
    row->addWidget(*picker);
    row->addStretch(1);
    return section;
}

// Built like the scope row, but the formats are always all available, so the buttons go into the
// layout here once and for good.
QWidget* TaskExportView::buildFormatRow() {
    auto* formatRow = new QWidget(this);
    formatRow->setAccessibleName(QStringLiteral("Export Format"));
    formatRow->setStyleSheet(sheetchrome::segmentStyle());
    auto* formatLayout = new QHBoxLayout(formatRow);
    formatLayout->setContentsMargins(0, 0, 0, 0);
    formatLayout->setSpacing(0);
    m_formatGroup = new QButtonGroup(this);
    for (ExportFormat format : allCases<ExportFormat>()) {
        QToolButton* button = segment(rawValue(format), formatRow);
        m_formatGroup->addButton(button, int(format));
        m_formatButtons.insert(int(format), button);
        formatLayout->addWidget(button);
    }
    connect(m_formatGroup, &QButtonGroup::idClicked, this, [this](int id) { setExportFormat(ExportFormat(id)); });
    return formatRow;
}

void TaskExportView::buildPreview(QVBoxLayout* layout) {
    auto* previewHeader = new QHBoxLayout;
    previewHeader->addWidget(sheetchrome::caption(QStringLiteral("Preview:"), this));
    previewHeader->addStretch(1);
    m_refresh = new QPushButton(QStringLiteral("Refresh"), this);
    m_refresh->setFlat(true);
    // A QDialog presses an auto-default button on plain Enter. Turning this off on the sheet's
    // push buttons leaves Ctrl+Return and Ctrl+Enter as the keys that copy.
    m_refresh->setAutoDefault(false);
    QFont small = m_refresh->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_refresh->setFont(small);
    // The sheet does not follow edits to the board, so this is how the user gets the current tasks
    // without changing a choice.
    connect(m_refresh, &QPushButton::clicked, this, &TaskExportView::generateExportPreview);
    previewHeader->addWidget(m_refresh);
    layout->addLayout(previewHeader);

    m_preview = new QPlainTextEdit(this);
    m_preview->setReadOnly(true);
    m_preview->setFont(fixedPitchFont());
    m_preview->setAccessibleName(QStringLiteral("Export preview"));
    m_preview->setAccessibleDescription(QStringLiteral("The text that is copied to the clipboard"));
    // The text of thousands of tasks goes in a slice a turn; the sheet answers meanwhile.
    m_previewFill = new SlicedTextFill(m_preview);
    // The stretch factor gives the preview the height the other parts leave over in the fixed-size
    // sheet.
    layout->addWidget(m_preview, 1);

    m_error = new QLabel(this);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setStyleSheet(sheetchrome::messageStyle(this));
    // Stays hidden until a copy fails; a successful copy or a new preview hides it again.
    m_error->hide();
    layout->addWidget(m_error);
}

// Returns a layout without a parent, which the constructor adds to the sheet. Cancel and the copy
// button sit at opposite ends because of the stretch between them.
QHBoxLayout* TaskExportView::buildButtons() {
    auto* buttons = new QHBoxLayout;
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setAutoDefault(false);
    m_cancel->setToolTip(QStringLiteral("Ctrl+Esc"));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    m_copy = new QPushButton(QStringLiteral("Copy to Clipboard"), this);
    m_copy->setAutoDefault(false);
    sheetchrome::makeProminent(m_copy);
    m_copy->setToolTip(QStringLiteral("Ctrl+Return"));
    connect(m_copy, &QPushButton::clicked, this, &TaskExportView::copyToClipboard);
    buttons->addWidget(m_copy);
    return buttons;
}

// Without this the notification centre would keep calling a lambda that points to a destroyed
// sheet.
TaskExportView::~TaskExportView() { NotificationCenter::defaultCenter().removeObserver(m_sourceToken); }

// Read from the configuration on each call rather than cached, so a change made while the sheet is
// open is seen.
bool TaskExportView::isPlainTextEnabled() { return TaskManagerFactory::getTaskSourceConfiguration().isPlainTextEnabled; }

// Leaves out plain text tasks while that source is off and selected tasks while nothing is
// selected. The rest keep their enum order, which is also the order on screen.
QList<ExportScope> TaskExportView::availableScopes() const {
    QList<ExportScope> scopes;
    const bool plainText = isPlainTextEnabled();
    const bool anySelected = !m_board.selectionManager().selectedTaskIds().isEmpty();
    for (ExportScope scope : allCases<ExportScope>()) {
        if (scope == ExportScope::plainTextTasks && !plainText) continue;
        if (scope == ExportScope::selectedTasks && !anySelected) continue;
        scopes.append(scope);
    }
    return scopes;
}

QToolButton* TaskExportView::scopeButton(ExportScope scope) const { return m_scopeButtons.value(int(scope)); }
QToolButton* TaskExportView::formatButton(ExportFormat format) const { return m_formatButtons.value(int(format)); }

// Lays the available segments out afresh and checks the current one. It changes neither m_scope
// nor the preview, so callers that move away from a vanished scope do that themselves.
void TaskExportView::rebuildScopeButtons() {
    const QList<ExportScope> scopes = availableScopes();
    // Six segments do not fit the sheet's width in one row: two rows of three.
    auto* grid = static_cast<QGridLayout*>(m_scopeRow->layout());
    // All buttons leave the grid first, otherwise one that moves or gets hidden would still hold
    // its old cell.
    for (QToolButton* button : std::as_const(m_scopeButtons)) grid->removeWidget(button);
    // Five scopes give one row of five, six give rows of three. The all-tasks scope is never left
    // out, so perRow is at least 1 and the divisions below are valid.
    const int perRow = scopes.size() > 5 ? 3 : int(scopes.size());
    int placed = 0;
    for (ExportScope scope : allCases<ExportScope>()) {
        QToolButton* button = scopeButton(scope);
        const bool shown = scopes.contains(scope);
        button->setVisible(shown);
        if (!shown) continue;
        // With six scopes, the fifth has placed = 4 and lands in row 1, column 1, counting from
        // zero.
        grid->addWidget(button, placed / perRow, placed % perRow);
        ++placed;
    }
    if (QToolButton* current = scopeButton(m_scope)) current->setChecked(true);
}

// Shows the picker that belongs to the current scope, if it has one, and fills it. m_scope must be
// set beforehand.
void TaskExportView::syncPickers() {
    const bool column = m_scope == ExportScope::selectedColumn;
    const bool lane = m_scope == ExportScope::selectedSwimLane;
    m_columnSection->setVisible(column);
    m_laneSection->setVisible(lane);
    // A picker coming on screen lists the board as it is now and, with
    // nothing chosen yet, takes the first entry.
    if (column) {
        m_columnPicker->clear();
        for (const Column& c : m_board.columns()) m_columnPicker->addItem(c.name, c.id);
        // An earlier choice is kept, so switching to another scope and back returns to the same
        // column. On a board without columns the id stays unset and the export is empty.
        if (!m_columnId && !m_board.columns().isEmpty()) m_columnId = m_board.columns().first().id;
        // clear() lost the position, so the entry is found again by id, not by index, as columns
        // may have been added or moved since.
        m_columnPicker->setCurrentIndex(m_columnId ? m_columnPicker->findData(*m_columnId) : -1);
    }
    if (lane) {
        m_lanePicker->clear();
        for (const SwimLane& l : m_board.swimLanes()) m_lanePicker->addItem(l.name, l.id);
        if (!m_laneId && !m_board.swimLanes().isEmpty()) m_laneId = m_board.swimLanes().first().id;
        // Same rule as for columns: the stored id decides the entry, and -1 shows none.
        m_lanePicker->setCurrentIndex(m_laneId ? m_lanePicker->findData(*m_laneId) : -1);
    }
}

// The button is checked before the early return, so a call from code keeps the segments in step
// even when the scope does not change.
void TaskExportView::setExportScope(ExportScope scope) {
    if (QToolButton* button = scopeButton(scope)) button->setChecked(true);
    if (scope == m_scope) return;
    m_scope = scope;
    // Has to come before the preview: it may choose the first column or lane, which
    // getTasksForExport() then relies on.
    syncPickers();
    generateExportPreview();
}

// Works like setExportScope(), but no picker depends on the format.
void TaskExportView::setExportFormat(ExportFormat format) {
    if (QToolButton* button = formatButton(format)) button->setChecked(true);
    if (format == m_format) return;
    m_format = format;
    generateExportPreview();
}

void TaskExportView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Showing the sheet again after it was hidden keeps the user's choices and text; the setup
    // below runs for the first show only.
    if (m_appeared) return;
    m_appeared = true;
    // The selection or the sources may have changed between construction and the first show, so
    // the segments are worked out again.
    rebuildScopeButtons();
    if (m_scope == ExportScope::plainTextTasks && !isPlainTextEnabled()) setExportScope(ExportScope::allTasks);
    generateExportPreview();
}

void TaskExportView::keyPressEvent(QKeyEvent* event) {
    // Escape alone is not Cancel here (Ctrl+Esc is); the close button and
    // Cancel stay.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Returning without the base class matters, as QDialog's own handler would reject the
        // sheet on Escape.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The segments are updated on every notification, but the preview is replaced only when the chosen
// scope itself has gone.
void TaskExportView::onSourceAvailabilityChanged() {
    rebuildScopeButtons();
    if (m_scope == ExportScope::plainTextTasks && !isPlainTextEnabled()) {
        m_scope = ExportScope::allTasks;
        // The first rebuild ran with the old scope, so a second one is needed to check the segment
        // for all tasks.
        rebuildScopeButtons();
        syncPickers();
        generateExportPreview();
    }
}

// Collects the tasks of the current scope; the format plays no part here. An unset column or lane
// id, or one with no tasks, gives an empty list, which the preview reports as such.
QList<WorkItemPtr> TaskExportView::getTasksForExport() {
    QList<WorkItemPtr> chosen;
    switch (m_scope) {
    case ExportScope::plainTextTasks:
        for (const auto& task : m_board.getAllPlainTextTasks()) chosen.append(task);
        break;
    case ExportScope::allTasks:
        chosen = m_board.tasksInBoardOrder();
        break;
    case ExportScope::visibleTasks:
        // Exactly what the board shows: every cell through its filters and search.
        for (const Column& column : m_board.columns())
            for (const SwimLane& lane : m_board.swimLanes())
                chosen += m_board.tasksForColumnAndSwimLane(column.id, lane.id);
        break;
    case ExportScope::selectedTasks: {
        // The selection is an unordered set, so the loop walks the board and tests membership to
        // get the tasks in board order.
        const QSet<QString> selected = m_board.selectionManager().selectedTaskIds();
        for (const WorkItemPtr& task : m_board.tasksInBoardOrder())
            if (selected.contains(task->id())) chosen.append(task);
        break;
    }
    case ExportScope::selectedColumn:
        if (m_columnId) chosen = m_board.tasksByColumn().value(*m_columnId);
        break;
    case ExportScope::selectedSwimLane:
        if (m_laneId) {
            // The lane's cells in the board's column order, so the text is the same every time.
            const QHash<QUuid, QList<WorkItemPtr>> cells = m_board.tasksBySwimLane().value(*m_laneId);
            for (const Column& column : m_board.columns()) chosen += cells.value(column.id);
        }
        break;
    }
    return chosen;
}

// Builds m_text and puts it on screen. The scope decides which tasks go in; for the grouped
// formats, the groups only describe how the board divides them.
void TaskExportView::generateExportPreview() {
    const QList<WorkItemPtr> tasks = getTasksForExport();
    const PlainTextTaskExporter exporter;
    if (tasks.isEmpty()) {
        m_text = QStringLiteral("No tasks to export");
    } else if (m_format == ExportFormat::plainCheckbox) {
        m_text = exporter.exportTasks(tasks);
    } else {
        // Groups follow the board's column or lane order and hold the ids of all tasks there,
        // chosen or not. A column without tasks still gets a group.
        QList<TaskExportGroup> groups;
        if (m_format == ExportFormat::columnOrganized) {
            const BoardState::TasksByColumn byColumn = m_board.tasksByColumn();
            for (const Column& column : m_board.columns()) {
                TaskExportGroup group{column.name, {}};
                for (const WorkItemPtr& task : byColumn.value(column.id)) group.taskIds.insert(task->id());
                groups.append(group);
            }
        } else {
            const BoardState::TasksBySwimLane byLane = m_board.tasksBySwimLane();
            for (const SwimLane& lane : m_board.swimLanes()) {
                TaskExportGroup group{lane.name, {}};
                const auto cells = byLane.value(lane.id);
                // The hash order of the cells does not matter here, since the ids go into one set
                // for the whole lane.
                for (auto it = cells.cbegin(); it != cells.cend(); ++it)
                    for (const WorkItemPtr& task : it.value()) group.taskIds.insert(task->id());
                groups.append(group);
            }
        }
        m_text = exporter.exportGroupedTasks(tasks, groups);
    }
    // The preview may still be filling when the user copies; copying uses m_text, so the clipboard
    // gets the whole text anyway.
    m_previewFill->setText(m_text);
    m_copy->setEnabled(!m_text.isEmpty());
    // An earlier copy error refers to the old text, so it goes away with it.
    m_error->hide();
}

// Returns true once the text is on the clipboard, without waiting for the user to dismiss the
// confirmation. On failure the sheet stays open with the error shown.
bool TaskExportView::copyToClipboard() {
    if (m_text.isEmpty()) return false;
    if (!ClipboardManager::shared().writeToClipboard(m_text)) {
        // The clipboard belongs to another program or refused the text; the
        // sheet stays as it was so the user can try again.
        m_error->setText(QStringLiteral("The text could not be copied to the clipboard. Please try again."));
        m_error->show();
        return false;
    }
    m_error->hide();
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Copied to Clipboard"),
                                QStringLiteral("The tasks have been copied to the clipboard in the selected format."),
                                QMessageBox::Ok, this);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("exportConfirmation"));
    // finished is emitted however the box is closed, so OK and Escape both end the sheet as
    // accepted.
    connect(box, &QMessageBox::finished, this, &QDialog::accept);
    m_confirmation = box;
    // open() returns at once, so the box must live on the heap; it deletes itself when closed.
    box->open();
    return true;
}
