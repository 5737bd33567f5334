#pragma once

#include "core/services/Loggable.h"

#include <QObject>
#include <QSet>
#include <QString>

// The board's one selection: the ids of the selected cards. A set, so no
// order and no duplicates; nothing checks that an id is on the board.
//
// willChange() goes out before every operation that may change the set (as
// each operation below says); selectedTaskIdsChanged() after each write.
// Main thread only.
class SelectionManager : public QObject, public Loggable<SelectionManager> {
    Q_OBJECT
    Q_PROPERTY(QSet<QString> selectedTaskIds READ selectedTaskIds NOTIFY selectedTaskIdsChanged)

public:
    explicit SelectionManager(QObject* parent = nullptr);

    const QSet<QString>& selectedTaskIds() const { return m_selectedTaskIds; }
    // Extend: adds the id; otherwise the id becomes the whole selection.
    void selectTask(const QString& taskId, bool extendSelection);
    // Signals a change even when the id is not selected.
    void deselectTask(const QString& taskId);
    void deselectAllTasks();
    void toggleTaskSelection(const QString& taskId);
    bool isTaskSelected(const QString& taskId) const { return m_selectedTaskIds.contains(taskId); }
    int selectedTaskCount() const { return int(m_selectedTaskIds.size()); }
    // Empties the selection without a log line; a reload always starts with
    // nothing selected.
    void clearSelectionOnReload();
    // Signals only when the id was selected.
    void removeFromSelection(const QString& taskId);

signals:
    void willChange();
    void selectedTaskIdsChanged();

private:
    void writeSelection(QSet<QString> ids);

    QSet<QString> m_selectedTaskIds;
};
