#pragma once

#include "core/board/BoardState.h"

#include <memory>
#include <optional>

// While alive, the feedback of the board's moves is kept back: nothing is
// played or said, the last sound is noted. The feedback installed before
// comes back at the end, and `release` gives it later in other words, once
// the outcome the move waited for is known.
class HeldMoveFeedback {
public:
    HeldMoveFeedback();
    ~HeldMoveFeedback();
    HeldMoveFeedback(const HeldMoveFeedback&) = delete;
    HeldMoveFeedback& operator=(const HeldMoveFeedback&) = delete;

    // The held sound, if a move gave one, and the feedback that was installed.
    struct Kept {
        std::optional<BoardState::MoveSound> sound;
        BoardState::MoveFeedback feedback;
    };
    // Shared: it fills in while the hold lasts and outlives it.
    std::shared_ptr<const Kept> kept() const { return m_kept; }
    // Plays the kept sound with `announcement` through the kept feedback;
    // without either, the announcement alone goes to the screen reader.
    static void release(const Kept& kept, const QString& announcement);

private:
    std::shared_ptr<Kept> m_kept;
};
