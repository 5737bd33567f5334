/*
 * Couples the settings window's board to the rest of the program through the notification center.
 * Outward, a manager's change signal leads to a comparison with the list kept from last time, and
 * a real difference is stored, logged and posted with the marker. Inward, three observers feed one
 * handler, which drops marked posts and answers the others with a UI update of the board. The
 * marker is what keeps the two directions from feeding each other.
 */
#include "ui/settings/AppSettingsView.h"

#include "core/board/BoardState.h"
#include "core/board/ColumnManager.h"
#include "core/board/SwimLaneManager.h"
#include "core/services/NotificationNames.h"
#include "platform/NotificationCenter.h"
#include "ui/settings/SettingsView.h"

#include <QVBoxLayout>

namespace {
// The marker travels as the notification's object. A post with no object, or with one that is not
// a string, counts as unmarked and so leads to a refresh.
bool isMarked(const Notification& notification) {
    return notification.object.typeId() == QMetaType::QString &&
           notification.object.toString() == QLatin1String(NotificationNames::fromSettings);
}
void postMarked(const QString& name) {
    NotificationCenter::defaultCenter().post(name, QString(NotificationNames::fromSettings));
}
}  // namespace

// The two lists are copied before the signals are connected, so the first signal is compared with
// the board as it was at construction.
AppSettingsView::AppSettingsView(BoardState& board, QWidget* parent)
    : QWidget(parent),
      m_board(&board),
      m_view(new SettingsView(&board, this)),
      m_lastColumns(board.columnManager().columns()),
      m_lastSwimLanes(board.swimLaneManager().swimLanes()) {
    setObjectName(QStringLiteral("AppSettingsView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    connect(&board.columnManager(), &ColumnManager::columnsChanged, this, &AppSettingsView::columnsMayHaveChanged);
    connect(&board.swimLaneManager(), &SwimLaneManager::swimLanesChanged, this,
            &AppSettingsView::swimLanesMayHaveChanged);

    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(NotificationNames::columnsUpdated, this, [this](const Notification& n) {
        handle(n, QStringLiteral("System Settings: Ignoring column update from self ("),
               QStringLiteral("System Settings: Columns updated from main app, triggering UI refresh ("));
    });
    center.addObserver(NotificationNames::swimlanesUpdated, this, [this](const Notification& n) {
        handle(n, QStringLiteral("System Settings: Ignoring swimlane update from self ("),
               QStringLiteral("System Settings: Swimlanes updated from main app, triggering UI refresh ("));
    });
    center.addObserver(NotificationNames::boardStateChanged, this, [this](const Notification& n) {
        handle(n, QStringLiteral("System Settings: Ignoring board state update from self ("),
               QStringLiteral("System Settings: Board state changed from main app, triggering UI refresh ("));
    });
}

void AppSettingsView::log(const QString& message) {
    debug(message, LogCategory::general, __FILE__, "body", __LINE__);
}

// Closes the parenthesis that each passed text leaves open. With the board gone the result ends in
// "()".
QString AppSettingsView::described(const QString& text) const {
    return text + (m_board ? m_board->debugDescription() : QString()) + QLatin1Char(')');
}

void AppSettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    log(described(QStringLiteral("System Settings: View appeared with environmentObject board state (")));
}

void AppSettingsView::columnsMayHaveChanged() {
    // The pointer turns null once the board is destroyed, and there is then nothing to compare or
    // post.
    if (!m_board) return;
    const QList<Column> now = m_board->columnManager().columns();
    if (now == m_lastColumns) return;
    // Stored before the posts, so a further signal raised while they are delivered finds equal
    // lists and stops here.
    m_lastColumns = now;
    log(described(QStringLiteral("System Settings: Columns changed, notifying main app (")));
    postMarked(NotificationNames::columnsUpdated);
    postMarked(NotificationNames::boardStateChanged);
}

void AppSettingsView::swimLanesMayHaveChanged() {
    if (!m_board) return;
    const QList<SwimLane> now = m_board->swimLaneManager().swimLanes();
    if (now == m_lastSwimLanes) return;
    m_lastSwimLanes = now;
    log(described(QStringLiteral("System Settings: Swimlanes changed, notifying main app (")));
    postMarked(NotificationNames::swimlanesUpdated);
    postMarked(NotificationNames::boardStateChanged);
}

// Each caller supplies its two log texts; the decision is the same for all three names.
void AppSettingsView::handle(const Notification& notification, const QString& ignoredText,
                             const QString& refreshText) {
    if (!m_board) return;
    if (isMarked(notification)) {
        log(described(ignoredText));
        return;
    }
    log(described(refreshText));
    m_board->triggerUIUpdate();
}
