/*
 * Gives each AppleScriptError its wording: a message for the base class, chosen when the error is
 * built, and a log form worked out on request. The constructor hands the message to AppError and
 * keeps the raw text only for cases that carry one; `textualForm` later joins the case name with
 * that text in escaped quotes.
 */
#include "core/omnifocus/AppleScriptError.h"

namespace {

// The message users may see when a caller shows the error as it is; callers
// that inform the user normally word their own text by case.
QString defaultMessage(AppleScriptError::Case kind, const QString& text) {
    using C = AppleScriptError::Case;
    switch (kind) {
    case C::omniFocusNotRunning: return QStringLiteral("OmniFocus is not running.");
    case C::permissionDenied: return QStringLiteral("Brevant is not allowed to control OmniFocus.");
    case C::omniFocusProRequired: return QStringLiteral("This needs OmniFocus Pro.");
    case C::unknownError: return QStringLiteral("The OmniFocus script failed for an unknown reason.");
    case C::taskNotFound: return QStringLiteral("The task was not found in OmniFocus.");
    case C::scriptNotFound: return QStringLiteral("Script not found: %1").arg(text);
    default: return text;
    }
}

// Escapes quotes, backslashes, line feeds and carriage returns, so the result stays on one line
// and its end is clear: `a"b` becomes `"a\"b"`.
QString quoted(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QStringLiteral("\\\""); break;
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        default: out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

}  // namespace

// The base class is initialised before the members, so `defaultMessage` reads `text` before it is
// moved from. A text given for a case without one is dropped from `m_text`.
AppleScriptError::AppleScriptError(Case kind, QString text)
    : AppError(QStringLiteral("AppleScriptError"), int(kind), defaultMessage(kind, text)),
      m_case(kind),
      m_text(carriesText(kind) ? std::move(text) : QString()) {}

QString AppleScriptError::caseName(Case kind) {
    switch (kind) {
    case Case::scriptCompilationFailed: return QStringLiteral("scriptCompilationFailed");
    case Case::executionFailed: return QStringLiteral("executionFailed");
    case Case::taskNotFound: return QStringLiteral("taskNotFound");
    case Case::jxaExecutionFailed: return QStringLiteral("jxaExecutionFailed");
    case Case::jsonParsingFailed: return QStringLiteral("jsonParsingFailed");
    case Case::scriptNotFound: return QStringLiteral("scriptNotFound");
    case Case::omniFocusNotRunning: return QStringLiteral("omniFocusNotRunning");
    case Case::permissionDenied: return QStringLiteral("permissionDenied");
    case Case::omniFocusProRequired: return QStringLiteral("omniFocusProRequired");
    case Case::unknownError: return QStringLiteral("unknownError");
    }
    // Reached only by a value outside the enum; the switch has no default, so compilers can warn
    // about a case added later.
    return QStringLiteral("unknownError");
}

QString AppleScriptError::textualForm() const {
    if (!carriesText(m_case)) return caseName(m_case);
    return caseName(m_case) + QLatin1Char('(') + quoted(m_text) + QLatin1Char(')');
}
