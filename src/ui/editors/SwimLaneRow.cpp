#include "ui/editors/SwimLaneRow.h"

#include "core/app/Announce.h"
#include "core/board/BoardState.h"
#include "core/board/SwimLaneManager.h"
#include "core/model/ColorHex.h"
#include "core/model/UuidText.h"
#include "core/services/NotificationNames.h"
#include "platform/IconMap.h"
#include "platform/NotificationCenter.h"
#include "ui/editors/EditorAccessibility.h"
#include "ui/editors/EditorStyle.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include <cmath>

namespace {
constexpr const char* listProperty = "brevantSwimLaneList";
const QString mustStayOnTop = QStringLiteral("The default swimlane must remain at the top");

std::optional<int> indexOf(const QList<SwimLane>& lanes, const QUuid& id) {
    for (int i = 0; i < lanes.size(); ++i)
        if (lanes.at(i).id == id) return i;
    return std::nullopt;
}

// True when moving `from` to `to` would take the default lane off the top.
bool movesDefaultOffTop(const QList<SwimLane>& lanes, int from, int to) {
    if (lanes.isEmpty() || lanes.constFirst().stableId != SwimLaneManager::defaultStableId()) return false;
    return from != to && (from == 0 || to == 0);
}
}  // namespace

SwimLaneRow::SwimLaneRow(const SwimLane& swimLane, BoardState& board, bool editingEnabled,
                         std::optional<QUuid>& draggedItem, Style style, QWidget* parent)
    : QFrame(parent), m_swimLane(swimLane), m_board(&board), m_editingEnabled(editingEnabled), m_style(style),
      m_draggedItem(draggedItem) {
    setObjectName(QStringLiteral("swimLaneRow:") + swimLane.name);
    if (style == Style::settingsPane) EditorAccessibility::install(this, QAccessible::ListItem);
    setFocusPolicy(style == Style::settingsPane ? Qt::TabFocus : Qt::NoFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);

    m_handle = new QLabel(this);
    m_handle->setObjectName(QStringLiteral("dragHandle"));
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("laneIcon"));
    m_title = EditorStyle::label(swimLane.name, this);
    m_title->setObjectName(QStringLiteral("laneTitle"));
    m_title->setMinimumWidth(40);
    m_heightCaption = EditorStyle::label({}, this);
    if (style == Style::settingsPane) EditorAccessibility::install(m_heightCaption, QAccessible::StaticText);
    m_heightCaption->setText(heightCaptionText(swimLane.height));
    m_heightCaption->setObjectName(QStringLiteral("heightCaption"));
    m_heightCaption->setFont(EditorStyle::caption(font()));
    m_heightCaption->setAccessibleName(QStringLiteral("Height"));
    const QString pixels = QString::number(qint64(std::trunc(swimLane.height))) + QStringLiteral(" pixels");
    EditorAccessibility::setValue(m_heightCaption, pixels);
    layout->addWidget(m_handle);
    layout->addSpacing(4);
    layout->addWidget(m_icon);
    layout->addWidget(m_title, 1);
    layout->addWidget(m_heightCaption);

    const bool sheet = style == Style::manageSheet;
    if (editingEnabled) {
        auto makeButton = [&](const QString& name, const QString& label, const QString& hint) {
            auto* b = new QToolButton(this);
            b->setObjectName(name);
            b->setAutoRaise(true);
            b->setIconSize(QSize(16, 16));
            b->setCursor(Qt::PointingHandCursor);
            b->setAccessibleName(label);
            b->setAccessibleDescription(hint);
            layout->addWidget(b);
            return b;
        };
        m_edit = makeButton(QStringLiteral("editSwimLane"),
                            sheet ? QStringLiteral("Edit swimlane ") + swimLane.name : QStringLiteral("Edit swimlane"),
                            sheet ? QString() : QStringLiteral("Double-tap to edit this swimlane"));
        connect(m_edit, &QToolButton::clicked, this, [this] { emit editRequested(m_swimLane); });
        if (!isDefaultLane()) {
            m_delete = makeButton(
                QStringLiteral("deleteSwimLane"),
                sheet ? QStringLiteral("Delete swimlane ") + swimLane.name : QStringLiteral("Delete swimlane"),
                sheet ? QString() : QStringLiteral("Double-tap to delete this swimlane"));
            connect(m_delete, &QToolButton::clicked, this, [this] { emit deleteRequested(m_swimLane); });
        }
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
    applyColours();
}

bool SwimLaneRow::isDefaultLane() const { return m_swimLane.stableId == SwimLaneManager::defaultStableId(); }

QString SwimLaneRow::heightCaptionText(double height) {
    return QStringLiteral("H: ") + QString::number(qint64(std::trunc(height)));
}

QString SwimLaneRow::iconName(const SwimLane& lane) { return lane.icon.value_or(QStringLiteral("rectangle.3.group")); }

QColor SwimLaneRow::iconColour(const SwimLane& lane, const QPalette& palette) {
    if (lane.colorHex) return colorFromHex(*lane.colorHex);
    return palette.color(QPalette::WindowText);
}

