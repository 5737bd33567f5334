/*
 * Presents the rows of an item view to screen readers as a list of cards and composes what is
 * spoken about them. enable marks a view, and the factory then builds a CardListAccessible for it,
 * which creates a CardItemAccessible per row on demand and caches its id until the rows change. A
 * card composes its name through label from the task, the column roles and the clock, and
 * remembers it so that a later difference can be told. Actions and menu openers registered per
 * view decide what a card offers. The functions at the end cover default actions and
 * announcements.
 */
#include "ui/card/CardAccessibility.h"

#include "core/board/SelectionManager.h"
#include "core/model/OmniFocusTask.h"
#include "core/model/WorkItem.h"
#include "core/services/Preferences.h"
#include "core/services/TaskHelper.h"
#include "core/services/UserDefaultsDateSettings.h"
#include "platform/Announcer.h"
#include "platform/Scheduler.h"
#include "platform/StringTables.h"
#include "platform/Workspace.h"
#include "ui/card/CardEffects.h"
#include "ui/card/CardRoles.h"
#include "ui/card/TaskCardDelegate.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QHash>
#include <QLocale>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

const QString kanbanCard = QStringLiteral("KanbanCard");
const QString taskSelection = QStringLiteral("TaskSelection");
// The factory is asked about all sorts of objects, so this property is how it recognises the views
// that enable has marked.
const char* const cardListProperty = "brevantCardList";

QString kanban(const char* key, const QVariantList& args = {}) {
    const QString k = QString::fromLatin1(key);
    return args.isEmpty() ? StringTables::shared().string(k, kanbanCard)
                          : StringTables::shared().format(k, kanbanCard, args);
}

// The singular text carries its own number: 1 gives "1 minute", while 0 gives "0 minutes" and 3
// gives "3 minutes".
QString countText(qint64 n, const char* one, const char* many) {
    return n == 1 ? QString::fromLatin1(one) : QStringLiteral("%1 %2").arg(QString::number(n), QString::fromLatin1(many));
}

// Keyed by raw pointer, here and in actionSources. Entries must go when their view is destroyed,
// or a later view at the same address would inherit them; the registering functions see to that.
QHash<const QAbstractItemView*, CardAccessibility::MenuOpener>& menuOpeners() {
    static QHash<const QAbstractItemView*, CardAccessibility::MenuOpener> openers;
    return openers;
}

QHash<const QAbstractItemView*, CardAccessibility::ActionSource>& actionSources() {
    static QHash<const QAbstractItemView*, CardAccessibility::ActionSource> sources;
    return sources;
}

