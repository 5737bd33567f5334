#pragma once

#include <QUrl>

#include <functional>
#include <memory>

// One loaded sound effect. The application supplies the real player (a
// QSoundEffect); tests supply one that records its calls.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual bool isPlaying() const = 0;
    virtual void play() = 0;

    // Makes the player of one sound file; none when it cannot be made.
    using Factory = std::function<std::unique_ptr<SoundPlayer>(const QUrl& url)>;
};
