/*
 * Lays out one list row and runs its drag and drop. The constructor adds handle, icon and title,
 * and addCaption and addButton append to the same layout in call order; applyColours then fills in
 * the pictures. A drag starts in mouseMoveEvent and carries data marked with the row's parent
 * widget, which the target row compares in acceptsDrop before it calls performDrop. Since that
 * call may replace the rows, retire and mouseMoveEvent share m_dragging and m_retired to decide
 * who deletes the source row.
 */
#include "ui/editors/EditorListRow.h"

#include "platform/IconMap.h"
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

// Only the pointer look.listProperty is kept, so the string must outlive the row, as a literal
// does.
EditorListRow::EditorListRow(const Look& look, const QString& title, bool editingEnabled, QWidget* parent)
    : QFrame(parent), m_editingEnabled(editingEnabled), m_listProperty(look.listProperty) {
    setObjectName(look.objectName);
    if (look.listItem) EditorAccessibility::install(this, QAccessible::ListItem);
    setFocusPolicy(look.listItem ? Qt::TabFocus : Qt::NoFocus);
    // Makes Qt repaint the row when the pointer enters or leaves it.
    if (look.hover) setAttribute(Qt::WA_Hover);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(8, 8, 8, 8);
    m_layout->setSpacing(8);

    m_handle = new QLabel(this);
    m_handle->setObjectName(QStringLiteral("dragHandle"));
    m_icon = new QLabel(this);
    m_icon->setObjectName(look.iconName);
    m_title = EditorStyle::label(title, this);
    m_title->setObjectName(look.titleName);
    // An explicit minimum lets a long title shrink to 40 pixels instead of forcing the row wider;
    // the stretch below gives it all spare width.
    m_title->setMinimumWidth(40);
    m_layout->addWidget(m_handle);
    m_layout->addSpacing(4);
    m_layout->addWidget(m_icon);
    m_layout->addWidget(m_title, 1);
}

// Setting m_caption is what makes applyColours tint this label, so call it before the first
// colouring.
QLabel* EditorListRow::addCaption(const QString& text, const QString& objectName, const QString& accessibleName,
                                  const QString& value, bool withRole) {
    // The role goes on before the text: setting text may already build Qt's own element.
    m_caption = EditorStyle::label({}, this);
    if (withRole) EditorAccessibility::install(m_caption, QAccessible::StaticText);
    m_caption->setText(text);
    m_caption->setObjectName(objectName);
    m_caption->setFont(EditorStyle::caption(font()));
    m_caption->setAccessibleName(accessibleName);
    EditorAccessibility::setValue(m_caption, value);
    m_layout->addWidget(m_caption);
    return m_caption;
}

// The button is returned but not remembered: it gets an icon from applyColours only if the caller
// stores it in m_edit or m_delete.
QToolButton* EditorListRow::addButton(const QString& objectName, const QString& accessibleName, const QString& hint) {
    auto* b = new QToolButton(this);
    b->setObjectName(objectName);
    b->setAutoRaise(true);
    b->setIconSize(QSize(16, 16));
    b->setCursor(Qt::PointingHandCursor);
    b->setAccessibleName(accessibleName);
    b->setAccessibleDescription(hint);
    m_layout->addWidget(b);
    return b;
}

QColor EditorListRow::editTint() const { return palette().color(QPalette::Highlight); }

// Calls the pure virtual symbolName and symbolColour, so it cannot run from this class's own
// constructor. Caption and buttons are optional and skipped while null.
void EditorListRow::applyColours() {
    m_coloured = true;
    const qreal dpr = devicePixelRatioF();
    m_handle->setPixmap(IconMap::shared().pixmap(QStringLiteral("line.3.horizontal"), QSize(16, 16), QColor(0x8e, 0x8e, 0x93), dpr));
    m_icon->setPixmap(IconMap::shared().pixmap(symbolName(), QSize(18, 18), symbolColour(), dpr));
    if (m_caption) {
        QPalette secondary = palette();
        // On the list's base background labels draw with the Text role.
        secondary.setColor(QPalette::WindowText, EditorStyle::secondaryText(palette()));
        secondary.setColor(QPalette::Text, EditorStyle::secondaryText(palette()));
        m_caption->setPalette(secondary);
    }
    if (m_edit) m_edit->setIcon(IconMap::shared().icon(QStringLiteral("pencil"), editTint()));
    if (m_delete) m_delete->setIcon(IconMap::shared().icon(QStringLiteral("trash"), EditorStyle::errorRed(palette())));
}

