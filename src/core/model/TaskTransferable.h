#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>
#include <Qt>

#include <optional>

class QDropEvent;
class QMimeData;

// What a dragged card carries: the task id and, when the drag starts in a
// board cell, the column and lane it came from. Set once, never changed.
class TaskTransferable {
public:
    explicit TaskTransferable(QString id, std::optional<QUuid> sourceColumnId = std::nullopt,
                              std::optional<QUuid> sourceSwimLaneId = std::nullopt);

    // The drag format: the JSON form travels under this MIME type, the bare id
    // as text/plain beside it.
    static QString mimeType();  // "net.maelbrook.apps.Brevant.taskTransferable"

    const QString& id() const { return m_id; }
    const std::optional<QUuid>& sourceColumnId() const { return m_sourceColumnId; }
    const std::optional<QUuid>& sourceSwimLaneId() const { return m_sourceSwimLaneId; }

    friend bool operator==(const TaskTransferable&, const TaskTransferable&) = default;

    // {"id": …, "sourceColumnId": "UPPER-CASE-UUID", …}; absent ids are left out.
    QJsonObject toJson() const;
    // "id" must be a string; a source id present but not a UUID text fails.
    static std::optional<TaskTransferable> fromJson(const QJsonValue& json, QString* error = nullptr);

    // The compact JSON text of toJson().
    QByteArray encoded() const;
    static std::optional<TaskTransferable> decode(const QByteArray& json, QString* error = nullptr);

    // The bare id as UTF-8, no terminator.
    QByteArray idData() const;
    // A payload made from bare id bytes; invalid UTF-8 is repaired with
    // U+FFFD, never rejected.
    static TaskTransferable fromIdData(const QByteArray& bytes);

    // Fills a drag's data: JSON under mimeType(), the bare id as text/plain.
    void writeTo(QMimeData& mime) const;
    // Reads either form: JSON (or bare id bytes) under mimeType(), else
    // plain text as a bare id. None when the data has neither.
    static std::optional<TaskTransferable> readFrom(const QMimeData& mime);

    // The action a target that takes the drag answers it with: a move for a
    // card dragged within this program, a copy for anything else, so another
    // program keeps what was dragged (a move makes it delete it); refused
    // (IgnoreAction) when such a drag offers no copy.
    static Qt::DropAction dropActionFor(const QDropEvent& event);

private:
    QString m_id;
    std::optional<QUuid> m_sourceColumnId;
    std::optional<QUuid> m_sourceSwimLaneId;
};
