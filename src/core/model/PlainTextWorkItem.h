#pragma once

#include "core/model/StoredWorkItem.h"
#include "core/services/Loggable.h"

#include <QStringList>

// A task the application keeps itself, stored in the board database. Its id
// is "plaintext-" and an upper-case UUID when the application makes it; the
// model stores whatever id it is given. Never repeats; has no link.
class PlainTextWorkItem : public StoredWorkItem, public Loggable<PlainTextWorkItem> {
    Q_OBJECT
public:
    PlainTextWorkItem(const QString& id, const QString& name, const OptionalText& note, const OptionalDate& dueDate,
                      const OptionalDate& completionDate, const QDateTime& creationDate,
                      const OptionalDate& modificationDate, bool isFlagged, const ProjectPtr& project,
                      const TagPtr& tag, bool isComplete, bool isBlocked, const OptionalText& blockReason,
                      const OptionalDate& deferDate, std::optional<EisenhowerPriority> eisenhowerPriority,
                      const QStringList& hashtags, const OptionalText& originalText);

    // Tag words without "#", in the order the creator gave them; may repeat.
    QStringList hashtags() const { return m_hashtags; }
    void setHashtags(const QStringList& hashtags);
    // The line the task was made from, checkbox included.
    OptionalText originalText() const { return m_originalText; }
    void setOriginalText(const OptionalText& text);

    // The task as one markdown checklist line: "- [ ] name #tag", with the
    // stored hashtags the name does not already contain appended.
    QString formattedText() const;

    // Every "#word" of the text, in order, without "#"; repeats are kept. A
    // word is a run of Unicode letters, marks, digits and connector punctuation.
    static QStringList extractHashtags(const QString& text);

    QString debugDescription() const override;

signals:
    void hashtagsChanged();
    void originalTextChanged();

private:
    QStringList m_hashtags;
    OptionalText m_originalText;
};
