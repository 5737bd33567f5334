/*
 * Tells its owner when a sound cannot be loaded: at once if the effect is already in Error when
 * the handler arrives, otherwise when the status changes to it.
 */
#include "ui/common/SoundEffectPlayer.h"

#include <utility>

SoundEffectPlayer::SoundEffectPlayer(const QUrl& url) {
    m_effect.setSource(url);
    // The file loads in the background: an unplayable sound shows only once
    // the status settles.
    QObject::connect(&m_effect, &QSoundEffect::statusChanged, &m_effect, [this] {
        // The handler is taken out before it runs, so a later Error finds none to call.
        if (m_effect.status() == QSoundEffect::Error && m_onFailure) std::exchange(m_onFailure, {})();
    });
}

void SoundEffectPlayer::setLoadFailureHandler(std::function<void()> handler) {
    if (m_effect.status() == QSoundEffect::Error) {
        if (handler) handler();
        return;
    }
    m_onFailure = std::move(handler);
}

SoundPlayer::Factory SoundEffectPlayer::factory() {
    return [](const QUrl& url) -> std::unique_ptr<SoundPlayer> {
        auto player = std::make_unique<SoundEffectPlayer>(url);
        // Only an error already known here gives null.
        if (player->m_effect.status() == QSoundEffect::Error) return nullptr;
        return player;
    };
}
