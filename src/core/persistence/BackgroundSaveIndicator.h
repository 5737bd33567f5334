#pragma once

#include "platform/Scheduler.h"

#include <QObject>

// Counts the background saves in progress and publishes whether any is
// running; the board shows its "Saving..." badge from isSaving. Used on the
// main thread; the state changes on the scheduler's next turn and the badge
// clears 0.5 s after the last save ended (unless another starts).
class BackgroundSaveIndicator : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY isSavingChanged)
public:
    static constexpr qint64 clearDelayMs = 500;

    explicit BackgroundSaveIndicator(QObject* parent = nullptr);
    ~BackgroundSaveIndicator() override;

    static BackgroundSaveIndicator& shared();

    bool isSaving() const { return m_isSaving; }
    int activeSaves() const { return m_activeSaves; }
    bool hasPendingClear() const { return m_timer != 0; }

    virtual void startSave();
    // Never takes the count below zero.
    virtual void endSave();

signals:
    void isSavingChanged(bool isSaving);

private:
    void updateStatus();
    void clearStatusAfterDelay();
    void setIsSaving(bool saving);
    void cancelTimer();

    bool m_isSaving = false;
    int m_activeSaves = 0;
    Scheduler::TaskId m_timer = 0;
};
