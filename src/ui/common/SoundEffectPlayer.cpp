#include "ui/common/SoundEffectPlayer.h"

SoundEffectPlayer::SoundEffectPlayer(const QUrl& url) { m_effect.setSource(url); }

SoundPlayer::Factory SoundEffectPlayer::factory() {
    return [](const QUrl& url) -> std::unique_ptr<SoundPlayer> {
        auto player = std::make_unique<SoundEffectPlayer>(url);
        if (player->m_effect.status() == QSoundEffect::Error) return nullptr;
        return player;
    };
}
