#include "ui/editors/ColumnRow.h"

#include "core/app/Announce.h"
#include "core/board/BoardState.h"
#include "core/board/ColumnManager.h"
#include "core/model/ColorHex.h"
#include "platform/IconMap.h"
#include "ui/editors/EditorAccessibility.h"
#include "ui/editors/EditorStyle.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

ColumnRow::ColumnRow(const Column& column, BoardState& board, bool editingEnabled, std::optional<QUuid>& draggedItem,
                     QWidget* parent)
    : QFrame(parent), m_column(column), m_board(board), m_editingEnabled(editingEnabled) {
    setObjectName(QStringLiteral("columnRow:") + column.name);
    EditorAccessibility::install(this, QAccessible::ListItem);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);

    m_handle = new QLabel(this);
    m_handle->setObjectName(QStringLiteral("dragHandle"));
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("columnIcon"));
    m_title = EditorStyle::label(column.name, this);
    m_title->setObjectName(QStringLiteral("columnTitle"));
    m_title->setMinimumWidth(40);
    layout->addWidget(m_handle);
    layout->addSpacing(4);
    layout->addWidget(m_icon);
    layout->addWidget(m_title, 1);
    if (column.type != ColumnType::completed && column.wipLimit) {
        // The role goes on before the text: setting text may already build Qt's own element.
        m_badge = EditorStyle::label({}, this);
        EditorAccessibility::install(m_badge, QAccessible::StaticText);
        m_badge->setText(QStringLiteral("WIP: ") + QString::number(*column.wipLimit));
        m_badge->setObjectName(QStringLiteral("wipBadge"));
        m_badge->setFont(EditorStyle::caption(font()));
        m_badge->setAccessibleName(QStringLiteral("Work in progress limit"));
        EditorAccessibility::setValue(m_badge, QString::number(*column.wipLimit));
        layout->addWidget(m_badge);
    }
    if (editingEnabled) {
        m_modifier = std::make_unique<DraggableColumnModifier>(column, draggedItem, board,
                                                               [](const QString& text) { announce(text); });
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
        m_edit = makeButton(QStringLiteral("editColumn"), QStringLiteral("Edit column"),
                            QStringLiteral("Double-tap to edit this column"));
        m_delete = makeButton(QStringLiteral("deleteColumn"), QStringLiteral("Delete column"),
                              QStringLiteral("Double-tap to delete this column"));
        const bool removable = board.canRemoveColumn(column);
        m_delete->setEnabled(removable);
        if (!removable) {
            m_delete->setAccessibleDescription(QStringLiteral("Cannot delete this column because it contains tasks"));
            auto* faded = new QGraphicsOpacityEffect(m_delete);
            faded->setOpacity(0.3);
            m_delete->setGraphicsEffect(faded);
        }
        connect(m_edit, &QToolButton::clicked, this, [this] { emit editRequested(m_column); });
        connect(m_delete, &QToolButton::clicked, this, [this] { emit deleteRequested(m_column); });
        setAcceptDrops(true);
        EditorAccessibility::addAction(this, QStringLiteral("Move Up"), [this] { m_modifier->moveColumnUp(); });
        EditorAccessibility::addAction(this, QStringLiteral("Move Down"), [this] { m_modifier->moveColumnDown(); });
    }
    setAccessibleName(QStringLiteral("Column ") + column.name);
    setAccessibleDescription(QStringLiteral("Double tap to select, then use actions menu to edit or delete this column"));
    EditorAccessibility::setValue(this, accessibilityValue(column, board.columnManager().columns()));
    applyColours();
}

QString ColumnRow::typeSymbol(ColumnType type) {
    switch (type) {
    case ColumnType::queue: return QStringLiteral("pause.circle.fill");
    case ColumnType::active: return QStringLiteral("play.circle.fill");
    case ColumnType::completed: return QStringLiteral("checkmark.circle");
    }
    return {};
}

QColor ColumnRow::iconColour(const Column& column, const QPalette& palette) {
    if (column.colorHex) return colorFromHex(*column.colorHex);
    return EditorStyle::typeColour(int(column.type), palette);
}

