#include "core/app/ModelContainer.h"

QStringList ModelContainer::schemaModels() {
    return {QStringLiteral("Item"), QStringLiteral("OmniFocusTask"), QStringLiteral("PlainTextWorkItem"),
            QStringLiteral("Tag"), QStringLiteral("Project")};
}

bool ModelContainer::open(QString* /*errorText*/) {
    // Nothing is kept on disk, so there is nothing that can fail to open.
    m_open = true;
    return true;
}
