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
    // Called once if the sound turns out not to be playable; loading may end
    // after the player was made, so a failure can come later.
    virtual void setLoadFailureHandler(std::function<void()> handler) { (void)handler; }

    // Makes the player of one sound file; none when it cannot be made.
    using Factory = std::function<std::unique_ptr<SoundPlayer>(const QUrl& url)>;
};
