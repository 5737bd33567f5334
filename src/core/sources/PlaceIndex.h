#pragma once

#include "core/persistence/PersistentTaskPosition.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <vector>

// The places of a load by id, to match each stored row to its place. An
// entry holds only part of its id's hash and the place's number: building it
// copies no id, and a look-up reads an id only where the hashes agree. Look-
// ups are made many at a time (findEach), each step for all of them before
// the next, so that a large load waits on memory once per batch instead of
// once per row: at start-up the ids were made on other threads.
class PlaceIndex {
public:
    PlaceIndex() = default;

    // Indexes `places` by id; of places with the same id the last is kept.
    explicit PlaceIndex(const QList<const PersistentTaskPosition*>& places);

    // The number of the place with this id in the places indexed, or -1.
    qsizetype find(const QString& id, const QList<const PersistentTaskPosition*>& places) const;

    // Calls take(i, place) for each i in [begin, end), `place` the number
    // of the place whose id is idAt(i), or -1; in order of i.
    template <typename IdAt, typename Take>
    void findEach(qsizetype begin, qsizetype end, const IdAt& idAt, const QList<const PersistentTaskPosition*>& places,
                  const Take& take) const {
        constexpr qsizetype batch = 16;
        std::size_t hashes[batch];
        qsizetype candidates[batch];
        for (qsizetype first = begin; first < end; first += batch) {
            const qsizetype count = std::min(batch, end - first);
            for (qsizetype k = 0; k < count; ++k) {
                hashes[k] = hashOf(idAt(first + k));
                if (!m_slots.empty()) __builtin_prefetch(&m_slots[hashes[k] & m_mask]);
            }
            for (qsizetype k = 0; k < count; ++k) {
                candidates[k] = firstCandidate(hashes[k]);
                if (candidates[k] >= 0) __builtin_prefetch(places.at(m_slots[std::size_t(candidates[k])].place));
            }
            for (qsizetype k = 0; k < count; ++k)
                if (candidates[k] >= 0)
                    __builtin_prefetch(places.at(m_slots[std::size_t(candidates[k])].place)->id.constData());
            for (qsizetype k = 0; k < count; ++k)
                take(first + k, candidates[k] < 0 ? -1 : confirm(idAt(first + k), hashes[k], candidates[k], places));
        }
    }

private:
    struct Slot {
        std::uint32_t tag = 0;    // the hash's high half
        std::int32_t place = -1;  // -1: empty
    };

    static std::size_t hashOf(const QString& id);
    static std::uint32_t tagOf(std::size_t hash) { return std::uint32_t(std::uint64_t(hash) >> 32); }
    // The first slot on `hash`'s probe sequence whose tag is the hash's, or -1.
    qsizetype firstCandidate(std::size_t hash) const;
    // The place of `id` from the candidate slot on: its own when the ids
    // agree, else the next candidate's, or -1.
    qsizetype confirm(const QString& id, std::size_t hash, qsizetype slot,
                      const QList<const PersistentTaskPosition*>& places) const;

    std::vector<Slot> m_slots;
    std::size_t m_mask = 0;
};
