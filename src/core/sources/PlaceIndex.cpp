/*
 * An open-addressing hash table over a list it does not keep. Slots hold numbers into that list,
 * so look-ups must pass the same places in the same order. A look-up first finds a slot by tag
 * alone, then confirm() compares ids from there on.
 */
#include "core/sources/PlaceIndex.h"

#include <QHashSeed>

#include <bit>

PlaceIndex::PlaceIndex(const QList<const PersistentTaskPosition*>& places) {
    // At most half full: a probe seldom passes more than one other entry.
    const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(16, std::size_t(places.size()) * 2));
    // A power of two, so the mask replaces a modulo: 100 places give 200, rounded up to 256, mask
    // 255.
    m_slots.resize(capacity);
    m_mask = capacity - 1;
    for (qsizetype i = 0; i < places.size(); ++i) {
        const QString& id = places.at(i)->id;
        const std::size_t hash = hashOf(id);
        const std::uint32_t tag = tagOf(hash);
        std::size_t at = hash & m_mask;
        for (;; at = (at + 1) & m_mask) {
            Slot& slot = m_slots[at];
            if (slot.place < 0) {
                slot = {tag, std::int32_t(i)};
                break;
            }
            // A repeated id takes over the earlier slot, so the last place wins.
            if (slot.tag == tag && places.at(slot.place)->id == id) {
                slot.place = std::int32_t(i);
                break;
            }
        }
    }
}

std::size_t PlaceIndex::hashOf(const QString& id) { return qHash(QStringView(id), QHashSeed::globalSeed()); }

qsizetype PlaceIndex::firstCandidate(std::size_t hash) const {
    // A default-constructed index has no slot to probe.
    if (m_slots.empty()) return -1;
    const std::uint32_t tag = tagOf(hash);
    for (std::size_t at = hash & m_mask;; at = (at + 1) & m_mask) {
        const Slot& slot = m_slots[at];
        // An empty slot ends the probe; the table is at most half full, so one is always met.
        if (slot.place < 0) return -1;
        if (slot.tag == tag) return qsizetype(at);
    }
}

qsizetype PlaceIndex::confirm(const QString& id, std::size_t hash, qsizetype slot,
                              const QList<const PersistentTaskPosition*>& places) const {
    const std::uint32_t tag = tagOf(hash);
    for (std::size_t at = std::size_t(slot);; at = (at + 1) & m_mask) {
        const Slot& candidate = m_slots[at];
        if (candidate.place < 0) return -1;
        if (candidate.tag == tag && places.at(candidate.place)->id == id) return candidate.place;
    }
}

qsizetype PlaceIndex::find(const QString& id, const QList<const PersistentTaskPosition*>& places) const {
    const std::size_t hash = hashOf(id);
    const qsizetype slot = firstCandidate(hash);
    return slot < 0 ? -1 : confirm(id, hash, slot, places);
}
