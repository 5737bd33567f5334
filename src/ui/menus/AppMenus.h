#pragma once

#include "core/app/ViewMode.h"

#include <QObject>
#include <QPointer>
#include <QVariant>

#include <functional>

class BrevantApp;
class QAction;
class QMainWindow;
class QMenu;

// The menu bar of the main window. Every command posts one named
// notification (or runs one application operation); the Edit, Find, View and
// Organize menus follow the view mode, the source configuration and the two
// keyboard preferences, and are rebuilt when any of them changes. Keys come
// from the shortcut table, so no sequence is bound twice in the window.
class AppMenus : public QObject {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> showAbout;
        std::function<void()> showSettings;
        std::function<void()> quit;
    };

    AppMenus(QMainWindow& window, BrevantApp& app, Actions actions);

    QMenu* applicationMenu() const { return m_app; }
    QMenu* fileMenu() const { return m_file; }
    QMenu* editMenu() const { return m_edit; }
    QMenu* findMenu() const { return m_find; }
    QMenu* viewMenu() const { return m_view; }
    QMenu* organizeMenu() const { return m_organize; }
    QMenu* helpMenu() const { return m_help; }

    // The action of a title in one menu (first match), or none.
    static QAction* actionNamed(QMenu* menu, const QString& title);

    void rebuild();

private:
    QAction* addCommand(QMenu* menu, const QString& title, std::function<void()> run, bool enabled = true);
    QAction* addPost(QMenu* menu, const QString& title, const QString& notification, const QVariant& object = {},
                     bool enabled = true);
    void buildFixedMenus();
    void buildEditMenu(ViewMode mode);
    void buildFindMenu(ViewMode mode);
    void buildViewMenu(ViewMode mode);
    void buildOrganizeMenu(ViewMode mode);

    QMainWindow& m_window;
    BrevantApp& m_appObject;
    Actions m_actions;
    QMenu* m_app = nullptr;
    QMenu* m_file = nullptr;
    QMenu* m_edit = nullptr;
    QMenu* m_find = nullptr;
    QMenu* m_view = nullptr;
    QMenu* m_organize = nullptr;
    QMenu* m_help = nullptr;
};
