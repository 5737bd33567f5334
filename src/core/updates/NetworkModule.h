#pragma once

#include "core/updates/HttpGet.h"

#include <QString>
#include <QStringList>

// The update check's transport lives in a module of its own, loaded at the
// first check: the network libraries it needs cost every start time before
// its window shows, and a start checks for updates only later. The module
// exports two functions with C linkage (named below); a program and its
// module come from the same build, and a module of another interface is not
// used.
namespace NetworkModule {

inline constexpr char fileName[] = "brevant-network.so";
inline constexpr char startGetSymbol[] = "brevant_start_http_get";
inline constexpr char interfaceSymbol[] = "brevant_network_module_interface";
inline constexpr int interfaceVersion = 1;
// Starts a GET, owned by the caller; never null.
using StartGet = HttpGet* (*)(const HttpGet::Request& request, const HttpGet::Events& events);
using Interface = int (*)();

// Where the module is looked for, in order: beside the program (a build
// tree), then in lib/brevant beside the program's bin folder (installed);
// or where setSearchPaths() said.
QStringList searchPaths();
// Replaces the places searched (tests: where the build put the module); an
// empty list restores the usual ones. A module loaded already stays loaded,
// but the next start() looks again.
void setSearchPaths(const QStringList& paths);

// The module's entry, loading the module at the first call from the first
// of searchPaths() that holds a usable one. Null, with `problem` saying why,
// when none does; a later call looks again.
StartGet start(QString* problem);

}  // namespace NetworkModule
