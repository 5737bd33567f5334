#pragma once

#include <QHashFunctions>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// The project a task belongs to, as its source names it. Shared by the tasks
// that point to it (std::shared_ptr, like the task models); each field change
// is signalled on its own. Equal to another project with the same id.
class Project : public QObject {
    Q_OBJECT
public:
    Project(QString id, QString name, std::optional<QString> folderID);

    const QString& id() const { return m_id; }
    void setId(const QString& id);
    const QString& name() const { return m_name; }
    void setName(const QString& name);
    // The source folder that holds the project; absent when the source has no folders.
    const std::optional<QString>& folderID() const { return m_folderID; }
    void setFolderID(const std::optional<QString>& folderID);

signals:
    void idChanged();
    void nameChanged();
    void folderIDChanged();

private:
    QString m_id;
    QString m_name;
    std::optional<QString> m_folderID;
};

using ProjectPtr = std::shared_ptr<Project>;

inline bool operator==(const Project& a, const Project& b) { return a.id() == b.id(); }
inline size_t qHash(const Project& project, size_t seed = 0) { return qHash(project.id(), seed); }
