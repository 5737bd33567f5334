/*
 * Counts running saves and publishes a saving flag. startSave and endSave change the count at
 * once, while the flag changes in work put on the scheduler, so several calls in one turn settle
 * on the final count.
 */
#include "core/persistence/BackgroundSaveIndicator.h"

BackgroundSaveIndicator::BackgroundSaveIndicator(QObject* parent) : QObject(parent) {}

BackgroundSaveIndicator::~BackgroundSaveIndicator() { cancelTimer(); }

BackgroundSaveIndicator& BackgroundSaveIndicator::shared() {
    // Never deleted, so no destructor runs during static teardown at exit.
    static BackgroundSaveIndicator* indicator = new BackgroundSaveIndicator();
    return *indicator;
}

void BackgroundSaveIndicator::startSave() {
    ++m_activeSaves;
    updateStatus();
    cancelTimer();
}

void BackgroundSaveIndicator::endSave() {
    // An unmatched end leaves the count at zero instead of hiding the next save.
    m_activeSaves = std::max(0, m_activeSaves - 1);
    updateStatus();
    if (m_activeSaves == 0) {
        cancelTimer();
        m_timer = Scheduler::shared().schedule(clearDelayMs, this, [this] {
            // The timer has fired, so its id is dropped and hasPendingClear turns false.
            m_timer = 0;
            clearStatusAfterDelay();
        });
    }
}

void BackgroundSaveIndicator::updateStatus() {
    // The count is read when the scheduled work runs, not now.
    Scheduler::shared().schedule(0, this, [this] { setIsSaving(m_activeSaves > 0); });
}

void BackgroundSaveIndicator::clearStatusAfterDelay() {
    Scheduler::shared().schedule(0, this, [this] {
        setIsSaving(false);
        cancelTimer();
    });
}

void BackgroundSaveIndicator::setIsSaving(bool saving) {
    if (m_isSaving == saving) return;
    m_isSaving = saving;
    emit isSavingChanged(saving);
}

void BackgroundSaveIndicator::cancelTimer() {
    if (m_timer) Scheduler::shared().cancel(m_timer);
    m_timer = 0;
}
