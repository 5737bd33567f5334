#pragma once

#include "core/updates/UpdateCheckResult.h"

#include <QMetaType>

#include <optional>

// The step of a manual update check the dialogs were last asked to show:
// none, a check under way, or the answer of one.
class UpdateDialogState {
public:
    enum class Kind { idle, checking, upToDate, updateAvailable, error };

    static UpdateDialogState idle() { return UpdateDialogState(); }
    static UpdateDialogState checking() {
        UpdateDialogState s;
        s.m_checking = true;
        return s;
    }
    static UpdateDialogState showing(const UpdateCheckResult& answer) {
        UpdateDialogState s;
        s.m_answer = answer;
        return s;
    }

    Kind kind() const {
        if (!m_answer) return m_checking ? Kind::checking : Kind::idle;
        switch (m_answer->kind()) {
        case UpdateCheckResult::Kind::updateAvailable: return Kind::updateAvailable;
        case UpdateCheckResult::Kind::failure: return Kind::error;
        case UpdateCheckResult::Kind::upToDate: break;
        }
        return Kind::upToDate;
    }
    // The answer shown, with its versions, release notes or error.
    const std::optional<UpdateCheckResult>& answer() const { return m_answer; }

private:
    bool m_checking = false;
    std::optional<UpdateCheckResult> m_answer;
};

Q_DECLARE_METATYPE(UpdateDialogState)
