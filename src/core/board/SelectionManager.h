#pragma once

#include <QObject>
#include <QSet>
#include <QString>

// The board's selected cards. Starts with nothing selected; the selection
// operations join this class as the board's task operations are built.
class SelectionManager : public QObject {
    Q_OBJECT
public:
    explicit SelectionManager(QObject* parent = nullptr) : QObject(parent) {}

    const QSet<QString>& selectedTaskIds() const { return m_selectedTaskIds; }
    // Empties the selection; a reload always starts with nothing selected.
    void clearSelectionOnReload() {
        m_selectedTaskIds.clear();
        emit selectedTaskIdsChanged();
    }

signals:
    void selectedTaskIdsChanged();

protected:
    QSet<QString> m_selectedTaskIds;
};
