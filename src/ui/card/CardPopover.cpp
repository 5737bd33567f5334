/*
 * Builds a small floating panel about one task and manages its life from placement to closing. The
 * constructor reads what the panel shows from the task and keeps only the task's id, so later
 * changes to the task do not reach an open panel. `showAt` closes the previous panel, records the
 * new one in a shared guarded pointer and places it beside its anchor; `current` and
 * `closeCurrent` work from that same pointer. A panel opened by hovering also filters the whole
 * application's events, which is how it learns when to close.
 */
#include "ui/card/CardPopover.h"

#include "core/model/BaseWorkItem.h"
#include "core/model/OmniFocusTask.h"
#include "core/model/ReminderWorkItem.h"
#include "core/model/WorkItem.h"
#include "core/services/TaskHelper.h"
#include "platform/IconMap.h"
#include "platform/StringTables.h"
#include "ui/card/CardEffects.h"
#include "ui/card/CardStyle.h"
#include "ui/common/AccessiblePopups.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The one record of the open panel, shared by `showAt`, `current` and `closeCurrent`. QPointer
// turns null by itself when the panel is destroyed, so it never dangles after a panel deletes
// itself on closing.
QPointer<CardPopover>& openPopover() {
    static QPointer<CardPopover> popover;
    return popover;
}

QString kanban(const char* key) {
    return StringTables::shared().string(QString::fromLatin1(key), QStringLiteral("KanbanCard"));
}

// Converts to local time before formatting. The order of the fields is fixed, while the month's
// name comes from the default locale; a missing date reads "-".
QString dateText(const OptionalDate& date) {
    return date ? QLocale().toString(date->toLocalTime(), QStringLiteral("d MMM yyyy HH:mm")) : QStringLiteral("-");
}

}  // namespace

CardPopover::CardPopover(Kind kind, const WorkItem& task, bool byHover, QWidget* parent)
    : QFrame(parent, byHover ? Qt::ToolTip | Qt::FramelessWindowHint : Qt::Popup | Qt::FramelessWindowHint),
      m_kind(kind), m_taskId(task.id()), m_byHover(byHover) {
    // Closing also destroys the panel, through `deleteLater`. A closed panel therefore still
    // exists until control returns to the event loop, and a raw pointer kept beyond that is stale.
    setAttribute(Qt::WA_DeleteOnClose);
    if (byHover) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        // It only shows: a click where it lies reaches what is under it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The attribute above acts within Qt's own widgets; this flag asks the window system to
        // pass input through the window too. It is set before the panel is shown, because changing
        // window flags hides a visible window.
        setWindowFlag(Qt::WindowTransparentForInput);
        // The card list sees the pointer leave only while it gets the
        // pointer's events; the application sees them all.
        qApp->installEventFilter(this);
    } else {
        // Opened from the card by click or key: its text is there to read.
        AccessiblePopups::include(this);
    }
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    setObjectName(kind == Kind::note   ? QStringLiteral("cardNotePopover")
                  : kind == Kind::info ? QStringLiteral("cardInfoPopover")
                                       : QStringLiteral("cardSourcePopover"));
    if (kind == Kind::note)
        buildNote(task);
    else if (kind == Kind::info)
        buildInfo(task);
    else
        buildSource(task);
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
    // Created without a parent because `setWidget` below hands it to the scroll area, which then
    // owns it. A task without a note gives an empty text.
    auto* body = new QLabel(task.note().value_or(QString()));
    body->setObjectName(QStringLiteral("noteText"));
    // Keeps markup typed into a note visible as characters instead of letting the label interpret
    // it.
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->setAccessibleName(StringTables::shared().string(QStringLiteral("note.content"), QStringLiteral("KanbanCard")));
    body->setAccessibleDescription(task.note().value_or(QString()));
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);
    const int width = 300;
    // 300 less the two 12-pixel margins and 4 spare pixels leaves 272. The height below is
    // measured for the same 272, so the two expressions must change together.
    body->setFixedWidth(width - 24 - 4);
    const int natural = body->heightForWidth(width - 28) + title->sizeHint().height() + 28;
    // The height follows the text within limits. With a title 16 high, a text 150 high gives 194
    // and is raised to 200; a text 500 high gives 544, is cut to 400, and the rest scrolls.
    setFixedSize(width, std::clamp(natural, 200, 400));
}

// The concrete task classes are tested before the common base, so a task of those classes gets its
// product name even if it is a BaseWorkItem as well.
QString CardPopover::infoSourceType(const WorkItem& task) {
    if (dynamic_cast<const OmniFocusTask*>(&task))
        return QStringLiteral("OmniFocus");
    if (dynamic_cast<const ReminderWorkItem*>(&task))
        return QStringLiteral("Reminders");
    if (const auto* base = dynamic_cast<const BaseWorkItem*>(&task)) {
        const QString source = base->sourceIdentifier();
        // Only the identifier "generic" is replaced by a word; any other identifier is shown
        // exactly as the task gives it.
        return source == QLatin1String("generic") ? QStringLiteral("Task") : source;
    }
    return QStringLiteral("Task");
}

