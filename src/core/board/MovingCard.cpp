/*
 * Keeps one process-wide id that each guard swaps for its own and restores on destruction, so
 * guards nest.
 */
#include "core/board/MovingCard.h"

#include <utility>

namespace {
QString& moving() {
    static QString id;
    return id;
}
}  // namespace

MovingCard::MovingCard(const QString& taskId) : m_previous(std::exchange(moving(), taskId)) {}

MovingCard::~MovingCard() { moving() = std::move(m_previous); }

const QString& MovingCard::current() { return moving(); }
