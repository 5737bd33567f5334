#pragma once

#include <QString>
#include <QStringList>

// The container of the task models' schema, opened once at start-up. The
// tasks themselves live in memory and in the board database: nothing is ever
// stored in this container, so opening it only records the schema.
class ModelContainer {
public:
    // "Item", "OmniFocusTask", "PlainTextWorkItem", "Tag", "Project"
    static QStringList schemaModels();
    static QString schemaVersion() { return QStringLiteral("1.0.0"); }

    // Answers whether the container could be opened; `errorText` says why not.
    bool open(QString* errorText = nullptr);
    bool isOpen() const { return m_open; }

private:
    bool m_open = false;
};
