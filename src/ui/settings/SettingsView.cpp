/*
 * Shows one settings pane at a time beside a sidebar listing the available ones. Sidebar clicks,
 * the next and previous actions and the stored pending tab all end in setSelectedPane(), which
 * records the id, has showSelectedPane() replace the pane widget and then emits the change signal.
 * updateSidebarRows() carries the selection back to the list under a guard flag, so that this does
 * not count as another click. Panes that need a board get it from boardForPanes().
 */
#include "ui/settings/SettingsView.h"

#include "core/board/BoardState.h"
#include "core/services/NotificationNames.h"
#include "core/services/Preferences.h"
#include "core/services/ToastManager.h"
#include "platform/Announcer.h"
#include "platform/IconMap.h"
#include "platform/NotificationCenter.h"
#include "ui/editors/ColumnSettingsPaneView.h"
#include "ui/editors/SwimlanesSettingsPaneView.h"
#include "ui/settings/GeneralSettingsPane.h"
#include "ui/settings/LoggingSettingsPane.h"
#include "ui/settings/SettingsAccessibility.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/TaskManagerSettingsPane.h"
#include "ui/settings/WIPGaugePreferencesPane.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QStackedWidget>
#include <QVBoxLayout>

// The order here is the sidebar order, and a pane's position doubles as its row number in
// updateSidebarRows(). The ids are also what the pending-tab preference and makePane() compare
// against, so a new entry needs its own branch there.
const QList<SettingsView::Pane>& SettingsView::settingsPanes() {
    static const QList<Pane> panes{
        {QStringLiteral("general"), QStringLiteral("General"), QStringLiteral("gearshape"),
         QStringLiteral("General settings tab")},
        {QStringLiteral("columns"), QStringLiteral("Columns"), QStringLiteral("rectangle.split.3x1"),
         QStringLiteral("Column settings tab")},
        {QStringLiteral("swimlanes"), QStringLiteral("Swimlanes"), QStringLiteral("rectangle.split.1x2"),
         QStringLiteral("Swimlane settings tab")},
        {QStringLiteral("taskmanager"), QStringLiteral("Task Managers"), QStringLiteral("checklist"),
         QStringLiteral("Task Manager settings tab")},
        {QStringLiteral("wipgauge"), QStringLiteral("WIP Gauge"), QStringLiteral("gauge"),
         QStringLiteral("WIP Gauge settings tab")},
        {QStringLiteral("logging"), QStringLiteral("Logging"), QStringLiteral("list.bullet.rectangle.portrait"),
         QStringLiteral("Logging settings tab")},
    };
    return panes;
}

// Gives -1 both for no id and for an id that is not in the table; callers treat the two alike.
int SettingsView::indexOf(const std::optional<QString>& id) {
    if (!id) return -1;
    const QList<Pane>& panes = settingsPanes();
    for (int i = 0; i < panes.size(); ++i)
        if (panes[i].id == *id) return i;
    return -1;
}

