#pragma once

#include <QSet>
#include <QString>

// One header of a grouped export: a column or a swim lane by name, and the
// ids of the tasks it holds.
struct TaskExportGroup {
    QString name;
    QSet<QString> taskIds;
};
