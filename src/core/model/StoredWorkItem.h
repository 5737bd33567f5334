#pragma once

#include "core/model/WorkItem.h"

// The stored fields the four task models share, with the generic rules for
// age, lead time and overdue state. Not a task model of its own: the four
// models are separate classes that all build on it.
class StoredWorkItem : public WorkItem {
    Q_OBJECT
public:
    QString id() const override { return m_id; }
    void setId(const QString& id) override;
    QString name() const override { return m_name; }
    void setName(const QString& name) override;
    QDateTime creationDate() const override { return m_creationDate; }
    void setCreationDate(const QDateTime& date) override;
    OptionalDate deferDate() const override { return m_deferDate; }
    void setDeferDate(const OptionalDate& date) override;
    OptionalDate dueDate() const override { return m_dueDate; }
    void setDueDate(const OptionalDate& date) override;
    OptionalDate completionDate() const override { return m_completionDate; }
    void setCompletionDate(const OptionalDate& date) override;
    OptionalDate modificationDate() const override { return m_modificationDate; }
    void setModificationDate(const OptionalDate& date) override;
    OptionalText note() const override { return m_note; }
    void setNote(const OptionalText& note) override;
    ProjectPtr project() const override { return m_project; }
    void setProject(const ProjectPtr& project) override;
    TagPtr tag() const override { return m_tag; }
    void setTag(const TagPtr& tag) override;
    bool isComplete() const override { return m_isComplete; }
    void setIsComplete(bool complete) override;
    bool isFlagged() const override { return m_isFlagged; }
    void setIsFlagged(bool flagged) override;
    bool isBlocked() const override { return m_isBlocked; }
    void setIsBlocked(bool blocked) override;
    OptionalText blockReason() const override { return m_blockReason; }
    void setBlockReason(const OptionalText& reason) override;
    std::optional<EisenhowerPriority> eisenhowerPriority() const override { return m_eisenhowerPriority; }
    void setEisenhowerPriority(std::optional<EisenhowerPriority> priority) override;

    bool isOverdue() const override;
    double age() const override;
    std::optional<double> leadTime() const override;
    std::optional<QUrl> appSpecificLink() const override { return std::nullopt; }
    bool isRepeating() const override { return m_isRepeating; }
    OptionalText repeatPattern() const override { return m_repeatPattern; }
    std::optional<RepeatFrequency> repeatFrequency() const override { return m_repeatFrequency; }
    std::optional<qint64> repeatInterval() const override { return m_repeatInterval; }

protected:
    // The values every model's initialiser receives. An absent modification
    // date becomes the time of construction unless the model keeps it absent.
    struct CommonFields {
        QString id;
        QString name;
        OptionalText note;
        OptionalDate dueDate;
        OptionalDate completionDate;
        QDateTime creationDate;
        OptionalDate modificationDate;
        bool isFlagged = false;
        ProjectPtr project;
        TagPtr tag;
        bool isComplete = false;
        bool isBlocked = false;
        OptionalText blockReason;
        OptionalDate deferDate;
        std::optional<EisenhowerPriority> eisenhowerPriority;
    };
    explicit StoredWorkItem(CommonFields fields);

    // Marks the task as repeating: four writes, each told to its own observers.
    void setRecurrenceInfo(std::optional<RepeatFrequency> frequency, std::optional<qint64> interval,
                           const OptionalText& pattern);

    // The moment age counts from; the generic rule is the creation date.
    double secondsSince(const QDateTime& start) const;

    // "<type>(id: …, name: "…"<afterName>, creationDate: …, dueDate: "…",
    // deferDate: "…", project: …, isBlocked: …, blockReason: …<beforeClose>)".
    QString debugText(const QString& typeName, const QString& afterName, const QString& beforeClose) const;
    // The standard description of a date: UTC, "yyyy-MM-dd HH:mm:ss +0000".
    static QString standardDateDescription(const QDateTime& date);
    // "nil", or the date in local time as "yyyy-MM-dd HH:mm:ss".
    static QString debugDateText(const OptionalDate& date);

private:
    QString m_id;
    QString m_name;
    QDateTime m_creationDate;
    OptionalDate m_deferDate;
    OptionalDate m_dueDate;
    OptionalDate m_completionDate;
    OptionalDate m_modificationDate;
    OptionalText m_note;
    ProjectPtr m_project;
    TagPtr m_tag;
    bool m_isFlagged = false;
    bool m_isComplete = false;
    bool m_isBlocked = false;
    OptionalText m_blockReason;
    std::optional<EisenhowerPriority> m_eisenhowerPriority;
    bool m_isRepeating = false;
    OptionalText m_repeatPattern;
    std::optional<RepeatFrequency> m_repeatFrequency;
    std::optional<qint64> m_repeatInterval;
};
