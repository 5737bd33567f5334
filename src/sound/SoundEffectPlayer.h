#pragma once

#include "core/app/SoundPlayer.h"

#include <QSoundEffect>

// A sound effect played through Qt Multimedia. It is built into the sound
// module (see core/app/SoundModule.h), not into the program, so the audio
// libraries load only with the first sound.
class SoundEffectPlayer : public SoundPlayer {
public:
    explicit SoundEffectPlayer(const QUrl& url);

    bool isPlaying() const override { return m_effect.isPlaying(); }
    void play() override { m_effect.play(); }
    void setLoadFailureHandler(std::function<void()> handler) override;

    // Whether the sound has already turned out not to be playable.
    bool failed() const { return m_effect.status() == QSoundEffect::Error; }

private:
    QSoundEffect m_effect;
    std::function<void()> m_onFailure;
};
