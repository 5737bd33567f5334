#pragma once

#include "core/app/SoundPlayer.h"
#include "core/services/Loggable.h"

#include <QObject>
#include <QString>

#include <array>
#include <memory>
#include <optional>

// The four sound effects that confirm board actions, each with an optional
// text spoken at the same moment. "soundsEnabled" (true when absent) silences
// the sounds, never the announcements.
class SoundManager : public QObject, public Loggable<SoundManager> {
    Q_OBJECT
public:
    enum class SoundType { columnMove, swimlaneMove, completion, taskFocus };
    Q_ENUM(SoundType)

    static SoundManager& shared();

    // Installs how players are made (the application installs QSoundEffect
    // players at start-up); the sounds are loaded with it on the first
    // prepareSounds() or the first sound played. Without a factory nothing
    // plays, but announcements are still spoken.
    void setPlayerFactory(SoundPlayer::Factory factory);

    // Loads the sounds now unless they are loaded. Opening the sound device
    // is slow on some systems, so the start does it once its first screen is
    // up rather than before its window shows.
    void prepareSounds();
    bool soundsPrepared() const { return m_prepared; }

    // Reads the preference; an absent key is stored as true first.
    bool soundsEnabled() const;

    void playSound(SoundType type, const std::optional<QString>& announcement = std::nullopt);

    // The short "not possible here" sound (resource "error"), for a command
    // that does nothing in the current view. Silent while sounds are off.
    void playErrorSound();

    // The resource name of each sound: "column-move", "swimlane-move",
    // "completion", "whoosh".
    static QString resourceName(SoundType type);

private:
    SoundManager() = default;
    void setupAudioPlayers();
    std::unique_ptr<SoundPlayer> createAudioPlayer(const QString& name);

    SoundPlayer::Factory m_factory;
    std::array<std::unique_ptr<SoundPlayer>, 4> m_players;
    std::unique_ptr<SoundPlayer> m_errorPlayer;
    bool m_prepared = false;
};
