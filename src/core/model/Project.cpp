/*
 * Holds a project's fields and announces each write, even one that stores the same value again.
 */
#include "core/model/Project.h"

#include "core/model/MainThreadAffinity.h"

Project::Project(QString id, QString name, std::optional<QString> folderID)
    : m_id(std::move(id)), m_name(std::move(name)), m_folderID(std::move(folderID)) {
    moveToApplicationThread(this);
}

void Project::setId(const QString& id) {
    m_id = id;
    // Emitted after the store, so a directly connected slot reads the new id.
    emit idChanged();
}

void Project::setName(const QString& name) {
    m_name = name;
    emit nameChanged();
}

void Project::setFolderID(const std::optional<QString>& folderID) {
    m_folderID = folderID;
    emit folderIDChanged();
}