void SwimLaneRow::applyColours() {
    const qreal dpr = devicePixelRatioF();
    m_handle->setPixmap(IconMap::shared().pixmap(QStringLiteral("line.3.horizontal"), QSize(16, 16), QColor(0x8e, 0x8e, 0x93), dpr));
    m_icon->setPixmap(IconMap::shared().pixmap(iconName(m_swimLane), QSize(18, 18), iconColour(m_swimLane, palette()), dpr));
    QPalette secondary = palette();
    secondary.setColor(QPalette::WindowText, EditorStyle::secondaryText(palette()));
    secondary.setColor(QPalette::Text, EditorStyle::secondaryText(palette()));
    m_heightCaption->setPalette(secondary);
    const QColor blue = EditorStyle::isDark(palette()) ? QColor(0x0a, 0x84, 0xff) : QColor(0x00, 0x7a, 0xff);
    if (m_edit) m_edit->setIcon(IconMap::shared().icon(QStringLiteral("pencil"), blue));
    if (m_delete) m_delete->setIcon(IconMap::shared().icon(QStringLiteral("trash"), EditorStyle::errorRed(palette())));
}

void SwimLaneRow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange && m_handle) applyColours();
    QFrame::changeEvent(event);
}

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

SwimLaneDropDelegate SwimLaneRow::createDropDelegate() {
    QList<QUuid> ids;
    std::optional<QUuid> defaultId;
    if (m_board) {
        for (const SwimLane& lane : m_board->swimLaneManager().swimLanes()) {
            ids.append(lane.id);
            if (!defaultId && lane.stableId == SwimLaneManager::defaultStableId()) defaultId = lane.id;
        }
    }
    QPointer<SwimLaneRow> self(this);
    return SwimLaneDropDelegate(m_swimLane.id, ids, m_draggedItem, defaultId, [self](const QUuid& from, const QUuid& to) {
        if (self) self->handleDropMove(from, to);
    });
}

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
    if (movesDefaultOffTop(lanes, *index, target)) {
        speak(mustStayOnTop);
        return;
    }
    if (!move(*index, target)) return;
    speak(QStringLiteral("Moved swimlane ") + m_swimLane.name + (up ? QStringLiteral(" up") : QStringLiteral(" down")));
}

QMimeData* SwimLaneRow::startDragData() {
    auto* mime = new QMimeData;
    if (!m_editingEnabled || isDefaultLane()) return mime;  // carries nothing; no row accepts it
    m_draggedItem = m_swimLane.id;
    speak(QStringLiteral("Started dragging swimlane ") + m_swimLane.name);
    mime->setText(uuidText(m_swimLane.id));
    mime->setProperty(listProperty, quintptr(parentWidget()));
    return mime;
}

bool SwimLaneRow::acceptsDrop(const QDropEvent* event) const {
    // Only rows of this same list: text or a card dragged in from elsewhere
    // must not move the lane of an earlier, abandoned drag.
    const QMimeData* mime = event->mimeData();
    return m_editingEnabled && mime && mime->hasText() &&
           mime->property(listProperty).value<quintptr>() == quintptr(parentWidget());
}

void SwimLaneRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) m_pressAt = event->position().toPoint();
    QFrame::mousePressEvent(event);
}

void SwimLaneRow::mouseMoveEvent(QMouseEvent* event) {
    if (!m_editingEnabled || isDefaultLane() || !(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance()) {
        QFrame::mouseMoveEvent(event);
        return;
    }
    auto* drag = new QDrag(this);
    drag->setMimeData(startDragData());
    drag->setPixmap(grab());
    drag->setHotSpot(event->position().toPoint());
    // The drop rebuilds the list while the drag still runs from this row.
    m_dragging = true;
    drag->exec(Qt::MoveAction);
    m_dragging = false;
    if (m_retired) deleteLater();
}

void SwimLaneRow::retire() {
    hide();
    m_retired = true;
    if (!m_dragging) deleteLater();
}

void SwimLaneRow::dragEnterEvent(QDragEnterEvent* event) {
    if (!acceptsDrop(event)) return event->ignore();
    event->setDropAction(Qt::MoveAction);
    event->accept();
    m_dropHover = true;
    update();
}

void SwimLaneRow::dragMoveEvent(QDragMoveEvent* event) {
    if (!acceptsDrop(event)) return event->ignore();
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void SwimLaneRow::dragLeaveEvent(QDragLeaveEvent* event) {
    m_dropHover = false;
    update();
    QFrame::dragLeaveEvent(event);
}

void SwimLaneRow::dropEvent(QDropEvent* event) {
    m_dropHover = false;
    update();
    if (!acceptsDrop(event)) return event->ignore();
    SwimLaneDropDelegate delegate = createDropDelegate();
    if (delegate.performDrop()) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void SwimLaneRow::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    if (!hasFocus() && !m_dropHover) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Highlight), m_dropHover ? 2 : 1.5));
    painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 5, 5);
}

void SwimLaneRow::focusInEvent(QFocusEvent* event) {
    QFrame::focusInEvent(event);
    update();
}

void SwimLaneRow::focusOutEvent(QFocusEvent* event) {
    QFrame::focusOutEvent(event);
    update();
}
