/*
 * Shows one swimlane in a list and turns clicks, drags and named actions into requests or moves.
 * Editing and deleting are only requested, through signals that carry the row's own copy of the
 * lane, and the host carries them out. Reordering is done here: handleDropMove and moveSwimLane
 * look up current positions by id on the board, refuse moves that would displace a default lane
 * standing first, and then call move. The id being dragged is kept in a variable passed in by the
 * host, so that a drop on another row can see it. The style decides whether a row speaks and
 * posts.
 */
#include "ui/editors/SwimLaneRow.h"

#include "core/app/Announce.h"
#include "core/board/BoardState.h"
#include "core/board/SwimLaneManager.h"
#include "core/model/ColorHex.h"
#include "core/model/UuidText.h"
#include "core/services/NotificationNames.h"
#include "platform/NotificationCenter.h"
#include "ui/editors/EditorAccessibility.h"
#include "ui/editors/EditorStyle.h"

#include <QMimeData>
#include <QToolButton>

#include <cmath>

namespace {
const QString mustStayOnTop = QStringLiteral("The default swimlane must remain at the top");

// An empty result means the lane is no longer on the board. Callers test the optional itself, so
// index 0 still counts as found.
std::optional<int> indexOf(const QList<SwimLane>& lanes, const QUuid& id) {
    for (int i = 0; i < lanes.size(); ++i)
        if (lanes.at(i).id == id) return i;
    return std::nullopt;
}

// True when moving `from` to `to` would take the default lane off the top.
bool movesDefaultOffTop(const QList<SwimLane>& lanes, int from, int to) {
    // The rule holds only while the default lane really is first. With [default, A, B], moving 0
    // to 1 or 2 to 0 is refused, while 2 to 1 is allowed; if another lane stands first, nothing is
    // refused here.
    if (lanes.isEmpty() || lanes.constFirst().stableId != SwimLaneManager::defaultStableId()) return false;
    return from != to && (from == 0 || to == 0);
}
}  // namespace

// The lane is copied, so the row keeps showing the values it was built with until the host makes a
// new one. `draggedItem` is kept as a reference and must outlive the row.
SwimLaneRow::SwimLaneRow(const SwimLane& swimLane, BoardState& board, bool editingEnabled,
                         std::optional<QUuid>& draggedItem, Style style, QWidget* parent)
    : EditorListRow({QStringLiteral("swimLaneRow:") + swimLane.name, QStringLiteral("laneIcon"), QStringLiteral("laneTitle"),
                     "brevantSwimLaneList", style == Style::settingsPane, false},
                    swimLane.name, editingEnabled, parent),
      m_swimLane(swimLane), m_board(&board), m_style(style), m_draggedItem(draggedItem) {
    // The fraction is cut off, not rounded, just as in heightCaptionText, so 312.5 reads "312
    // pixels" beside the caption "H: 312".
    const QString pixels = QString::number(qint64(std::trunc(swimLane.height))) + QStringLiteral(" pixels");
    addCaption(heightCaptionText(swimLane.height), QStringLiteral("heightCaption"), QStringLiteral("Height"), pixels,
               style == Style::settingsPane);

    const bool sheet = style == Style::manageSheet;
    if (editingEnabled) {
        // On the sheet the button names carry the lane's name, because the code below names only
        // settings-pane rows. In the pane the row has the name and the buttons carry hints
        // instead.
        m_edit = addButton(QStringLiteral("editSwimLane"),
                           sheet ? QStringLiteral("Edit swimlane ") + swimLane.name : QStringLiteral("Edit swimlane"),
                           sheet ? QString() : QStringLiteral("Double-tap to edit this swimlane"));
        connect(m_edit, &QToolButton::clicked, this, [this] { emit editRequested(m_swimLane); });
        if (!isDefaultLane()) {
            m_delete = addButton(
                QStringLiteral("deleteSwimLane"),
                sheet ? QStringLiteral("Delete swimlane ") + swimLane.name : QStringLiteral("Delete swimlane"),
                sheet ? QString() : QStringLiteral("Double-tap to delete this swimlane"));
            connect(m_delete, &QToolButton::clicked, this, [this] { emit deleteRequested(m_swimLane); });
        } else {
            // The default lane cannot be deleted: the delete button's room
            // stays, empty, so its caption and pencil line up with the rows below.
            QToolButton* room = addButton(QStringLiteral("deleteSwimLaneRoom"), QString(), QString());
            // A layout gives a hidden widget no space unless its size policy retains it; without
            // this flag the hide() below would close the gap.
            QSizePolicy policy = room->sizePolicy();
            policy.setRetainSizeWhenHidden(true);
            room->setSizePolicy(policy);
            room->hide();
        }
        // The default lane's row takes drops as well, but handleDropMove refuses the move while
        // that lane is first.
        setAcceptDrops(true);
        if (!sheet) {
            EditorAccessibility::addAction(this, QStringLiteral("Edit"), [this] { editAction(); });
            EditorAccessibility::addAction(this, QStringLiteral("Move Up"), [this] { moveSwimLane(true); });
            EditorAccessibility::addAction(this, QStringLiteral("Move Down"), [this] { moveSwimLane(false); });
            EditorAccessibility::addAction(this, QStringLiteral("Delete"), [this] { deleteAction(); });
        }
    }
    if (!sheet) {
        const bool defaultLabel = editingEnabled && isDefaultLane();
        setAccessibleName((defaultLabel ? QStringLiteral("Default swimlane ") : QStringLiteral("Swimlane ")) + swimLane.name);
        EditorAccessibility::setValue(this, QStringLiteral("Height: ") + pixels);
    }
    // By now virtual calls reach this class's symbolName, symbolColour and editTint; during the
    // base constructor they would not.
    applyColours();
}

