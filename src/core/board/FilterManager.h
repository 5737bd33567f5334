#pragma once

#include <QObject>

// The board's tag, flag, priority and source filters. Starts with no filter
// active and the tag sidebar hidden; the filter operations join this class as
// the board's task operations are built.
class FilterManager : public QObject {
    Q_OBJECT
public:
    explicit FilterManager(QObject* parent = nullptr) : QObject(parent) {}

    bool isTagSidebarVisible() const { return m_isTagSidebarVisible; }

protected:
    bool m_isTagSidebarVisible = false;
};
