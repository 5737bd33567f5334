#pragma once

#include <QHashFunctions>
#include <QObject>
#include <QString>

#include <memory>

// The one tag a task may carry. Shared by the tasks that point to it
// (std::shared_ptr); each field change is signalled on its own. Equal to
// another tag with the same id.
class Tag : public QObject {
    Q_OBJECT
public:
    Tag(QString id, QString name);

    const QString& id() const { return m_id; }
    void setId(const QString& id);
    const QString& name() const { return m_name; }
    void setName(const QString& name);

signals:
    void idChanged();
    void nameChanged();

private:
    QString m_id;
    QString m_name;
};

using TagPtr = std::shared_ptr<Tag>;

inline bool operator==(const Tag& a, const Tag& b) { return a.id() == b.id(); }
inline size_t qHash(const Tag& tag, size_t seed = 0) { return qHash(tag.id(), seed); }
