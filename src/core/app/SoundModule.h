#pragma once

#include "core/app/SoundPlayer.h"

#include <QString>
#include <QStringList>

// The sound players live in a module of their own, loaded at the first
// sound: the audio libraries they need cost every start time before its
// window shows, and a start plays no sound before its board is up. The
// module exports two functions with C linkage (named below); a program and
// its module come from the same build, and a module of another interface is
// not used.
namespace SoundModule {

inline constexpr char fileName[] = "brevant-sounds.so";
inline constexpr char makePlayerSymbol[] = "brevant_make_sound_player";
inline constexpr char interfaceSymbol[] = "brevant_sound_module_interface";
inline constexpr int interfaceVersion = 1;
// A new player of the sound file, owned by the caller; null when the sound
// cannot be played.
using MakePlayer = SoundPlayer* (*)(const QUrl& url);
using Interface = int (*)();

// Where the module is looked for, in order: beside the program (a build
// tree), then in lib/brevant beside the program's bin folder (installed).
QStringList searchPaths();

// A factory whose players come from the module, which it loads at its first
// use from the first of `paths` that holds one. Without a usable module it
// logs why, once, and makes no player: nothing plays, nothing else changes.
SoundPlayer::Factory factory(const QStringList& paths = searchPaths());

}  // namespace SoundModule
