#pragma once

#include <QString>

// The card a move of the user's is placing, while the move runs: the batches
// of places stored meanwhile name it as the card the user moved, the others
// in them only make room for it. Main thread only, as the board.
class MovingCard {
public:
    explicit MovingCard(const QString& taskId);
    ~MovingCard();
    MovingCard(const MovingCard&) = delete;
    MovingCard& operator=(const MovingCard&) = delete;

    // Empty while no move runs.
    static const QString& current();

private:
    QString m_previous;
};
