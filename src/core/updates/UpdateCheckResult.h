/*
 * Carries one of three outcomes by value: the factories set the kind together with the optionals
 * that belong to it, and the getters hand back copies. Readers branch on kind() first, since the
 * optionals of another kind are empty.
 */
#pragma once

#include "core/updates/SemVerVersion.h"
#include "core/updates/UpdateError.h"

#include <QMetaType>
#include <QUrl>

#include <optional>

// The outcome of one update check.
class UpdateCheckResult {
public:
    enum class Kind { updateAvailable, failure, upToDate };

    static UpdateCheckResult updateAvailable(const SemVerVersion& current, const SemVerVersion& latest,
                                             std::optional<QUrl> notesUrl) {
        UpdateCheckResult r(Kind::updateAvailable);
        r.m_current = current;
        r.m_latest = latest;
        // May be empty even for an available update, so callers must test it separately.
        r.m_notesUrl = std::move(notesUrl);
        return r;
    }
    static UpdateCheckResult failure(const UpdateError& error) {
        UpdateCheckResult r(Kind::failure);
        r.m_error = error;
        return r;
    }
    static UpdateCheckResult upToDate() { return UpdateCheckResult(Kind::upToDate); }

    // A default-made result reads as upToDate; the metatype declaration below needs this
    // constructor.
    UpdateCheckResult() = default;

    Kind kind() const { return m_kind; }
    // Set for updateAvailable.
    std::optional<SemVerVersion> current() const { return m_current; }
    std::optional<SemVerVersion> latest() const { return m_latest; }
    // The release notes; only ever an absolute http(s) address.
    std::optional<QUrl> notesUrl() const { return m_notesUrl; }
    // Set for failure.
    std::optional<UpdateError> error() const { return m_error; }

private:
    explicit UpdateCheckResult(Kind kind) : m_kind(kind) {}

    // Changing this initial value changes what a default-made result means.
    Kind m_kind = Kind::upToDate;
    std::optional<SemVerVersion> m_current;
    std::optional<SemVerVersion> m_latest;
    std::optional<QUrl> m_notesUrl;
    std::optional<UpdateError> m_error;
};

Q_DECLARE_METATYPE(UpdateCheckResult)