// One card of a card list, as the screen reader sees it.
class CardItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // Both references can lapse while a screen reader still holds the card: the view by being
    // destroyed, the index by its row being removed. isValid tests both, and the methods that use
    // them ask it first.
    CardItemAccessible(QAbstractItemView* view, const QPersistentModelIndex& index) : m_view(view), m_index(index) {}

    bool isValid() const override { return m_view && m_index.isValid(); }
    // A card has no QObject. indexOfChild relies on this to tell cards from editor widgets, and
    // events about a card name the view plus a child number.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QString text(QAccessible::Text t) const override {
        if (!isValid())
            return {};
        const WorkItemPtr task = TaskCardDelegate::taskAt(m_index);
        if (!task)
            return {};
        // Views with their own actions also supply name and description through the model's roles.
        // This path leaves m_givenName empty, so tellNameIfChanged stays silent for such cards.
        if (ownActions()) {
            if (t == QAccessible::Name)
                return m_index.data(Qt::AccessibleTextRole).toString();
            if (t == QAccessible::Description)
                return m_index.data(Qt::AccessibleDescriptionRole).toString();
        }
        switch (t) {
        case QAccessible::Name: {
            // Kept as given: a screen reader keeps it too, until told it changed.
            m_givenName = currentName(*task);
            return m_givenName;
        }
        case QAccessible::Description: return CardAccessibility::hint();
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        case QAccessible::Identifier: return CardAccessibility::identifier(*task);
#endif
        default: return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid())
            return {};
        QRect r = m_view->visualRect(m_index);
        // The row's rectangle may be larger than the card drawn in it, so the delegate narrows it
        // before it is mapped to the screen.
        if (auto* delegate = qobject_cast<TaskCardDelegate*>(m_view->itemDelegate()))
            r = delegate->cardRect(r);
        return QRect(m_view->viewport()->mapToGlobal(r.topLeft()), r.size());
    }

    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.focusable = true;
        s.selected = m_index.data(CardRoles::selected).toBool();
        // A model without a board focus of its own: the view's current card.
        // Either is focused only while its list has the keyboard: with the
        // keyboard elsewhere no card is.
        const QVariant focused = m_index.data(CardRoles::focused);
        s.focused = m_view->hasFocus() && (focused.isValid() ? focused.toBool() : m_view->currentIndex() == m_index);
        const QRect visible = m_view->viewport()->rect();
        // A card partly in view counts as on screen. In a viewport 400 pixels high, a card
        // starting at y = 399 is on screen and one starting at y = 400 is not.
        s.offscreen = !visible.intersects(m_view->visualRect(m_index));
        return s;
    }

    // The cast is needed because the class has two bases: the caller reads the returned void
    // pointer as the action interface, whose address differs from that of the first base.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override {
        // A view's own actions replace the standard ones entirely; they are not added to them.
        if (ownActions()) {
            QStringList names;
            if (const WorkItemPtr task = isValid() ? TaskCardDelegate::taskAt(m_index) : nullptr)
                for (const CardAccessibility::CardAction& action : ownActions()(task))
                    names << action.name;
            return names;
        }
        QStringList names{pressAction(), CardAccessibility::sourceActionName()};
        // The menu is offered only where setMenuOpener registered an opener, and doAction repeats
        // this test before using it.
        if (menuOpeners().contains(m_view.data()))
            names << showMenuAction();
        return names;
    }
    QString localizedActionDescription(const QString& name) const override {
        return name == CardAccessibility::sourceActionName() ? CardEffects::sourceHint()
                                                             : QAccessibleActionInterface::localizedActionDescription(name);
    }
    void doAction(const QString& name) override {
        if (!isValid())
            return;
        const WorkItemPtr task = TaskCardDelegate::taskAt(m_index);
        if (!task)
            return;
        if (ownActions()) {
            // The actions are built anew for the task as it is now, so a name offered earlier but
            // no longer available does nothing. The first match runs and ends the search.
            for (const CardAccessibility::CardAction& action : ownActions()(task))
                if (action.name == name) {
                    action.run();
                    return;
                }
            return;
        }
        if (name == pressAction())
            CardAccessibility::performDefaultAction(*task);
        else if (name == showMenuAction() && menuOpeners().contains(m_view.data()))
            menuOpeners().value(m_view.data())(*task);
        else if (name == CardAccessibility::sourceActionName())
            // The source dot's popover, spoken: its label and description.
            CardAccessibility::announce(CardEffects::sourceLabel(*task) + QStringLiteral(". ") +
                                        CardEffects::sourceDescription(*task));
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    QModelIndex index() const { return m_index; }

    // The name changed since the screen reader last read it (its age, its
    // due text): it is told so, and reads the new one when it next speaks it.
    void tellNameIfChanged() {
        // An empty m_givenName means no reader has asked for the name, so there is nothing to
        // correct. The remembered name is not updated here; that happens when text() is next asked
        // for it, and until then the event can be sent again.
        const WorkItemPtr task = isValid() ? TaskCardDelegate::taskAt(m_index) : nullptr;
        if (!task || m_givenName.isEmpty() || currentName(*task) == m_givenName)
            return;
        // Qt finds the card through the view and this child number, so the number must match the
        // card's position in CardListAccessible::child.
        QAccessibleEvent event(m_view.data(), QAccessible::NameChanged);
        event.setChild(m_index.row());
        QAccessible::updateAccessibility(&event);
    }

private:
    // The view's own card actions; empty for the board's cards.
    CardAccessibility::ActionSource ownActions() const {
        return m_view ? actionSources().value(m_view.data()) : CardAccessibility::ActionSource();
    }

    // The delegate's clock is preferred over the system's, so that age and due state are spoken
    // for the same moment the delegate works with. Nothing is cached: each call reads the task,
    // the column roles and the project preference again.
    QString currentName(const WorkItem& task) const {
        auto* delegate = qobject_cast<TaskCardDelegate*>(m_view->itemDelegate());
        const QDateTime now = delegate ? delegate->currentTime() : QDateTime::currentDateTime();
        const TaskHelper helper(std::make_shared<UserDefaultsDateSettings>());
        return CardAccessibility::label(task, m_index.data(CardRoles::columnName).toString(),
                                        m_index.data(CardRoles::columnType).toString(), now, helper,
                                        Preferences::showProjectInfo.value());
    }

    QPointer<QAbstractItemView> m_view;
    QPersistentModelIndex m_index;
    // Mutable because text() is const in Qt's interface yet has to record what it handed out.
    mutable QString m_givenName;
};

