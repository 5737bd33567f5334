#pragma once

#include <sqlite3.h>

class PersistenceManager;

// What every repository of the board database has: the manager it was made
// with and that manager's connection.
class Repository {
public:
    explicit Repository(PersistenceManager* manager) : m_manager(manager) {}
    virtual ~Repository() = default;

    PersistenceManager* manager() const { return m_manager; }
    sqlite3* db() const;

private:
    PersistenceManager* m_manager;
};
