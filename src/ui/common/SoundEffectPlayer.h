#pragma once

#include "core/app/SoundPlayer.h"

#include <QSoundEffect>

// A sound effect played through Qt Multimedia.
class SoundEffectPlayer : public SoundPlayer {
public:
    explicit SoundEffectPlayer(const QUrl& url);

    bool isPlaying() const override { return m_effect.isPlaying(); }
    void play() override { m_effect.play(); }
    void setLoadFailureHandler(std::function<void()> handler) override;

    // The factory the application installs in the sound manager.
    static SoundPlayer::Factory factory();

private:
    QSoundEffect m_effect;
    std::function<void()> m_onFailure;
};
