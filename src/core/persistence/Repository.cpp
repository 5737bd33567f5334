/*
 * Fetches the connection from the manager on each call; null without a manager.
 */
#include "core/persistence/Repository.h"

#include "core/persistence/PersistenceManager.h"

sqlite3* Repository::db() const { return m_manager ? m_manager->db() : nullptr; }
