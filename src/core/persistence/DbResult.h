#pragma once

#include <utility>

// The answer of a database read: the value read, or a failure. A failed read
// is not the same as an empty answer, so callers can keep what they have when
// the database could not be read. Converts to its value for callers that only
// need the answer (an empty value on failure).
template <typename T>
class DbResult {
public:
    DbResult() = default;
    DbResult(T value) : m_value(std::move(value)), m_ok(true) {}  // NOLINT(google-explicit-constructor)

    static DbResult failure() { return DbResult(); }

    bool ok() const { return m_ok; }
    bool failed() const { return !m_ok; }

    const T& value() const& { return m_value; }
    T& value() & { return m_value; }
    // By value, so `for (x : read().value())` does not outlive the temporary.
    T value() && { return std::move(m_value); }

    operator const T&() const& { return m_value; }  // NOLINT(google-explicit-constructor)
    operator T() && { return std::move(m_value); }  // NOLINT(google-explicit-constructor)

    const T* operator->() const { return &m_value; }

private:
    T m_value{};
    bool m_ok = false;
};