QString ColumnRow::accessibilityValue(const Column& column, const QList<Column>& columns) {
    QString text = QStringLiteral("Type: ") + caseName(column.type);
    if (column.type != ColumnType::completed && column.wipLimit)
        text += QStringLiteral(", WIP limit: ") + QString::number(*column.wipLimit);
    for (int i = 0; i < columns.size(); ++i) {
        if (columns.at(i).id != column.id) continue;
        text += QStringLiteral(", Position %1 of %2").arg(QString::number(i + 1), QString::number(columns.size()));
        break;
    }
    return text;
}

void ColumnRow::applyColours() {
    const qreal dpr = devicePixelRatioF();
    m_handle->setPixmap(IconMap::shared().pixmap(QStringLiteral("line.3.horizontal"), QSize(16, 16), QColor(0x8e, 0x8e, 0x93), dpr));
    m_icon->setPixmap(IconMap::shared().pixmap(typeSymbol(m_column.type), QSize(18, 18), iconColour(m_column, palette()), dpr));
    if (m_badge) {
        QPalette secondary = palette();
        // On the list's base background labels draw with the Text role.
        secondary.setColor(QPalette::WindowText, EditorStyle::secondaryText(palette()));
        secondary.setColor(QPalette::Text, EditorStyle::secondaryText(palette()));
        m_badge->setPalette(secondary);
    }
    if (m_edit) m_edit->setIcon(IconMap::shared().icon(QStringLiteral("pencil"), palette().color(QPalette::Highlight)));
    if (m_delete) m_delete->setIcon(IconMap::shared().icon(QStringLiteral("trash"), EditorStyle::errorRed(palette())));
}

void ColumnRow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange && m_handle) applyColours();
    QFrame::changeEvent(event);
}

void ColumnRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) m_pressAt = event->position().toPoint();
    QFrame::mousePressEvent(event);
}

void ColumnRow::mouseMoveEvent(QMouseEvent* event) {
    if (!m_modifier || !(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance()) {
        QFrame::mouseMoveEvent(event);
        return;
    }
    QMimeData* mime = startDragData();
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(grab());
    drag->setHotSpot(event->position().toPoint());
    // The drop rebuilds the list while the drag still runs from this row.
    m_dragging = true;
    drag->exec(Qt::MoveAction);
    m_dragging = false;
    if (m_retired) deleteLater();
}

void ColumnRow::retire() {
    hide();
    m_retired = true;
    if (!m_dragging) deleteLater();
}

namespace {
constexpr const char* listProperty = "brevantColumnList";
}

QMimeData* ColumnRow::startDragData() {
    auto* mime = new QMimeData;
    mime->setText(m_modifier ? m_modifier->startDrag() : QString());
    mime->setProperty(listProperty, quintptr(parentWidget()));
    return mime;
}

bool ColumnRow::acceptsDrop(const QDropEvent* event) const {
    // Only rows of this same list: a text or a card dragged in from elsewhere
    // must not move the column of an earlier, abandoned drag.
    const QMimeData* mime = event->mimeData();
    return m_modifier && mime && mime->hasText() && mime->property(listProperty).value<quintptr>() == quintptr(parentWidget());
}

void ColumnRow::dragEnterEvent(QDragEnterEvent* event) {
    if (!acceptsDrop(event)) return event->ignore();
    event->setDropAction(Qt::MoveAction);
    event->accept();
    m_dropHover = true;
    update();
}

void ColumnRow::dragMoveEvent(QDragMoveEvent* event) {
    if (!acceptsDrop(event)) return event->ignore();
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void ColumnRow::dragLeaveEvent(QDragLeaveEvent* event) {
    m_dropHover = false;
    update();
    QFrame::dragLeaveEvent(event);
}

void ColumnRow::dropEvent(QDropEvent* event) {
    m_dropHover = false;
    update();
    if (!acceptsDrop(event)) return event->ignore();
    ColumnDropDelegate delegate = m_modifier->makeDelegate();
    if (delegate.performDrop()) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void ColumnRow::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    // Keyboard focus and a drop target both show as an outline in the accent colour.
    if (!hasFocus() && !m_dropHover) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Highlight), m_dropHover ? 2 : 1.5));
    painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 5, 5);
}

void ColumnRow::focusInEvent(QFocusEvent* event) {
    QFrame::focusInEvent(event);
    update();
}

void ColumnRow::focusOutEvent(QFocusEvent* event) {
    QFrame::focusOutEvent(event);
    update();
}