QString CardPopover::infoStatusSymbol(const WorkItem& task) {
    switch (task.status()) {
    case Status::blocked: return QStringLiteral("xmark.circle");
    case Status::completed: return QStringLiteral("checkmark.circle");
    case Status::active: return QStringLiteral("play.circle");
    case Status::overdue: return QStringLiteral("exclamationmark.triangle.fill");
    case Status::deferred: return QStringLiteral("pause.circle");
    }
    return QStringLiteral("play.circle");
}

// The cast drops the fraction, so an age of 164160 seconds, which is 1.9 days, shows as 1.
qint64 CardPopover::infoAgeDays(const WorkItem& task) { return qint64(task.age() / 86400.0); }

// Fills a grid from top to bottom through the local helpers below, which share the `row` counter.
// Keys stand in column 0 and values in column 1.
void CardPopover::buildInfo(const WorkItem& task) {
    setAccessibleName(QStringLiteral("Task information"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(12, 10, 12, 10);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    const QColor secondary = CardStyle::secondary(palette());
    int row = 0;
    // Writes the key into the current row without moving on, so each call must be followed by
    // `value`; two calls in a row would put both keys in the same cell.
    auto label = [&](const QString& text) {
        auto* key = new QLabel(text, this);
        QFont semibold = key->font();
        semibold.setWeight(QFont::DemiBold);
        key->setFont(semibold);
        grid->addWidget(key, row, 0, Qt::AlignRight | Qt::AlignVCenter);
    };
    // Completes the row begun by `label` and moves to the next. The spoken name repeats the key,
    // since a value such as "3" means little when read alone.
    auto value = [&](QWidget* widget, const QString& spoken) {
        widget->setAccessibleName(spoken);
        grid->addWidget(widget, row, 1, Qt::AlignLeft | Qt::AlignVCenter);
        ++row;
    };
    auto plain = [&](const QString& text, const QString& name) {
        auto* l = new QLabel(text, this);
        l->setTextFormat(Qt::PlainText);
        l->setObjectName(name);
        return l;
    };
    // Takes a whole row for itself, across all three columns, so it belongs after a finished
    // `label` and `value` pair.
    auto divider = [&] {
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        grid->addWidget(line, row++, 0, 1, 3);
    };
    // With `caption` the words shrink to 85% and the symbol takes the normal text colour; without
    // it the words keep their size and the symbol is drawn in the secondary colour. The words use
    // the secondary colour either way.
    auto symbolAndText = [&](const QString& symbol, const QString& text, const QString& name, bool caption) {
        auto* box = new QWidget(this);
        auto* h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        auto* icon = new QLabel(box);
        icon->setObjectName(name + QStringLiteral("Symbol"));
        // A pixmap does not tell which symbol it was drawn from, so the name is kept as a property
        // that can be read back.
        icon->setProperty("symbol", symbol);
        icon->setPixmap(IconMap::shared().pixmap(symbol, QSize(16, 16), caption ? palette().color(QPalette::Text) : secondary,
                                                 devicePixelRatioF()));
        auto* words = new QLabel(text, box);
        words->setObjectName(name);
        if (caption) {
            QFont small = words->font();
            small.setPointSizeF(small.pointSizeF() * 0.85);
            words->setFont(small);
        }
        QPalette pal = words->palette();
        pal.setColor(QPalette::WindowText, secondary);
        words->setPalette(pal);
        h->addWidget(icon);
        h->addWidget(words);
        return box;
    };

    label(kanban("accessibility.component.id"));
    QLabel* id = plain(task.id(), QStringLiteral("infoTaskId"));
    id->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    value(id, kanban("accessibility.component.id") + QLatin1Char(' ') + task.id());
    label(kanban("accessibility.component.status"));
    value(symbolAndText(infoStatusSymbol(task), infoSourceType(task), QStringLiteral("infoSource"), true),
          kanban("accessibility.component.status") + QLatin1Char(' ') + infoSourceType(task));
    divider();
    label(kanban("accessibility.component.created"));
    value(plain(dateText(task.creationDate()), QStringLiteral("infoCreated")),
          kanban("accessibility.component.created") + QLatin1Char(' ') + dateText(task.creationDate()));
    label(kanban("accessibility.component.deferred"));
    value(plain(dateText(task.deferDate()), QStringLiteral("infoDeferred")),
          kanban("accessibility.component.deferred") + QLatin1Char(' ') + dateText(task.deferDate()));
    divider();
    label(kanban("accessibility.component.age.days"));
    const QString days = QString::number(infoAgeDays(task));
    value(plain(days, QStringLiteral("infoAge")), kanban("accessibility.component.age.days") + QLatin1Char(' ') + days);
    // The empty third column takes any spare width, which keeps the keys and values close
    // together.
    grid->setColumnStretch(2, 1);
    if (task.isRepeating()) {
        divider();
        label(kanban("accessibility.component.recurring"));
        // A repeating task may have no pattern text; the row then still appears, with general
        // words.
        const QString pattern = task.repeatPattern().value_or(QStringLiteral("Repeating task"));
        value(symbolAndText(QStringLiteral("arrow.clockwise"), pattern, QStringLiteral("infoRecurring"), false),
              kanban("accessibility.component.recurring") + QLatin1Char(' ') + pattern);
    }
    // Comes last so that the size takes in the optional recurring rows.
    adjustSize();
}

void CardPopover::buildSource(const WorkItem& task) {
    setAccessibleName(CardEffects::sourceLabel(task));
    setAccessibleDescription(CardEffects::sourceDescription(task));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(8, 8, 8, 8);
    stack->setSpacing(4);
    auto* title = new QLabel(CardEffects::sourceLabel(task), this);
    title->setObjectName(QStringLiteral("sourceLabel"));
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    auto* description = new QLabel(CardEffects::sourceDescription(task), this);
    description->setObjectName(QStringLiteral("sourceDescription"));
    description->setWordWrap(true);
    QFont caption = description->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    description->setFont(caption);
    QPalette pal = description->palette();
    pal.setColor(QPalette::WindowText, CardStyle::secondary(palette()));
    description->setPalette(pal);
    stack->addWidget(title);
    stack->addWidget(description);
    // The limit has to be in place before `adjustSize`, so that the wrapped description is
    // measured within 200 pixels and grows downwards instead of sideways.
    setMaximumWidth(200);
    adjustSize();
}

// Needs a finished panel, because the placement depends on its size. An anchor that lies on no
// screen skips the fitting and leaves the panel centred below it.
void CardPopover::showAt(const QRect& anchor) {
    // The comparison with `this` lets an open panel be moved to a new anchor without closing, and
    // so destroying, itself.
    if (openPopover() && openPopover() != this)
        openPopover()->close();
    openPopover() = this;
    // The note panel has a fixed size that its layout's hint need not match, so the larger of the
    // two is used in each direction.
    const QSize size = sizeHint().expandedTo(this->size());
    QPoint pos(anchor.center().x() - size.width() / 2, anchor.bottom() + 6);
    if (const QScreen* screen = QGuiApplication::screenAt(anchor.center())) {
        const QRect area = screen->availableGeometry();
        // For an anchor ending at 1000, a panel 200 high would end at 1206; if the usable area
        // ends at 1039, it goes above the anchor with the same gap of 6.
        if (pos.y() + size.height() > area.bottom())
            pos.setY(anchor.top() - 6 - size.height());
        // Keeps the panel within the sides of the screen: a panel 300 wide centred on x = 119
        // would start at -31 and is moved to 0 when the area begins there. The inner `max` keeps
        // the upper bound from falling below the lower one, which `std::clamp` requires, when the
        // panel is wider than the area.
        pos.setX(std::clamp(pos.x(), area.left(), std::max(area.left(), area.right() - size.width())));
    }
    move(pos);
    show();
}

// Installed on the application by the constructor for hover panels, so it sees events meant for
// any object. Everything but a handled Escape is passed on. Calling `close` here leaves the object
// alive for the final return, because its deletion is deferred.
bool CardPopover::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        // The filter stays installed between closing and deletion. The visibility test lets an
        // Escape pressed in that gap reach the rest of the application.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && isVisible()) {
            close();
            // Swallows the key, so the same Escape does not also cancel something beneath the
            // panel.
            return true;
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        // Closes, and the click goes on to where it was aimed.
        close();
        break;
    case QEvent::MouseMove:
        // Without a hover area, pointer movement does not close the panel; the caller sets one
        // with `setHoverArea` to get that behaviour.
        if (!m_hoverArea.isEmpty() &&
            !m_hoverArea.contains(static_cast<QMouseEvent*>(event)->globalPosition().toPoint()))
            close();
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

CardPopover* CardPopover::current() {
    CardPopover* popover = openPopover();
    // A closed panel stays in the shared pointer until it is deleted, so visibility decides
    // whether it still counts as open.
    return popover && popover->isVisible() ? popover : nullptr;
}

void CardPopover::closeCurrent() {
    if (CardPopover* popover = openPopover())
        popover->close();
    // Clears the record at once instead of waiting for the deferred deletion to do it.
    openPopover() = nullptr;
}
