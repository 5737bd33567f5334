/*
 * Plays one sound through QSoundEffect and passes a load failure to a handler; the two exported C
 * functions create a player and report the module's interface version.
 */
#include "sound/SoundEffectPlayer.h"

#include "core/app/SoundModule.h"

#include <QtGlobal>

#include <utility>

SoundEffectPlayer::SoundEffectPlayer(const QUrl& url) {
    m_effect.setSource(url);
    // The file loads in the background: an unplayable sound shows only once
    // the status settles.
    QObject::connect(&m_effect, &QSoundEffect::statusChanged, &m_effect, [this] {
        // The member is emptied before the handler runs, so one handler is called at most once.
        if (m_effect.status() == QSoundEffect::Error && m_onFailure) std::exchange(m_onFailure, {})();
    });
}

void SoundEffectPlayer::setLoadFailureHandler(std::function<void()> handler) {
    if (failed()) {
        if (handler) handler();
        return;
    }
    m_onFailure = std::move(handler);
}

// The caller owns the returned player.
extern "C" Q_DECL_EXPORT SoundPlayer* brevant_make_sound_player(const QUrl& url) {
    auto* player = new SoundEffectPlayer(url);
    if (!player->failed()) return player;
    delete player;
    return nullptr;
}

extern "C" Q_DECL_EXPORT int brevant_sound_module_interface() {
    return SoundModule::interfaceVersion;
}