// The card list: one child per row, made on demand and dropped whenever the
// rows change.
class CardListAccessible : public QAccessibleWidget {
public:
    explicit CardListAccessible(QAbstractItemView* view) : QAccessibleWidget(view, QAccessible::List) {
        watchModel();
    }
    // The connections use the view as context, and the view may outlive this object. Left
    // connected, their lambdas would call into a deleted list.
    ~CardListAccessible() override {
        for (const auto& c : std::as_const(m_connections))
            QObject::disconnect(c);
        dropChildren();
    }

    // Children are numbered rows first, then open editors: with 5 rows and one editor the count is
    // 6 and the editor is child 5. child and indexOfChild must keep to the same numbering.
    int childCount() const override { return rowCount() + int(editors().size()); }
    QAccessibleInterface* child(int row) const override {
        const QAbstractItemModel* model = view()->model();
        if (row >= rowCount()) {
            // After the cards, an editor open over one of them (the name's
            // field), so a screen reader finds it inside the list.
            const QList<QWidget*> open = editors();
            const qsizetype at = row - rowCount();
            return at < open.size() ? QAccessible::queryAccessibleInterface(open.at(at)) : nullptr;
        }
        if (!model || row < 0)
            return nullptr;
        // A replaced model is noticed here, on the next request for a card. The cached cards
        // belong to the old model, so they are dropped before the lookup below.
        if (model != m_model)
            const_cast<CardListAccessible*>(this)->watchModel();
        // An id may outlast its interface, so a cached id that no longer resolves leads to a new
        // card.
        auto it = m_children.constFind(row);
        if (it != m_children.cend())
            if (QAccessibleInterface* iface = QAccessible::accessibleInterface(*it))
                return iface;
        auto* iface = new CardItemAccessible(view(), model->index(row, 0, view()->rootIndex()));
        // Registering hands the card to Qt's cache, which owns it from then on. Only the id is
        // kept here, and dropChildren frees the card through it.
        m_children.insert(row, QAccessible::registerAccessibleInterface(iface));
        return iface;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child && child->object() && child->object()->isWidgetType()) {
            const qsizetype at = editors().indexOf(static_cast<QWidget*>(child->object()));
            return at < 0 ? -1 : rowCount() + int(at);
        }
        // Only the cards this list made are its children.
        for (auto it = m_children.cbegin(); it != m_children.cend(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child) {
                // The map holds nothing but cards made in child, so the match above is what
                // justifies this cast. A card whose row is gone reports -1.
                const auto* card = static_cast<const CardItemAccessible*>(child);
                return card->index().isValid() ? card->index().row() : -1;
            }
        return -1;
    }
    // Takes screen coordinates; a point between cards or past the last one gives null.
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint pos = view()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = view()->indexAt(pos);
        return index.isValid() ? child(index.row()) : nullptr;
    }