bool SwimLaneRow::isDefaultLane() const { return m_swimLane.stableId == SwimLaneManager::defaultStableId(); }

QString SwimLaneRow::heightCaptionText(double height) {
    return QStringLiteral("H: ") + QString::number(qint64(std::trunc(height)));
}

QString SwimLaneRow::iconName(const SwimLane& lane) { return lane.icon.value_or(QStringLiteral("rectangle.3.group")); }

// A lane without a colour of its own takes the palette's text colour, so it follows the theme.
QColor SwimLaneRow::iconColour(const SwimLane& lane, const QPalette& palette) {
    if (lane.colorHex) return colorFromHex(*lane.colorHex);
    return palette.color(QPalette::WindowText);
}

QColor SwimLaneRow::editTint() const { return EditorStyle::accentBlue(palette()); }

void SwimLaneRow::speak(const QString& text) const {
    if (m_style == Style::settingsPane) announce(text);
}

void SwimLaneRow::editAction() {
    emit editRequested(m_swimLane);
    speak(QStringLiteral("Editing swimlane ") + m_swimLane.name);
}

void SwimLaneRow::deleteAction() {
    if (isDefaultLane()) {
        speak(QStringLiteral("Cannot delete the default swimlane"));
        return;
    }
    // Everything needed after the signal is copied to locals first, since no member may be touched
    // once the row could be gone. For the same reason the final message calls announce directly
    // instead of speak.
    QPointer<BoardState> board = m_board;
    const SwimLane lane = m_swimLane;
    const bool styleSpeaks = m_style == Style::settingsPane;
    // The host's deletion rebuilds the list, which may take this row with it.
    emit deleteRequested(lane);
    if (!board || !styleSpeaks) return;
    // Spoken only when the lane really left the board.
    if (!indexOf(board->swimLaneManager().swimLanes(), lane.id))
        announce(QStringLiteral("Deleted swimlane ") + lane.name);
}

