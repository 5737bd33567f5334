#pragma once

#include "core/services/AppError.h"

#include <QMetaType>

// Where the repository's last load stands. Two states are equal when they are
// the same case, whatever errors they carry.
struct TaskRepositoryLoadingState {
    enum class Kind { notLoaded, loading, loaded, error };

    Kind kind = Kind::notLoaded;
    AppErrorPtr error;  // set for Kind::error

    static TaskRepositoryLoadingState notLoaded() { return {Kind::notLoaded, {}}; }
    static TaskRepositoryLoadingState loading() { return {Kind::loading, {}}; }
    static TaskRepositoryLoadingState loaded() { return {Kind::loaded, {}}; }
    static TaskRepositoryLoadingState failed(AppErrorPtr error) { return {Kind::error, std::move(error)}; }

    friend bool operator==(const TaskRepositoryLoadingState& a, const TaskRepositoryLoadingState& b) {
        return a.kind == b.kind;
    }
};
Q_DECLARE_METATYPE(TaskRepositoryLoadingState)
