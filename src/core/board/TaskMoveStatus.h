#pragma once

#include <QMetaType>
#include <QString>

#include <exception>

// State of the write-back of one moved task to its source. Two values are
// equal when their cases are, whatever errors they carry.
class TaskMoveStatus {
public:
    enum class Case { idle, doing, success, failure };

    TaskMoveStatus() = default;
    static TaskMoveStatus idle() { return TaskMoveStatus(Case::idle); }
    static TaskMoveStatus doing() { return TaskMoveStatus(Case::doing); }
    static TaskMoveStatus success() { return TaskMoveStatus(Case::success); }
    static TaskMoveStatus failure(std::exception_ptr error, const QString& description) {
        TaskMoveStatus s(Case::failure);
        s.m_error = std::move(error);
        s.m_description = description;
        return s;
    }

    Case kind() const { return m_case; }
    std::exception_ptr error() const { return m_error; }
    QString errorDescription() const { return m_description; }

    friend bool operator==(const TaskMoveStatus& a, const TaskMoveStatus& b) { return a.m_case == b.m_case; }

private:
    explicit TaskMoveStatus(Case c) : m_case(c) {}

    Case m_case = Case::idle;
    std::exception_ptr m_error;
    QString m_description;
};

Q_DECLARE_METATYPE(TaskMoveStatus)
