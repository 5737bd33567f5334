#pragma once

#include <QMetaType>
#include <QString>

#include <exception>

// Progress of the board's load. Two values are equal when their cases are,
// whatever errors they carry.
class BoardLoadingState {
public:
    enum class Case { notLoaded, loading, loaded, error };

    BoardLoadingState() = default;
    static BoardLoadingState notLoaded() { return BoardLoadingState(Case::notLoaded); }
    static BoardLoadingState loading() { return BoardLoadingState(Case::loading); }
    static BoardLoadingState loaded() { return BoardLoadingState(Case::loaded); }
    static BoardLoadingState failed(std::exception_ptr error, const QString& description) {
        BoardLoadingState s(Case::error);
        s.m_error = std::move(error);
        s.m_description = description;
        return s;
    }

    Case kind() const { return m_case; }
    bool isError() const { return m_case == Case::error; }
    std::exception_ptr error() const { return m_error; }
    // The error's description; empty unless this is the error case.
    QString errorDescription() const { return m_description; }

    friend bool operator==(const BoardLoadingState& a, const BoardLoadingState& b) { return a.m_case == b.m_case; }

private:
    explicit BoardLoadingState(Case c) : m_case(c) {}

    Case m_case = Case::notLoaded;
    std::exception_ptr m_error;
    QString m_description;
};

Q_DECLARE_METATYPE(BoardLoadingState)
