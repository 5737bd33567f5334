#include "ui/card/CardPopover.h"

#include "core/model/WorkItem.h"
#include "core/services/TaskHelper.h"
#include "platform/StringTables.h"
#include "ui/card/CardStyle.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QPointer<CardPopover>& openPopover() {
    static QPointer<CardPopover> popover;
    return popover;
}

QString statusText(Status status) {
    switch (status) {
    case Status::blocked: return QStringLiteral("Blocked");
    case Status::completed: return QStringLiteral("Completed");
    case Status::active: return QStringLiteral("Active");
    case Status::overdue: return QStringLiteral("Overdue");
    case Status::deferred: return QStringLiteral("Deferred");
    }
    return {};
}

QString dateText(const OptionalDate& date) {
    return date ? QLocale().toString(date->toLocalTime(), QStringLiteral("d MMM yyyy HH:mm")) : QStringLiteral("-");
}

}  // namespace

CardPopover::CardPopover(Kind kind, const WorkItem& task, bool byHover, QWidget* parent)
    : QFrame(parent, byHover ? Qt::ToolTip | Qt::FramelessWindowHint : Qt::Popup | Qt::FramelessWindowHint),
      m_kind(kind), m_taskId(task.id()), m_byHover(byHover) {
    setAttribute(Qt::WA_DeleteOnClose);
    if (byHover)
        setAttribute(Qt::WA_ShowWithoutActivating);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    setObjectName(kind == Kind::note ? QStringLiteral("cardNotePopover") : QStringLiteral("cardInfoPopover"));
    if (kind == Kind::note)
        buildNote(task);
    else
        buildInfo(task);
}

CardPopover::~CardPopover() = default;

void CardPopover::buildNote(const WorkItem& task) {
    setAccessibleName(QStringLiteral("Note"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(2);
    auto* title = new QLabel(QStringLiteral("Note"), this);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    title->setAccessibleName(QStringLiteral("Note"));
    layout->addWidget(title);
    // A long note scrolls rather than being cut off.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QLabel(task.note().value_or(QString()));
    body->setObjectName(QStringLiteral("noteText"));
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->setAccessibleName(StringTables::shared().string(QStringLiteral("note.content"), QStringLiteral("KanbanCard")));
    body->setAccessibleDescription(task.note().value_or(QString()));
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);
    const int width = 300;
    body->setFixedWidth(width - 24 - 4);
    const int natural = body->heightForWidth(width - 28) + title->sizeHint().height() + 28;
    setFixedSize(width, std::clamp(natural, 200, 400));
}

void CardPopover::buildInfo(const WorkItem& task) {
    setAccessibleName(QStringLiteral("Task information"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(12, 10, 12, 10);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    int row = 0;
    auto add = [&](const QString& label, const QString& value, bool selectable = false) {
        auto* key = new QLabel(label, this);
        key->setForegroundRole(QPalette::PlaceholderText);
        auto* text = new QLabel(value, this);
        text->setTextFormat(Qt::PlainText);
        if (selectable)
            text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setAccessibleName(label + QStringLiteral(" ") + value);
        grid->addWidget(key, row, 0, Qt::AlignRight | Qt::AlignTop);
        grid->addWidget(text, row, 1, Qt::AlignLeft | Qt::AlignTop);
        ++row;
    };
    add(QStringLiteral("Task ID"), task.id(), true);
    add(QStringLiteral("Status"), statusText(task.status()));
    add(QStringLiteral("Created"), dateText(task.creationDate()));
    add(QStringLiteral("Deferred"), dateText(task.deferDate()));
    add(QStringLiteral("Age"), humanReadableAge(task.age()));
    if (task.isRepeating())
        add(QStringLiteral("Recurring"), CardStyle::recurringTooltip(task));
    adjustSize();
}

void CardPopover::showAt(const QRect& anchor) {
    if (openPopover() && openPopover() != this)
        openPopover()->close();
    openPopover() = this;
    const QSize size = sizeHint().expandedTo(this->size());
    QPoint pos(anchor.center().x() - size.width() / 2, anchor.bottom() + 6);
    if (const QScreen* screen = QGuiApplication::screenAt(anchor.center())) {
        const QRect area = screen->availableGeometry();
        if (pos.y() + size.height() > area.bottom())
            pos.setY(anchor.top() - 6 - size.height());
        pos.setX(std::clamp(pos.x(), area.left(), std::max(area.left(), area.right() - size.width())));
    }
    move(pos);
    show();
}

CardPopover* CardPopover::current() {
    CardPopover* popover = openPopover();
    return popover && popover->isVisible() ? popover : nullptr;
}

void CardPopover::closeCurrent() {
    if (CardPopover* popover = openPopover())
        popover->close();
    openPopover() = nullptr;
}