// Qt may deliver a palette change while the row is still being constructed, when the virtual calls
// in applyColours have no implementation yet; m_coloured holds it back until then.
void EditorListRow::changeEvent(QEvent* event) {
    // Once the kind's constructor has coloured the row.
    if (event->type() == QEvent::PaletteChange && m_coloured) applyColours();
    QFrame::changeEvent(event);
}

void EditorListRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) m_pressAt = event->position().toPoint();
    QFrame::mousePressEvent(event);
}

void EditorListRow::mouseMoveEvent(QMouseEvent* event) {
    // The distance is the sum of both axes. With a start distance of 10, moving from (20, 20) to
    // (26, 23) gives 9 and stays a press, while (27, 23) gives 10 and starts the drag.
    if (!canStartDrag() || !(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance()) {
        QFrame::mouseMoveEvent(event);
        return;
    }
    auto* drag = new QDrag(this);
    drag->setMimeData(startDragData());
    drag->setPixmap(grab());
    // The picture is the whole row, so the pointer's position in the row is also its position in
    // the picture.
    drag->setHotSpot(event->position().toPoint());
    // The drop rebuilds the list while the drag still runs from this row.
    m_dragging = true;
    // exec returns only when the drag is over, and the target's dropEvent runs meanwhile. If that
    // retires this row, m_dragging stops retire from deleting it under this call, and the check
    // below does it instead.
    drag->exec(Qt::MoveAction);
    m_dragging = false;
    if (m_retired) deleteLater();
}

// The row vanishes at once, but deletion waits for the event loop, or for the end of a running
// drag.
void EditorListRow::retire() {
    hide();
    m_retired = true;
    if (!m_dragging) deleteLater();
}

// The parent's address identifies the list, so all rows of one list must share a parent widget. It
// travels as a property of the object, not as a data format.
QMimeData* EditorListRow::listData(const QString& text) const {
    auto* mime = new QMimeData;
    mime->setText(text);
    mime->setProperty(m_listProperty, quintptr(parentWidget()));
    return mime;
}

bool EditorListRow::acceptsDrop(const QDropEvent* event) const {
    // Only rows of this same list: a text or a card dragged in from elsewhere
    // must not move the row of an earlier, abandoned drag.
    const QMimeData* mime = event->mimeData();
    // Data without the property yields 0, which no row with a parent matches. Dropping a row on
    // itself passes this test and is left to performDrop.
    return m_editingEnabled && mime && mime->hasText() &&
           mime->property(m_listProperty).value<quintptr>() == quintptr(parentWidget());
}

void EditorListRow::dragEnterEvent(QDragEnterEvent* event) {
    if (!acceptsDrop(event)) return event->ignore();
    event->setDropAction(Qt::MoveAction);
    event->accept();
    // Set only for accepted data, so a foreign drag draws no outline.
    m_dropHover = true;
    update();
}

void EditorListRow::dragMoveEvent(QDragMoveEvent* event) {
    if (!acceptsDrop(event)) return event->ignore();
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void EditorListRow::dragLeaveEvent(QDragLeaveEvent* event) {
    m_dropHover = false;
    update();
    QFrame::dragLeaveEvent(event);
}

void EditorListRow::dropEvent(QDropEvent* event) {
    // The outline is cleared before performDrop, which may rebuild the list and retire this very
    // row.
    m_dropHover = false;
    update();
    if (!acceptsDrop(event)) return event->ignore();
    if (performDrop()) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void EditorListRow::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    // Keyboard focus and a drop target both show as an outline in the accent colour.
    if (!hasFocus() && !m_dropHover) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Highlight), m_dropHover ? 2 : 1.5));
    // The 1.5 inset leaves room for half the pen's width, at most 1 pixel, so the outline is not
    // clipped. A 200 by 40 row gets a line from 1.5 to 198.5 across and 1.5 to 38.5 down.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 5, 5);
}

void EditorListRow::focusInEvent(QFocusEvent* event) {
    QFrame::focusInEvent(event);
    update();
}

void EditorListRow::focusOutEvent(QFocusEvent* event) {
    QFrame::focusOutEvent(event);
    update();
}