// Members are initialised in the order the header declares them. The sidebar container and the
// detail widget must stay declared before the list, labels and stack that take them as parents.
SettingsView::SettingsView(BoardState* externalBoard, QWidget* parent)
    : AccessibleActionContainer(parent),
      m_externalBoard(externalBoard),
      m_sidebarContainer(new AccessibleActionContainer(this)),
      m_sidebar(new QListWidget(m_sidebarContainer)),
      m_detail(new QWidget(this)),
      m_title(SettingsStyle::label({}, SettingsStyle::titleFont(), false, m_detail)),
      m_subtitle(SettingsStyle::label({}, SettingsStyle::subheadlineFont(), true, m_detail)),
      m_stack(new QStackedWidget(m_detail)) {
    // Registered before showSelectedPane() builds the first pane below, so the factory is in place
    // when its widgets are first asked for an accessible interface.
    SettingsAccessibility::install();
    setObjectName(QStringLiteral("SettingsView"));
    setMinimumSize(800, 800);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Sidebar: the panes in table order.
    m_sidebarContainer->setObjectName(QStringLiteral("settingsSidebar"));
    m_sidebarContainer->setAccessibleName(QStringLiteral("Settings categories"));
    m_sidebarContainer->addAccessibleAction(QStringLiteral("Next Item"), [this] { moveToNextTab(); });
    m_sidebarContainer->addAccessibleAction(QStringLiteral("Previous Item"), [this] { moveToPreviousTab(); });
    auto* sideLayout = new QVBoxLayout(m_sidebarContainer);
    sideLayout->setContentsMargins(8, 12, 8, 12);
    m_sidebar->setFrameShape(QFrame::NoFrame);
    m_sidebar->setIconSize(QSize(20, 20));
    m_sidebar->setSpacing(2);
    m_sidebar->setSelectionMode(QAbstractItemView::SingleSelection);
    m_sidebar->setAccessibleName(QStringLiteral("Settings categories"));
    m_sidebar->viewport()->setBackgroundRole(QPalette::Window);
    m_sidebar->setBackgroundRole(QPalette::Window);
    for (const Pane& pane : settingsPanes()) {
        auto* item = new QListWidgetItem(pane.name, m_sidebar);
        // The id travels with the row, and the selection handler reads it back from here.
        item->setData(Qt::UserRole, pane.id);
        item->setData(Qt::AccessibleTextRole, pane.name + QStringLiteral(" category"));
        item->setSizeHint(QSize(0, 32));
    }
    sideLayout->addWidget(m_sidebar);
    m_sidebarContainer->setFixedWidth(210);
    m_sidebarContainer->setAutoFillBackground(true);
    layout->addWidget(m_sidebarContainer);
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::VLine);
    rule->setFrameShadow(QFrame::Plain);
    rule->setStyleSheet(QStringLiteral("color: %1").arg(SettingsStyle::separator(palette()).name()));
    layout->addWidget(rule);

    // Detail area: the pane's title and subtitle above the pane.
    m_detail->setObjectName(QStringLiteral("settingsDetail"));
    m_detail->setMinimumSize(400, 300);
    auto* detailLayout = new QVBoxLayout(m_detail);
    detailLayout->setContentsMargins(16, 16, 16, 0);
    detailLayout->setSpacing(2);
    m_title->setWordWrap(false);
    // In line with the panes' own 24 px page margin.
    m_title->setContentsMargins(24, 0, 0, 0);
    m_subtitle->setContentsMargins(24, 0, 0, 0);
    detailLayout->addWidget(m_title);
    detailLayout->addWidget(m_subtitle);
    detailLayout->addSpacing(8);
    detailLayout->addWidget(m_stack, 1);
    layout->addWidget(m_detail, 1);

    addAccessibleAction(QStringLiteral("Next Category"), [this] { moveToNextTab(); });
    addAccessibleAction(QStringLiteral("Previous Category"), [this] { moveToPreviousTab(); });

    // Connected after the rows are filled in. A cleared selection becomes "no pane", which brings
    // up the placeholder.
    connect(m_sidebar, &QListWidget::itemSelectionChanged, this, [this] {
        // updateSidebarRows() is changing the selection itself; acting on that would feed a
        // half-updated list back into setSelectedPane().
        if (m_syncingSidebar) return;
        const QList<QListWidgetItem*> chosen = m_sidebar->selectedItems();
        setSelectedPane(chosen.isEmpty() ? std::nullopt
                                         : std::optional<QString>(chosen.first()->data(Qt::UserRole).toString()));
    });
    // The onboarding reset's message has no other listener: show it as a toast.
    NotificationCenter::defaultCenter().addObserver(
        NotificationNames::showToastNotification, this, [](const Notification& notification) {
            if (notification.object.typeId() == QMetaType::QString && !notification.object.toString().isEmpty())
                ToastManager::shared().show(notification.object.toString(), ToastManager::ToastStyle::info);
        });
    // The initial "general" pane is built directly, so construction emits no selectedPaneChanged.
    showSelectedPane();
}

SettingsView::~SettingsView() = default;

void SettingsView::showEvent(QShowEvent* event) {
    AccessibleActionContainer::showEvent(event);
    // Runs on each show event, so a tab requested while the window was hidden is picked up when it
    // comes back.
    applyPendingPane();
}

void SettingsView::changeEvent(QEvent* event) {
    AccessibleActionContainer::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange) {
        // The sidebar symbols are pixmaps already drawn in palette colours, so they have to be
        // made again along with the labels' colours.
        SettingsStyle::refreshColours(this);
        updateSidebarRows();
    }
}

void SettingsView::applyPendingPane() {
    const std::optional<QString> pending = Preferences::pendingSettingsTab.stored();
    // A value that names no pane stays stored.
    if (!pending || indexOf(*pending) < 0) return;
    setSelectedPane(*pending);
    // Removing the value makes the request one-shot; otherwise the next show would jump back to
    // this pane.
    Preferences::pendingSettingsTab.remove();
}

void SettingsView::setSelectedPane(const std::optional<QString>& id) {
    // An empty string and no value mean the same thing, so both are stored as nullopt and compare
    // equal below.
    const std::optional<QString> next = (id && id->isEmpty()) ? std::nullopt : id;
    // Choosing the pane already on display does not rebuild it, which would discard what the user
    // has open there, and emits no signal. Only the rows are brought back in step with m_selected.
    if (next == m_selected && m_current) {
        updateSidebarRows();
        return;
    }
    m_selected = next;
    showSelectedPane();
    emit selectedPaneChanged();
}

void SettingsView::moveToNextTab() {
    const int index = indexOf(m_selected);
    if (index < 0) return;
    // Wraps from the last pane to the first: with six panes, index 5 gives 6 % 6 = 0. The
    // reference points into the static table, so it stays valid while setSelectedPane() replaces
    // the widgets.
    const Pane& pane = settingsPanes()[(index + 1) % settingsPanes().size()];
    setSelectedPane(pane.id);
    Announcer::shared().announce(QStringLiteral("Now viewing ") + pane.name + QStringLiteral(" settings"));
}

