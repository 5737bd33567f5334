#pragma once

#include <QObject>

class PersistenceManager;

// The board's Eisenhower priority assignments over the board database. The
// loading of the saved assignments and the priority operations join this
// class as the board's task operations are built.
class PriorityManager : public QObject {
    Q_OBJECT
public:
    explicit PriorityManager(PersistenceManager& persistenceManager, QObject* parent = nullptr)
        : QObject(parent), m_persistenceManager(persistenceManager) {}

protected:
    PersistenceManager& m_persistenceManager;
};