private:
    QAbstractItemView* view() const { return static_cast<QAbstractItemView*>(widget()); }
    int rowCount() const {
        const QAbstractItemModel* model = view()->model();
        return model ? model->rowCount(view()->rootIndex()) : 0;
    }
    // Whatever is shown directly on the viewport counts as an editor. Hidden widgets and separate
    // windows are left out, so they do not shift the child count.
    QList<QWidget*> editors() const {
        QList<QWidget*> shown;
        for (QWidget* w : view()->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->isVisible() && !w->isWindow())
                shown.append(w);
        return shown;
    }

    // Can run again for a new model, so the old connections go first; otherwise each change would
    // be handled twice. With no model the list is simply left empty.
    void watchModel() {
        for (const auto& c : std::as_const(m_connections))
            QObject::disconnect(c);
        m_connections.clear();
        dropChildren();
        m_model = view()->model();
        if (!m_model)
            return;
        // Cards are cached by row number, and a structural change shifts those numbers: a row
        // inserted at 0 turns row 3 into row 4. The whole cache is dropped instead of being
        // renumbered. dataChanged moves no rows, so it keeps the cards and only sends events.
        auto drop = [this] { dropChildren(); };
        m_connections << QObject::connect(m_model, &QAbstractItemModel::rowsInserted, view(), drop)
                      << QObject::connect(m_model, &QAbstractItemModel::rowsRemoved, view(), drop)
                      << QObject::connect(m_model, &QAbstractItemModel::rowsMoved, view(), drop)
                      << QObject::connect(m_model, &QAbstractItemModel::modelReset, view(), drop)
                      << QObject::connect(m_model, &QAbstractItemModel::layoutChanged, view(), drop)
                      << QObject::connect(m_model, &QAbstractItemModel::dataChanged, view(),
                                          [this](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                                              tellChanges(from.row(), to.row(), roles);
                                          });
        // The minute clock ticked (the delegate lays its cards out again): the
        // card the keyboard is on may be a minute older.
        if (QAbstractItemDelegate* delegate = view()->itemDelegate())
            m_connections << QObject::connect(delegate, &QAbstractItemDelegate::sizeHintChanged, view(), [this] {
                if (view()->hasFocus() && view()->currentIndex().isValid())
                    tellNameIfChanged(view()->currentIndex().row());
            });
    }
    // A card's selection or board focus changed: the screen reader hears of it.
    void tellChanges(int first, int last, const QList<int>& roles) {
        if (!QAccessible::isActive())
            return;
        const bool selection = roles.isEmpty() || roles.contains(CardRoles::selected);
        // An empty role list means anything may have changed, which is enough to report selection
        // but not focus. Requiring the role by name keeps a general refresh from sounding like a
        // keyboard move.
        const bool focusMoved = roles.contains(CardRoles::focused);
        for (int row = first; row <= last && row >= 0; ++row) {
            const QModelIndex index = view()->model()->index(row, 0, view()->rootIndex());
            if (selection) {
                // This state marks which flags changed, not their new values; a reader gets the
                // value by asking the card's state().
                QAccessible::State changed;
                changed.selected = true;
                QAccessibleStateChangeEvent event(view(), changed);
                event.setChild(row);
                QAccessible::updateAccessibility(&event);
            }
            // The card the keyboard is on: a change of its task is told by its
            // name, a focus event only when the keyboard came to it.
            if (index.data(CardRoles::focused).toBool() && view()->hasFocus()) {
                tellNameIfChanged(row);
                if (focusMoved) {
                    QAccessibleEvent event(view(), QAccessible::Focus);
                    event.setChild(row);
                    QAccessible::updateAccessibility(&event);
                }
            }
        }
    }
public:
    // A card the screen reader met whose name has changed since is told so.
    void tellNameIfChanged(int row) const {
        // Only cards already created are looked at. One that was never requested has no earlier
        // name to differ from.
        auto it = m_children.constFind(row);
        if (it == m_children.cend())
            return;
        if (auto* card = static_cast<CardItemAccessible*>(QAccessible::accessibleInterface(*it)))
            card->tellNameIfChanged();
    }

private:
    void dropChildren() const {
        // Qt may have removed an interface already, so each id is checked before it is deleted.
        for (QAccessible::Id id : std::as_const(m_children))
            if (QAccessible::accessibleInterface(id))
                QAccessible::deleteAccessibleInterface(id);
        m_children.clear();
    }

    // Maps a row to the id of its registered card. It is valid only for the model in m_model and
    // only until that model's rows change.
    mutable QHash<int, QAccessible::Id> m_children;
    QPointer<QAbstractItemModel> m_model;
    QList<QMetaObject::Connection> m_connections;
};

// Returning null for anything unmarked lets Qt go on to its other factories, so ordinary views
// keep their standard interface.
QAccessibleInterface* cardListFactory(const QString&, QObject* object) {
    auto* view = qobject_cast<QAbstractItemView*>(object);
    if (view && view->property(cardListProperty).toBool())
        return new CardListAccessible(view);
    return nullptr;
}

}  // namespace

