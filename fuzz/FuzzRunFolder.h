#pragma once

// The temporary folder of one fuzz process ("<base>/brevant-fuzz-<name>-<pid>-XXXXXX",
// the base /tmp unless given) and the check that ends a run. The folder goes at exit and when a check
// fails; a process that died another way (a sanitizer report, a time-out)
// leaves its folder, which the next run of the same program removes.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <source_location>
#include <string>
#include <system_error>
#include <unistd.h>

namespace fuzzsupport {

inline std::string& runFolder() {
    static std::string folder;
    return folder;
}

inline void removeRunFolder() {
    if (runFolder().empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(runFolder(), ignored);
}

inline void check(bool condition, std::source_location where = std::source_location::current()) {
    if (condition) return;
    std::fprintf(stderr, "check failed at %s:%u\n", where.file_name(), unsigned(where.line()));
    removeRunFolder();
    std::abort();
}

// Makes the folder once; answers its path.
inline const std::string& makeRunFolder(const std::string& name, const std::string& base = "/tmp") {
    if (!runFolder().empty()) return runFolder();
    const std::string prefix = "brevant-fuzz-" + name + "-";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(base, error)) {
        const std::string leaf = entry.path().filename().string();
        if (leaf.rfind(prefix, 0) != 0) continue;
        const long pid = std::strtol(leaf.c_str() + prefix.size(), nullptr, 10);
        if (pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH) {
            std::error_code ignored;
            std::filesystem::remove_all(entry.path(), ignored);
        }
    }
    std::string pattern = base + "/" + prefix + std::to_string(::getpid()) + "-XXXXXX";
    check(::mkdtemp(pattern.data()) != nullptr);
    runFolder() = pattern;
    std::atexit(removeRunFolder);
    return runFolder();
}

}  // namespace fuzzsupport
