#pragma once

#include "ui/common/AccessibleActionContainer.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class BoardState;
class QLabel;
class QListWidget;
class QStackedWidget;

// The settings window's content: a sidebar over the six panes and a detail
// area showing the chosen one. The pane comes from the sidebar or from the
// one-shot preference "pendingSettingsTab" (read each time the view comes on
// screen).
//
// The board-bound panes (Columns, Swimlanes, WIP Gauge) work on the board
// given at construction, with editing enabled. Without one they get a board
// of the view's own, made only when first asked for and with editing
// disabled; that board never held the user's tasks, so it changes no stored
// place, block or priority.
class SettingsView : public AccessibleActionContainer {
    Q_OBJECT
public:
    struct Pane {
        QString id;
        QString name;
        QString icon;
        QString accessibilityLabel;
    };
    static const QList<Pane>& settingsPanes();
    explicit SettingsView(BoardState* externalBoard = nullptr, QWidget* parent = nullptr);
    ~SettingsView() override;

    std::optional<QString> selectedPane() const { return m_selected; }
    // Empty or an id that names no pane shows "Select a category".
    void setSelectedPane(const std::optional<QString>& id);
    void moveToNextTab();
    void moveToPreviousTab();

    // The board of the Columns, Swimlanes and WIP Gauge panes, and whether
    // they may edit it.
    BoardState* boardForPanes();
    bool editingEnabled() const;
    // Whether the view made a board of its own (only when asked without one).
    bool hasLocalBoard() const { return m_localBoard != nullptr; }

    QListWidget* sidebar() const { return m_sidebar; }
    QWidget* sidebarContainer() const { return m_sidebarContainer; }
    // The pane widget on display, or the "Select a category" placeholder.
    QWidget* currentPaneWidget() const { return m_current; }

signals:
    void selectedPaneChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyPendingPane();
    void showSelectedPane();
    void updateSidebarRows();
    QWidget* makePane(const Pane& pane);
    static int indexOf(const std::optional<QString>& id);

    std::optional<QString> m_selected = QStringLiteral("general");
    QPointer<BoardState> m_externalBoard;
    std::unique_ptr<BoardState> m_localBoard;
    AccessibleActionContainer* m_sidebarContainer;
    QListWidget* m_sidebar;
    QWidget* m_detail;
    QLabel* m_title;
    QLabel* m_subtitle;
    QStackedWidget* m_stack;
    QPointer<QWidget> m_current;
    bool m_syncingSidebar = false;
};