void SettingsView::moveToPreviousTab() {
    const int index = indexOf(m_selected);
    if (index < 0) return;
    const int count = int(settingsPanes().size());
    // Adding count keeps the left operand from going negative, since -1 % 6 is -1 in C++: from
    // index 0 this gives (0 - 1 + 6) % 6 = 5, the last pane.
    const Pane& pane = settingsPanes()[(index - 1 + count) % count];
    setSelectedPane(pane.id);
    Announcer::shared().announce(QStringLiteral("Now viewing ") + pane.name + QStringLiteral(" settings"));
}

BoardState* SettingsView::boardForPanes() {
    // The pointer is a QPointer, so it turns null if the outside board is destroyed. From then on
    // panes get the view's own board and editingEnabled() reports false.
    if (m_externalBoard) return m_externalBoard;
    if (!m_localBoard) m_localBoard = std::make_unique<BoardState>();
    return m_localBoard.get();
}

bool SettingsView::editingEnabled() const { return !m_externalBoard.isNull(); }

void SettingsView::updateSidebarRows() {
    const int index = indexOf(m_selected);
    // Both setSelected() and setCurrentRow() can make the list emit itemSelectionChanged; the flag
    // stays up until the rows agree with m_selected.
    m_syncingSidebar = true;
    const QColor accent = palette().color(QPalette::Highlight);
    const QColor primary = palette().color(QPalette::HighlightedText);
    for (int i = 0; i < m_sidebar->count(); ++i) {
        QListWidgetItem* item = m_sidebar->item(i);
        // Row i is table entry i because the constructor added the rows in that order; sorting or
        // filtering the list would break this.
        const Pane& pane = settingsPanes()[i];
        const bool selected = i == index;
        item->setSelected(selected);
        // Accent-coloured symbols, drawn in the selection's text colour on the selected row.
        QIcon icon;
        icon.addPixmap(IconMap::shared().pixmap(pane.icon, QSize(20, 20), accent, devicePixelRatioF()), QIcon::Normal);
        icon.addPixmap(IconMap::shared().pixmap(pane.icon, QSize(20, 20), primary, devicePixelRatioF()), QIcon::Selected);
        item->setIcon(icon);
        item->setData(Qt::AccessibleDescriptionRole, selected ? QStringLiteral("selected") : QString());
    }
    // NoUpdate moves the keyboard position to the chosen row without touching the selection just
    // set. With no valid pane the current row stays where it was.
    if (index >= 0) m_sidebar->setCurrentRow(index, QItemSelectionModel::NoUpdate);
    m_syncingSidebar = false;
}

// Replaces the widget in the stack with a new one for m_selected. It neither checks whether the
// pane is already on display nor emits a signal; setSelectedPane() does both.
void SettingsView::showSelectedPane() {
    updateSidebarRows();
    if (m_current) {
        m_stack->removeWidget(m_current);
        // Deferred deletion lets any handler of the old pane that is still running return before
        // the widget goes away.
        m_current->deleteLater();
    }
    const int index = indexOf(m_selected);
    QWidget* widget = nullptr;
    if (index < 0) {
        QLabel* placeholder = SettingsStyle::label(QStringLiteral("Select a category"), SettingsStyle::titleFont(), true);
        placeholder->setObjectName(QStringLiteral("selectCategory"));
        placeholder->setAlignment(Qt::AlignCenter);
        widget = placeholder;
        m_title->clear();
        m_subtitle->clear();
        m_title->hide();
        m_subtitle->hide();
    } else {
        const Pane& pane = settingsPanes()[index];
        widget = makePane(pane);
        widget->setAccessibleName(pane.accessibilityLabel);
        // Set by SettingsStyle::startPane(). The pane's own title wins over the sidebar name, so
        // the row "Task Managers" opens under the heading "Task Manager"; a pane without a title
        // falls back to the row's name.
        const QString title = widget->property("paneTitle").toString();
        const QString subtitle = widget->property("paneSubtitle").toString();
        m_title->setText(title.isEmpty() ? pane.name : title);
        m_subtitle->setText(subtitle);
        m_title->show();
        m_subtitle->setVisible(!subtitle.isEmpty());
    }
    m_stack->addWidget(widget);
    // The stack can only switch to a widget it already holds, so the widget is added first.
    m_stack->setCurrentWidget(widget);
    m_current = widget;
}

QWidget* SettingsView::makePane(const Pane& pane) {
    // Each showing makes a fresh pane, so a pane's own copies start from the stored values.
    if (pane.id == QLatin1String("general")) return new GeneralSettingsPane;
    if (pane.id == QLatin1String("logging")) return new LoggingSettingsPane;
    // Board-bound panes ask for the board here, so a view that only ever shows General or Logging
    // never creates a local one.
    if (pane.id == QLatin1String("taskmanager")) return new TaskManagerSettingsPane(boardForPanes());
    if (pane.id == QLatin1String("wipgauge")) return new WIPGaugePreferencesPane(boardForPanes()->wipGaugeSettings());
    if (pane.id == QLatin1String("columns")) return new ColumnSettingsPaneView(*boardForPanes(), editingEnabled());
    // The last of the six panes.
    return new SwimlanesSettingsPaneView(*boardForPanes(), editingEnabled());
}
