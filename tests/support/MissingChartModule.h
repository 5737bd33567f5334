#pragma once

#include "ui/app/ChartModuleEntry.h"
#include "ui/common/ChartModule.h"

#include <QString>
#include <QTemporaryDir>

// A program whose chart module is not where it is looked for: while this
// lives, the charts are looked for at a file that does not exist; then the
// charts linked into the test program are used again.
class MissingChartModule {
public:
    MissingChartModule() { ChartModule::lookIn({m_path}); }
    ~MissingChartModule() { ChartModule::use(brevant_chart_factories()); }
    MissingChartModule(const MissingChartModule&) = delete;
    MissingChartModule& operator=(const MissingChartModule&) = delete;

    // Where the module was looked for.
    const QString& path() const { return m_path; }

private:
    QTemporaryDir m_folder;
    const QString m_path = m_folder.filePath(QStringLiteral("brevant-charts.so"));
};