// Returns true only when the stored order really changed. The list is compared before and after,
// so a move that reports success but leaves the lanes equal is neither posted nor spoken.
bool SwimLaneRow::move(int from, int to) {
    if (!m_board) return false;
    const QList<SwimLane> before = m_board->swimLaneManager().swimLanes();
    if (!m_board->swimLaneManager().moveSwimLane(from, to)) return false;
    if (m_board->swimLaneManager().swimLanes() == before) return false;
    if (m_style == Style::settingsPane)
        NotificationCenter::defaultCenter().post(NotificationNames::boardStateChanged,
                                                 QString(NotificationNames::fromSettings));
    return true;
}

// Gives the delegate the lane ids in board order and the id of the first default lane found. If
// the board is gone, the list is empty and there is no default id.
SwimLaneDropDelegate SwimLaneRow::createDropDelegate() {
    QList<QUuid> ids;
    std::optional<QUuid> defaultId;
    if (m_board) {
        for (const SwimLane& lane : m_board->swimLaneManager().swimLanes()) {
            ids.append(lane.id);
            if (!defaultId && lane.stableId == SwimLaneManager::defaultStableId()) defaultId = lane.id;
        }
    }
    // The callback may run after the row has been destroyed; the QPointer is then null and the
    // drop does nothing.
    QPointer<SwimLaneRow> self(this);
    return SwimLaneDropDelegate(m_swimLane.id, ids, m_draggedItem, defaultId, [self](const QUuid& from, const QUuid& to) {
        if (self) self->handleDropMove(from, to);
    });
}

// Takes ids, not positions, because the order may have changed since the drag began. With
// [default, A, B], dropping B on A gives from 2 and to 1.
void SwimLaneRow::handleDropMove(const QUuid& dragged, const QUuid& target) {
    if (!m_board) return;
    const QList<SwimLane> lanes = m_board->swimLaneManager().swimLanes();
    // A lane that left the board meanwhile: nothing moves.
    const std::optional<int> from = indexOf(lanes, dragged);
    const std::optional<int> to = indexOf(lanes, target);
    if (!from || !to || movesDefaultOffTop(lanes, *from, *to)) return;
    const QString draggedName = lanes.at(*from).name;
    const QString targetName = lanes.at(*to).name;
    if (!move(*from, *to)) return;
    speak(QStringLiteral("Moved swimlane ") + draggedName + QStringLiteral(" to position after ") + targetName);
}

void SwimLaneRow::moveSwimLane(bool up) {
    if (!m_board) return;
    if (isDefaultLane() && up) {
        speak(mustStayOnTop);
        return;
    }
    // Positions come from the board, not from the row's copy. With [default, A, B], B at index 2
    // cannot go down, as 2 >= 3 - 1, and A at index 1 moving up gets target 0, which the check
    // below refuses.
    const QList<SwimLane> lanes = m_board->swimLaneManager().swimLanes();
    const std::optional<int> index = indexOf(lanes, m_swimLane.id);
    if (!index) return;
    if (up && *index == 0) {
        speak(QStringLiteral("Already at the top"));
        return;
    }
    if (!up && *index >= lanes.size() - 1) {
        speak(QStringLiteral("Already at the bottom"));
        return;
    }
    const int target = *index + (up ? -1 : 1);
    // Also catches the default lane moving down from the top, which the first check lets through
    // because it looks only at `up`.
    if (movesDefaultOffTop(lanes, *index, target)) {
        speak(mustStayOnTop);
        return;
    }
    if (!move(*index, target)) return;
    speak(QStringLiteral("Moved swimlane ") + m_swimLane.name + (up ? QStringLiteral(" up") : QStringLiteral(" down")));
}

QMimeData* SwimLaneRow::startDragData() {
    if (!m_editingEnabled || isDefaultLane()) return new QMimeData;  // carries nothing; no row accepts it
    // Set before the data is returned, as createDropDelegate on the row under the drop passes this
    // shared value on.
    m_draggedItem = m_swimLane.id;
    speak(QStringLiteral("Started dragging swimlane ") + m_swimLane.name);
    return listData(uuidText(m_swimLane.id));
}
