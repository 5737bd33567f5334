/*
 * Packs a dragged task's id and optional origin into MIME data and unpacks them at the drop. Bytes
 * go through decode(), which checks the JSON syntax and hands the object to fromJson() for the
 * field checks. Drops are read by readFrom(), which also accepts a bare id and then leaves the
 * origin empty. The answer to the drag source is chosen separately, by dropActionFor().
 */
#include "core/model/TaskTransferable.h"

#include "core/model/JsonReader.h"
#include "core/model/UuidText.h"

#include <QDropEvent>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMimeData>
#include <QStringDecoder>

TaskTransferable::TaskTransferable(QString id, std::optional<QUuid> sourceColumnId,
                                   std::optional<QUuid> sourceSwimLaneId)
    : m_id(std::move(id)), m_sourceColumnId(sourceColumnId), m_sourceSwimLaneId(sourceSwimLaneId) {}

QString TaskTransferable::mimeType() { return QStringLiteral("net.maelbrook.apps.Brevant.taskTransferable"); }

QJsonObject TaskTransferable::toJson() const {
    QJsonObject json{{QStringLiteral("id"), m_id}};
    // The column and lane are written independently, so a payload may carry one without the other.
    if (m_sourceColumnId) json.insert(QStringLiteral("sourceColumnId"), uuidText(*m_sourceColumnId));
    if (m_sourceSwimLaneId) json.insert(QStringLiteral("sourceSwimLaneId"), uuidText(*m_sourceSwimLaneId));
    return json;
}

std::optional<TaskTransferable> TaskTransferable::fromJson(const QJsonValue& json, QString* error) {
    if (!json.isObject()) {
        if (error) *error = QStringLiteral("the payload is not a JSON object");
        return std::nullopt;
    }
    JsonReader reader(json.toObject());
    const QString id = reader.requiredString(QStringLiteral("id"));
    const auto column = reader.optionalUuid(QStringLiteral("sourceColumnId"));
    const auto lane = reader.optionalUuid(QStringLiteral("sourceSwimLaneId"));
    if (!reader.ok()) {
        if (error) *error = reader.error();
        return std::nullopt;
    }
    return TaskTransferable(id, column, lane);
}

QByteArray TaskTransferable::encoded() const { return QJsonDocument(toJson()).toJson(QJsonDocument::Compact); }

std::optional<TaskTransferable> TaskTransferable::decode(const QByteArray& json, QString* error) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // Tested before the object check because a failed parse also yields a document that is no
    // object, and the parser's message would be lost.
    if (parseError.error != QJsonParseError::NoError) {
        if (error) *error = parseError.errorString();
        return std::nullopt;
    }
    // Valid JSON such as [1] ends here. Its object() would be empty, so fromJson() would otherwise
    // complain about the fields instead of the payload's shape.
    if (!document.isObject()) {
        if (error) *error = QStringLiteral("the payload is not a JSON object");
        return std::nullopt;
    }
    return fromJson(document.object(), error);
}

QByteArray TaskTransferable::idData() const { return m_id.toUtf8(); }

TaskTransferable TaskTransferable::fromIdData(const QByteArray& bytes) {
    // The default decoder replaces every malformed sequence with U+FFFD.
    QStringDecoder decoder(QStringDecoder::Utf8);
    return TaskTransferable(decoder.decode(bytes));
}

void TaskTransferable::writeTo(QMimeData& mime) const {
    mime.setData(mimeType(), encoded());
    mime.setText(m_id);
}

std::optional<TaskTransferable> TaskTransferable::readFrom(const QMimeData& mime) {
    // The private type goes first: writeTo() fills both forms, and the plain text lacks the source
    // column and lane.
    if (mime.hasFormat(mimeType())) {
        const QByteArray data = mime.data(mimeType());
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
        // Once the bytes are a JSON object, fromJson() has the last word: an object without "id"
        // gives none, not a bare id. Bytes such as task-7 fail to parse and become the id
        // themselves.
        if (parseError.error == QJsonParseError::NoError && document.isObject()) return fromJson(document.object());
        // The same type may carry the bare id instead of JSON.
        return fromIdData(data);
    }
    if (mime.hasText()) return TaskTransferable(mime.text());
    return std::nullopt;
}

Qt::DropAction TaskTransferable::dropActionFor(const QDropEvent& event) {
    // Only a drag of this program has a source here.
    if (event.source() && event.mimeData() && event.mimeData()->hasFormat(mimeType())) return Qt::MoveAction;
    // The offered actions are a set of flags, so this tests for copy among them: copy and move
    // together give a copy, move alone is refused.
    return event.possibleActions() & Qt::CopyAction ? Qt::CopyAction : Qt::IgnoreAction;
}
