/*
 * Adapts a BoardState to the ShellBoard interface: it forwards the shell's queries and commands,
 * translates enums and result types, and folds many board signals into three shell signals. A load
 * goes from loadDataAsync() through the repository to the board, and updateTasks() places a
 * fetched list together with the record of which sources failed. The board is made here with this
 * object as its parent. The repository is only borrowed, so it must outlive this object.
 */
#include "core/app/BoardStateShellBoard.h"

#include "core/app/SoundManager.h"
#include "core/board/BoardState.h"
#include "core/board/FilterManager.h"
#include "core/board/SelectionManager.h"
#include "core/board/WIPGaugeSettings.h"
#include "core/sources/TaskRepository.h"

// A null repository selects the shared one, so m_repository is never null afterwards. The feedback
// handler is set for the BoardState class and not for this one board; it captures nothing, so it
// stays callable after this object is gone.
BoardStateShellBoard::BoardStateShellBoard(TaskRepository* repository, QObject* parent)
    : ShellBoard(parent), m_repository(repository ? repository : &TaskRepository::shared()),
      m_board(new BoardState({}, this)) {
    // A completed move, and focus mode switching on or off, is heard through
    // the sound manager.
    BoardState::setMoveFeedback([](BoardState::MoveSound sound, const QString& announcement) {
        // Column move is the starting value, so a sound that none of the tests below names is
        // played as a column move.
        SoundManager::SoundType type = SoundManager::SoundType::columnMove;
        if (sound == BoardState::MoveSound::swimlaneMove) type = SoundManager::SoundType::swimlaneMove;
        if (sound == BoardState::MoveSound::completion) type = SoundManager::SoundType::completion;
        if (sound == BoardState::MoveSound::taskFocus) type = SoundManager::SoundType::taskFocus;
        SoundManager::shared().playSound(type, announcement);
    });
    connect(m_board, &BoardState::loadingStateChanged, this, &ShellBoard::loadingStateChanged);
    connect(m_board, &BoardState::loadingProgressChanged, this, &ShellBoard::loadingProgressChanged);
    // A new status message travels on the progress signal, so its listeners should read both
    // loadingProgress() and loadingStatusMessage() again.
    connect(m_board, &BoardState::loadingStatusMessageChanged, this, &ShellBoard::loadingProgressChanged);
    // This and the five connections below end in one signal that does not say what changed; a
    // listener has to read again every display state it shows.
    connect(m_board, &BoardState::selectionVersionChanged, this, &ShellBoard::displayStateChanged);
    connect(m_board, &BoardState::isTaskFocusActiveChanged, this, &ShellBoard::displayStateChanged);
    connect(m_board, &BoardState::tagSidebarVisibleChanged, this, &ShellBoard::displayStateChanged);
    connect(m_board, &BoardState::isBoardSearchVisibleChanged, this, &ShellBoard::displayStateChanged);
    connect(&m_board->filterManager(), &FilterManager::isFilterActiveChanged, this, &ShellBoard::displayStateChanged);
    connect(&m_board->wipGaugeSettings(), &WIPGaugeSettings::isEnabledChanged, this, &ShellBoard::displayStateChanged);
}

BoardStateShellBoard::~BoardStateShellBoard() = default;

ShellBoard::LoadingCase BoardStateShellBoard::loadingCase() const {
    switch (m_board->loadingState().kind()) {
    case BoardLoadingState::Case::notLoaded: return LoadingCase::notLoaded;
    case BoardLoadingState::Case::loading: return LoadingCase::loading;
    case BoardLoadingState::Case::loaded: return LoadingCase::loaded;
    case BoardLoadingState::Case::error: return LoadingCase::error;
    }
    // The switch has no default label, so a compiler can warn when the board gains a case. This
    // line answers for a value outside the enum.
    return LoadingCase::notLoaded;
}

