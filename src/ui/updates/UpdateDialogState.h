#pragma once

#include "core/updates/SemVerVersion.h"
#include "core/updates/UpdateError.h"

#include <QMetaType>
#include <QUrl>

#include <optional>

// The step of a manual update check the dialogs were last asked to show.
class UpdateDialogState {
public:
    enum class Kind { idle, checking, upToDate, updateAvailable, error };

    static UpdateDialogState idle() { return UpdateDialogState(Kind::idle); }
    static UpdateDialogState checking() { return UpdateDialogState(Kind::checking); }
    static UpdateDialogState upToDate() { return UpdateDialogState(Kind::upToDate); }
    static UpdateDialogState updateAvailable(const SemVerVersion& current, const SemVerVersion& latest,
                                             std::optional<QUrl> notesUrl) {
        UpdateDialogState s(Kind::updateAvailable);
        s.m_current = current;
        s.m_latest = latest;
        s.m_notesUrl = std::move(notesUrl);
        return s;
    }
    static UpdateDialogState error(const UpdateError& error) {
        UpdateDialogState s(Kind::error);
        s.m_error = error;
        return s;
    }

    UpdateDialogState() = default;

    Kind kind() const { return m_kind; }
    // Set for updateAvailable.
    std::optional<SemVerVersion> current() const { return m_current; }
    std::optional<SemVerVersion> latest() const { return m_latest; }
    std::optional<QUrl> notesUrl() const { return m_notesUrl; }
    // Set for error.
    std::optional<UpdateError> error() const { return m_error; }

private:
    explicit UpdateDialogState(Kind kind) : m_kind(kind) {}

    Kind m_kind = Kind::idle;
    std::optional<SemVerVersion> m_current;
    std::optional<SemVerVersion> m_latest;
    std::optional<QUrl> m_notesUrl;
    std::optional<UpdateError> m_error;
};

Q_DECLARE_METATYPE(UpdateDialogState)
