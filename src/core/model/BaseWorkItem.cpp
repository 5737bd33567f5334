/*
 * Adds hashtags and an original text to the stored work item and handles the items whose id marks
 * them as plain text. The id prefix alone decides both the reported source and whether saveChanges
 * does anything. Both setters hand their member, signal and field tag to the shared writeField.
 */
#include "core/model/BaseWorkItem.h"

namespace {
const QString plainTextItemPrefix = QStringLiteral("plaintext-");
}

// An absent modification date becomes the current time, so pass the known date when rebuilding an
// existing item. Hashtags and original text are initialised directly, without going through
// writeField.
BaseWorkItem::BaseWorkItem(const QString& id, const QString& name, const OptionalText& note,
                           const OptionalDate& dueDate, const OptionalDate& completionDate,
                           const QDateTime& creationDate, const OptionalDate& modificationDate, bool isFlagged,
                           const ProjectPtr& project, const TagPtr& tag, bool isComplete, bool isBlocked,
                           const OptionalText& blockReason, const OptionalDate& deferDate,
                           std::optional<EisenhowerPriority> eisenhowerPriority, const QStringList& hashtags,
                           const OptionalText& originalText)
    : StoredWorkItem({id, name, note, dueDate, completionDate, creationDate,
                      modificationDate ? modificationDate : OptionalDate(currentTime()), isFlagged, project, tag,
                      isComplete, isBlocked, blockReason, deferDate, eisenhowerPriority}),
      m_hashtags(hashtags),
      m_originalText(originalText) {
    debug(QStringLiteral("Creating BaseWorkItem with id: ") + id + QStringLiteral(", name: ") + name);
}

void BaseWorkItem::setHashtags(const QStringList& hashtags) {
    writeField(m_hashtags, hashtags, &BaseWorkItem::hashtagsChanged, Field::hashtags);
}

void BaseWorkItem::setOriginalText(const OptionalText& text) {
    writeField(m_originalText, text, &BaseWorkItem::originalTextChanged, Field::originalText);
}

// The match is case-sensitive: "plaintext-7" gives "plaintext", "Plaintext-7" gives "generic".
QString BaseWorkItem::sourceIdentifier() const {
    return id().startsWith(plainTextItemPrefix) ? QStringLiteral("plaintext") : QStringLiteral("generic");
}

// Stamps the modification date and writes nothing to storage itself; for ids without the prefix it
// returns before touching the date.
void BaseWorkItem::saveChanges() {
    if (!id().startsWith(plainTextItemPrefix)) return;
    debug(QStringLiteral("Saving plain text task changes for ") + id());
    setModificationDate(currentTime());
    debug(QStringLiteral("BaseWorkItem saveChanges() called for task ") + id() + QStringLiteral(" - skipping persistence"));
}

QString BaseWorkItem::debugDescription() const { return debugText(QStringLiteral("BaseWorkItem"), {}, {}); }