namespace CardAccessibility {

// Parts of a unit are cut off, not rounded: 59.9 gives "59 seconds" and 119 gives "1 minute". From
// an hour on, leftover minutes are added if there are any: 3630 gives "1 hour", 3660 gives "1 hour
// and 1 minute".
QString formatTimeInterval(double seconds) {
    // A task created after the minute clock's last tick (or stamped by a
    // clock a little ahead) is brand new, not of negative age.
    const qint64 s = std::max<qint64>(0, qint64(std::trunc(seconds)));
    if (s < 60)
        return s == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(s);
    if (s < 3600)
        return countText(s / 60, "1 minute", "minutes");
    if (s < 86400) {
        const QString hours = countText(s / 3600, "1 hour", "hours");
        const qint64 r = s % 3600;
        return r < 60 ? hours : QStringLiteral("%1 and %2").arg(hours, countText(r / 60, "1 minute", "minutes"));
    }
    const QString days = countText(s / 86400, "1 day", "days");
    // Leftover hours are named only from two up, so the fixed plural fits: 90000 seconds leave
    // 3600 and give "1 day", while 93600 leave 7200 and give "1 day and 2 hours".
    const qint64 r = s % 86400;
    return r >= 7200 ? QStringLiteral("%1 and %2 hours").arg(days, QString::number(r / 3600)) : days;
}

// Any type other than the two named, an empty one included, is spoken as to do.
QString columnTypeName(const QString& columnType) {
    if (columnType == QLatin1String("Active"))
        return kanban("column.type.in.progress");
    if (columnType == QLatin1String("Completed"))
        return kanban("column.type.completed");
    return kanban("column.type.todo");
}

// The order of the pieces is the order in which they are spoken, starting with the task's name.
// Missing values add no piece, so no empty gaps appear between the commas.
QString label(const WorkItem& task, const QString& columnName, const QString& columnType, const QDateTime& now,
              const TaskHelper& helper, bool showProjectInfo) {
    QStringList pieces{task.name()};
    if (task.isComplete())
        pieces << kanban("accessibility.label.completed");
    if (task.isBlocked()) {
        if (const auto reason = task.blockReason())
            pieces << kanban("accessibility.label.blocked.with.reason", {*reason});
        else
            pieces << kanban("accessibility.label.blocked");
    }
    if (task.isFlagged())
        pieces << kanban("accessibility.label.flagged");
    // At most one due phrase is spoken, and overdue is tested first. A due time exactly equal to
    // now is not overdue yet.
    if (const auto due = task.dueDate()) {
        if (*due < now)
            pieces << kanban("accessibility.label.overdue");
        else if (helper.isDueSoon(*due))
            pieces << kanban("accessibility.label.due.soon");
        else
            pieces << kanban("accessibility.label.due.on",
                             {QLocale().toString(due->toLocalTime().date(), QStringLiteral("MMM d, yyyy"))});
    }
    if (showProjectInfo)
        if (const auto project = task.projectName())
            pieces << kanban("accessibility.label.project", {*project});
    if (const auto tag = task.tagName())
        pieces << kanban("accessibility.label.tag", {*tag});
    // Exactly one duration is spoken. A completed task without a lead time falls back to its age,
    // as an open task does: 5400000 ms since creation become 5400 seconds, "1 hour and 30
    // minutes".
    const auto lead = task.isComplete() ? task.leadTime() : std::nullopt;
    if (lead)
        pieces << kanban("accessibility.label.completed.in", {formatTimeInterval(*lead)});
    else
        pieces << kanban("accessibility.label.age", {formatTimeInterval(double(task.creationDate().msecsTo(now)) / 1000.0)});
    // The task's own state, not its column's: a task reopened elsewhere
    // stays in a completed column, and is not spoken as completed there.
    const bool openInCompletedColumn = columnType == QLatin1String("Completed") && !task.isComplete();
    pieces << kanban("accessibility.label.in.column",
                     {columnName, openInCompletedColumn ? kanban("accessibility.label.not.completed")
                                                        : columnTypeName(columnType)});
    return pieces.join(QStringLiteral(", "));
}

QString sourceActionName() { return QStringLiteral("Show task source"); }

// Built from the task's id rather than its row, so it stays the same when the card moves.
QString identifier(const WorkItem& task) { return QStringLiteral("kanbanCard-") + task.id(); }

QString hint() {
    return StringTables::shared().string(QStringLiteral("accessibility.hint.keyboard.navigation"), taskSelection);
}

// An OmniFocus task with an empty or invalid link still gets a second chance through its
// app-specific link. False means there was no link to open, and nothing is announced.
bool performDefaultAction(const WorkItem& task) {
    if (const auto* omni = dynamic_cast<const OmniFocusTask*>(&task)) {
        const QUrl url(omni->omniFocusLink());
        if (url.isValid() && !url.isEmpty()) {
            Workspace::shared().openUrl(url);
            announce(QStringLiteral("Opening task in OmniFocus"));
            return true;
        }
    }
    if (const auto link = task.appSpecificLink()) {
        Workspace::shared().openUrl(*link);
        announce(QStringLiteral("Opening task in source application"));
        return true;
    }
    return false;
}

// The count is the one after the change. Selecting a second task speaks the multiple text with "2"
// put in for %@; deselecting the last one, count 0, speaks that all are deselected.
QString selectionAnnouncement(bool selected, int selectedCount) {
    const auto text = [](const char* key) {
        return StringTables::shared().string(QString::fromLatin1(key), taskSelection);
    };
    if (selected)
        return selectedCount >= 2 ? text("accessibility.announcement.tasks.multipleSelected")
                                        .replace(QStringLiteral("%@"), QString::number(selectedCount))
                                  : text("accessibility.announcement.task.selected");
    return selectedCount >= 1 ? text("accessibility.announcement.task.deselected")
                              : text("accessibility.announcement.tasks.allDeselected");
}

void announceSelectionChange(bool selected, int selectedCount) {
    announce(selectionAnnouncement(selected, selectedCount));
}

// Reads both values from the selection as it stands, so call it after the change has been made.
void announceSelectionChange(const SelectionManager& selection, const QString& taskId) {
    announceSelectionChange(selection.isTaskSelected(taskId), selection.selectedTaskCount());
}

// The negated test sends zero, negative and NaN delays down the immediate path. Otherwise seconds
// are rounded to milliseconds, 0.25 becoming 250, and the text is copied into the task so it
// outlives the caller.
void announce(const QString& text, double delaySeconds) {
    if (!(delaySeconds > 0)) {
        Announcer::shared().announce(text, Announcer::Priority::High);
        return;
    }
    Scheduler::shared().schedule(qint64(std::lround(delaySeconds * 1000)), &Announcer::shared(),
                                 [text] { Announcer::shared().announce(text, Announcer::Priority::High); });
}

// The activity test comes first, so no interface is built for a view while no assistive technology
// is in use. The cast yields null if the view got another kind of interface, and then nothing is
// told.
void tellNameIfChanged(QAbstractItemView* view, int row) {
    if (!QAccessible::isActive() || !view->property(cardListProperty).toBool())
        return;
    if (auto* list = dynamic_cast<CardListAccessible*>(QAccessible::queryAccessibleInterface(view)))
        list->tellNameIfChanged(row);
}

// The static makes the factory install once, however many views are enabled. Call this before
// anything asks for the view's interface: Qt caches the first one it makes, and a later mark would
// not replace it.
void enable(QAbstractItemView* view) {
    static const bool installed = [] {
        QAccessible::installFactory(cardListFactory);
        return true;
    }();
    Q_UNUSED(installed);
    view->setProperty(cardListProperty, true);
}

void enable(QAbstractItemView* view, ActionSource actions) {
    enable(view);
    // The cleanup is connected on the first registration only, so replacing the actions later does
    // not pile up handlers. The lambda uses the view pointer merely as a key.
    if (!actionSources().contains(view))
        QObject::connect(view, &QObject::destroyed, [view] { actionSources().remove(view); });
    actionSources().insert(view, std::move(actions));
}

void setMenuOpener(QAbstractItemView* view, MenuOpener open) {
    // Same scheme as for the action sources: a second call replaces the opener without connecting
    // the cleanup again. Cards look the opener up on each request, so existing cards offer the
    // menu from then on.
    if (!menuOpeners().contains(view))
        QObject::connect(view, &QObject::destroyed, [view] { menuOpeners().remove(view); });
    menuOpeners().insert(view, std::move(open));
}

}  // namespace CardAccessibility