QString BoardStateShellBoard::loadingErrorDescription() const { return m_board->loadingState().errorDescription(); }
double BoardStateShellBoard::loadingProgress() const { return m_board->loadingProgress(); }
QString BoardStateShellBoard::loadingStatusMessage() const { return m_board->loadingStatusMessage(); }

void BoardStateShellBoard::loadDataAsync() {
    // A call during a running load does nothing, not even refresh the sources. After a finished or
    // failed load it starts a new one, which is how a retry works.
    if (loadingCase() == LoadingCase::loading) return;
    // The sources are refreshed before the load is started, so that the load works from the
    // refreshed list.
    m_repository->refreshTaskManagers();
    m_board->loadDataAsync(m_repository);
}

void BoardStateShellBoard::updateTasks(const QList<WorkItemPtr>& tasks) {
    // Sources whose load failed keep their cards and what is stored for them;
    // so does a source the load did not ask (switched off).
    BoardState::SourceList failed;
    // Both lists come from the repository's present state, so the tasks passed in must be those of
    // its latest load. With two sources of which the second failed, `failed` holds the second and
    // `loaded` the first; a switched-off source is in neither list.
    for (TaskManagerProtocol* source : m_repository->lastFailedManagers()) failed.append(source);
    BoardState::SourceList loaded;
    for (TaskManagerProtocol* source : m_repository->taskManagers())
        if (!failed.contains(source)) loaded.append(source);
    m_board->updateTasks(tasks, failed, loaded);
}

QString BoardStateShellBoard::debugDescription() const { return m_board->debugDescription(); }
QList<WorkItemPtr> BoardStateShellBoard::taskList() const { return m_board->tasks().values(); }
int BoardStateShellBoard::selectedTaskCount() const { return int(m_board->selectionManager().selectedTaskIds().size()); }
bool BoardStateShellBoard::isFilterActive() const { return m_board->filterManager().isFilterActive(); }
// Not const, unlike the other counts, because the board calculates the total on request.
int BoardStateShellBoard::wipCount() { return m_board->calculateTotalWIP(); }

void BoardStateShellBoard::checkWipThresholdsAfterMove() {
    // The count remembered before the move is the previous one; comparing the
    // count after the move with itself could never cross a threshold.
    const int previous = m_board->lastWIPCount();
    // The old count is already in a local here, so recalculating cannot overwrite it. If 4 was
    // remembered and the move makes it 5, the notifier is still given 4 to compare with.
    m_board->setNeedsRecalculation(true);
    m_board->notifyWIPThresholdChanges(previous);
}

ShellBoard::ExportResult BoardStateShellBoard::exportVisibleTasks() {
    // The leading colons pick the global result type; inside this class the bare name means
    // ShellBoard::ExportResult, into which the two fields are copied.
    const ::ExportResult result = m_board->exportTasksToClipboard(ExportScope::visibleTasks, ExportFormat::plainCheckbox);
    return {result.count, result.success};
}

ShellBoard::ExportResult BoardStateShellBoard::quickExportPlainTextTasks() {
    const ::ExportResult result = m_board->quickExportPlainTextTasks();
    return {result.count, result.success};
}

bool BoardStateShellBoard::isTaskFocusActive() const { return m_board->isTaskFocusActive(); }
bool BoardStateShellBoard::isTagSidebarVisible() const { return m_board->tagSidebarVisible(); }
bool BoardStateShellBoard::isWipGaugeEnabled() const { return m_board->wipGaugeSettings().isEnabled(); }
bool BoardStateShellBoard::isBoardSearchVisible() const { return m_board->isBoardSearchVisible(); }
void BoardStateShellBoard::presentBoardSearchOverlay() { m_board->presentBoardSearchOverlay(); }
void BoardStateShellBoard::dismissBoardSearchOverlay(bool clearQuery) { m_board->dismissBoardSearchOverlay(clearQuery); }
// Handed out as a plain QObject for callers that know only ShellBoard; the board still belongs to
// this object.
QObject* BoardStateShellBoard::boardObject() { return m_board; }
