#pragma once

#include "core/model/StoredWorkItem.h"
#include "core/services/Loggable.h"

#include <QStringList>

// A generic task: the test source's tasks, the plain-text source's copy of a
// task it has just created, or a stand-in for a dropped task the board does
// not know. Never repeats.
class BaseWorkItem : public StoredWorkItem, public Loggable<BaseWorkItem> {
    Q_OBJECT
public:
    BaseWorkItem(const QString& id, const QString& name, const OptionalText& note, const OptionalDate& dueDate,
                 const OptionalDate& completionDate, const QDateTime& creationDate,
                 const OptionalDate& modificationDate, bool isFlagged, const ProjectPtr& project, const TagPtr& tag,
                 bool isComplete, bool isBlocked, const OptionalText& blockReason, const OptionalDate& deferDate,
                 std::optional<EisenhowerPriority> eisenhowerPriority, const QStringList& hashtags,
                 const OptionalText& originalText);

    // The task's tag words, without "#", in order.
    QStringList hashtags() const { return m_hashtags; }
    void setHashtags(const QStringList& hashtags);
    // The line of text the task was made from.
    OptionalText originalText() const { return m_originalText; }
    void setOriginalText(const OptionalText& text);

    // "plaintext" for ids beginning "plaintext-", else "generic".
    QString sourceIdentifier() const;
    // For a plain-text copy: stamps the modification date. Stores nothing;
    // the plain-text source writes its own tasks.
    void saveChanges();

    QString debugDescription() const override;

signals:
    void hashtagsChanged();
    void originalTextChanged();

private:
    QStringList m_hashtags;
    OptionalText m_originalText;
};
