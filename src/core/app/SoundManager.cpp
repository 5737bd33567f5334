/*
 * Plays short sounds for board actions and hands an optional text to the announcer with them.
 * Players are made late: the first sound allowed to play, or an earlier prepareSounds(), runs the
 * installed factory for each resource and keeps the results. A sound without a player stays a null
 * pointer and is passed over when its turn comes. Installing another factory drops the players, so
 * the next preparation starts afresh.
 */
#include "core/app/SoundManager.h"

#include "core/services/Preferences.h"
#include "platform/Announcer.h"
#include "platform/SoundResources.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>

SoundManager& SoundManager::shared() {
    static SoundManager* instance = [] {
        auto* manager = new SoundManager;  // lives for the whole run
        // The first caller may be on another thread; the manager is moved so that it belongs to
        // the application's thread in any case. Without an application object it stays where it
        // was made.
        if (auto* app = QCoreApplication::instance()) manager->moveToThread(app->thread());
        return manager;
    }();
    return *instance;
}

void SoundManager::setPlayerFactory(SoundPlayer::Factory factory) {
    m_factory = std::move(factory);
    m_players = {};
    m_errorPlayer.reset();
    // Clearing the flag makes the next prepareSounds() build players from the new factory;
    // otherwise all sounds would stay null.
    m_prepared = false;
}

void SoundManager::prepareSounds() {
    if (m_prepared) return;
    // Set before loading and kept whatever comes of it, so a sound that failed to load is not
    // tried again, and its warning not repeated, at each play.
    m_prepared = true;
    setupAudioPlayers();
}

QString SoundManager::resourceName(SoundType type) {
    switch (type) {
    case SoundType::columnMove: return QStringLiteral("column-move");
    case SoundType::swimlaneMove: return QStringLiteral("swimlane-move");
    case SoundType::completion: return QStringLiteral("completion");
    case SoundType::taskFocus: return QStringLiteral("whoosh");
    }
    return {};
}

void SoundManager::setupAudioPlayers() {
    const SoundType order[] = {SoundType::columnMove, SoundType::swimlaneMove, SoundType::completion,
                               SoundType::taskFocus};
    // The enum value is the array index, columnMove 0 to taskFocus 3; a new sound type needs a
    // larger m_players and an entry in `order`.
    for (SoundType type : order) m_players[size_t(type)] = createAudioPlayer(resourceName(type));
    m_errorPlayer = createAudioPlayer(QStringLiteral("error"));
}

void SoundManager::playErrorSound() {
    if (!soundsEnabled()) return;
    prepareSounds();
    if (m_errorPlayer && !m_errorPlayer->isPlaying()) m_errorPlayer->play();
}

std::unique_ptr<SoundPlayer> SoundManager::createAudioPlayer(const QString& name) {
    if (!m_factory) return nullptr;
    const QUrl url = SoundResources::url(name);
    if (url.isEmpty()) {
        warning(QStringLiteral("Failed to find sound file: ") + SoundResources::fileName(name));
        return nullptr;
    }
    // Built beforehand and captured by value, since the load failure handler may run after this
    // method has returned and `name` is gone.
    const QString failure = QStringLiteral("Failed to create audio player for ") + name +
                            QStringLiteral(": the sound could not be loaded");
    std::unique_ptr<SoundPlayer> player = m_factory(url);
    if (!player)
        warning(failure);
    else
        player->setLoadFailureHandler([failure] { warning(failure); });
    return player;
}

bool SoundManager::soundsEnabled() const {
    const Preference<bool>& enabled = Preferences::soundsEnabled;
    // A key that is present but yields no value counts as off; the default applies only to an
    // absent key.
    if (UserDefaults::standard().contains(enabled.name())) return enabled.stored().value_or(false);
    enabled.set(enabled.defaultValue());
    return enabled.defaultValue();
}

void SoundManager::playSound(SoundType type, const std::optional<QString>& announcement) {
    if (soundsEnabled()) {
        prepareSounds();
        // A sound still playing is neither stopped nor rewound.
        SoundPlayer* player = m_players[size_t(type)].get();
        if (player && !player->isPlaying()) player->play();
    }
    // Outside the preference check, so the text is spoken with sounds off or without a player.
    if (announcement) Announcer::shared().announce(*announcement, Announcer::Priority::Default);
}
