#pragma once

#include "core/services/AppError.h"

#include <QString>

// The one error type of the OmniFocus bridge. Callers that inform the user
// choose their own words by case; `textualForm()` is what log lines show.
class AppleScriptError : public AppError {
public:
    // Cases in their fixed order; the first six carry a text.
    enum class Case {
        scriptCompilationFailed,
        executionFailed,
        taskNotFound,
        jxaExecutionFailed,
        jsonParsingFailed,
        scriptNotFound,
        omniFocusNotRunning,
        permissionDenied,
        omniFocusProRequired,
        unknownError,
    };

    AppleScriptError() : AppleScriptError(Case::unknownError) {}
    explicit AppleScriptError(Case kind, QString text = {});

    static AppleScriptError scriptCompilationFailed(const QString& text) { return AppleScriptError(Case::scriptCompilationFailed, text); }
    static AppleScriptError executionFailed(const QString& text) { return AppleScriptError(Case::executionFailed, text); }
    static AppleScriptError taskNotFound(const QString& taskID) { return AppleScriptError(Case::taskNotFound, taskID); }
    static AppleScriptError jxaExecutionFailed(const QString& text) { return AppleScriptError(Case::jxaExecutionFailed, text); }
    static AppleScriptError jsonParsingFailed(const QString& text) { return AppleScriptError(Case::jsonParsingFailed, text); }
    static AppleScriptError scriptNotFound(const QString& fileName) { return AppleScriptError(Case::scriptNotFound, fileName); }
    static AppleScriptError omniFocusNotRunning() { return AppleScriptError(Case::omniFocusNotRunning); }
    static AppleScriptError permissionDenied() { return AppleScriptError(Case::permissionDenied); }
    static AppleScriptError omniFocusProRequired() { return AppleScriptError(Case::omniFocusProRequired); }
    static AppleScriptError unknownError() { return AppleScriptError(Case::unknownError); }

    Case kind() const { return m_case; }
    // The carried text (a task id for taskNotFound); empty for cases without one.
    const QString& text() const { return m_text; }
    static bool carriesText(Case kind) { return int(kind) <= int(Case::scriptNotFound); }
    static QString caseName(Case kind);

    // `caseName` alone, or `caseName("escaped text")` for a case with text.
    QString textualForm() const;

    // Same case; for taskNotFound the task ids must match too.
    friend bool operator==(const AppleScriptError& a, const AppleScriptError& b) {
        if (a.m_case != b.m_case) return false;
        return a.m_case != Case::taskNotFound || a.m_text == b.m_text;
    }

    QString typeName() const override { return QStringLiteral("AppleScriptError"); }
    void raise() const override { throw *this; }
    AppleScriptError* clone() const override { return new AppleScriptError(*this); }

private:
    Case m_case;
    QString m_text;
};
