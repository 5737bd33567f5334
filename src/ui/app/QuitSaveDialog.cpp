/*
 * Holds a quit back until the unwritten card places are saved, kept for the next start or given
 * up. A timer drives poll(), which counts the unwritten places, has held writes tried again and
 * lets describe() refresh the texts, until the count is zero and saved() goes out. keepAndQuit()
 * stops that timer, has the places kept asynchronously, and then either emits quitNow() or resumes
 * polling with a failure to show. m_done marks the outcome as settled; the timers, the quit button
 * and a finished keep check it before acting, so at most one of the two signals is emitted.
 */
#include "ui/app/QuitSaveDialog.h"

#include "core/persistence/PersistenceManager.h"
#include "core/persistence/PersistenceQueue.h"
#include "platform/Announcer.h"

#include <QDir>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

QuitSaveDialog::QuitSaveDialog(PersistenceManager& persistence, QWidget* parent, int showAfterMs)
    : QDialog(parent), m_persistence(persistence) {
    setObjectName(QStringLiteral("QuitSaveDialog"));
    setWindowTitle(QStringLiteral("Quitting Brevant"));
    setAccessibleName(QStringLiteral("Quitting Brevant"));
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(460);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(12);
    m_headline = new QLabel(this);
    m_headline->setObjectName(QStringLiteral("quitSaveHeadline"));
    QFont bold = m_headline->font();
    bold.setBold(true);
    m_headline->setFont(bold);
    m_headline->setWordWrap(true);
    auto* progress = new QProgressBar(this);
    // An empty range turns the bar into a busy indicator, as there is no progress to measure.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setAccessibleName(QStringLiteral("Saving"));
    m_details = new QLabel(this);
    m_details->setObjectName(QStringLiteral("quitSaveDetails"));
    m_details->setWordWrap(true);
    m_details->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_wait = new QPushButton(QStringLiteral("Wait"), this);
    m_wait->setObjectName(QStringLiteral("quitSaveWaitButton"));
    m_wait->setAccessibleName(QStringLiteral("Wait"));
    m_wait->setAccessibleDescription(QStringLiteral("Keeps Brevant open; the places are saved once the board database can be written"));
    m_quitNow = new QPushButton(QStringLiteral("Quit Now"), this);
    m_quitNow->setObjectName(QStringLiteral("quitSaveQuitNowButton"));
    m_quitNow->setAccessibleName(QStringLiteral("Quit Now"));
    m_quitNow->setAccessibleDescription(
        QStringLiteral("Quits at once; the places not saved yet are saved when Brevant starts next"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_wait);
    buttons->addWidget(m_quitNow);
    layout->addWidget(m_headline);
    layout->addWidget(progress);
    layout->addWidget(m_details);
    layout->addLayout(buttons);
    // Return chooses Wait unless another button has the focus.
    m_wait->setDefault(true);

    connect(m_wait, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_quitNow, &QPushButton::clicked, this, &QuitSaveDialog::keepAndQuit);
    // Waiting (Escape, the close button) calls the quit off.
    connect(this, &QDialog::rejected, this, [this] {
        // Without this, a later tick could emit saved() for a quit that was called off. A keep
        // still under way is not cancelled; it finds m_done set when it finishes.
        m_done = true;
        m_poll->stop();
    });

    m_poll = new QTimer(this);
    m_poll->setInterval(100);
    connect(m_poll, &QTimer::timeout, this, &QuitSaveDialog::poll);
    m_poll->start();
    // Fills both labels before the timer below can fire, which reads them aloud.
    describe(unsavedCount(m_persistence));
    // Spares the user a window for a short save: with the default 300 ms, places written after 150
    // ms are noticed by the poll at about 200 ms, m_done is set, and nothing is shown.
    QTimer::singleShot(showAfterMs, this, [this] {
        if (m_done) return;
        show();
        raise();
        m_wait->setFocus();
        Announcer::shared().announce(m_headline->text() + QStringLiteral(". ") + m_details->text(),
                                     Announcer::Priority::High);
    });
    // The first look runs from the event loop and not from the constructor, so the creator can
    // connect to saved() before it may be emitted.
    QTimer::singleShot(0, this, &QuitSaveDialog::poll);
}

QuitSaveDialog::~QuitSaveDialog() = default;

// Works in two stages. The first click tries to keep the places and quits if that succeeds; if it
// fails, the button is relabelled and the next click quits without them.
void QuitSaveDialog::keepAndQuit() {
    if (m_done || m_keeping) return;
    // After the places could not be kept, the user chose to quit without them.
    if (!m_keepFailure.isEmpty()) {
        m_done = true;
        m_poll->stop();
        m_persistence.stopWaitingForLock();
        emit quitNow();
        return;
    }
    // While this is set, further clicks do nothing. The poll rests too, so no retry is started
    // from here during the keep.
    m_keeping = true;
    m_poll->stop();
    m_quitNow->setEnabled(false);
    // Nothing waits for the lock any more: what is not written is kept beside the database.
    m_persistence.stopWaitingForLock();
    // The dialog owns the watcher and is the context of the connection, so the callback cannot run
    // on a dialog already destroyed.
    auto* watcher = new QFutureWatcher<PersistenceManager::KeptPlaces>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        m_keeping = false;
        // A future can finish without a result, and result() must not be called then, so a failure
        // with its own text stands in and is shown like one reported by the keep.
        const PersistenceManager::KeptPlaces kept =
            watcher->future().resultCount() > 0
                ? watcher->result()
                : PersistenceManager::KeptPlaces{0, QStringLiteral("the board database closed before they were kept")};
        if (m_done) {
            // Waiting called the quit off meanwhile: the writes wait for the lock again.
            m_persistence.resumeWaitingForLock();
            return;
        }
        if (!kept.failed()) {
            m_done = true;
            emit quitNow();
            return;
        }
        // Not kept: the quit does not go on as if they were. The writes wait
        // for the lock again, and the window keeps trying them.
        m_persistence.resumeWaitingForLock();
        // From here on a click takes the early branch of keepAndQuit(), hence the new label.
        // describe() chooses its wording by this text as well, so it has to be set before that
        // call.
        m_keepFailure = kept.failure;
        m_quitNow->setText(QStringLiteral("Quit Anyway"));
        m_quitNow->setAccessibleName(QStringLiteral("Quit Anyway"));
        m_quitNow->setAccessibleDescription(
            QStringLiteral("Quits at once; where these cards were moved is lost"));
        m_quitNow->setEnabled(true);
        // Moves the focus to the harmless choice, so a key pressed again in haste does not land on
        // Quit Anyway.
        m_wait->setFocus();
        describe(unsavedCount(m_persistence));
        Announcer::shared().announce(m_details->text(), Announcer::Priority::High);
        m_poll->start();
    });
    // Set only after the connection is made, so that even a future already finished reaches the
    // callback.
    watcher->setFuture(m_persistence.keepUnwrittenPlacesNow());
}

int QuitSaveDialog::unsavedCount(PersistenceManager& persistence) {
    return int(PersistenceQueue::unwrittenPlaces(persistence).size());
}

void QuitSaveDialog::poll() {
    if (m_done) return;
    const int unsaved = unsavedCount(m_persistence);
    if (unsaved == 0) {
        // Settled before the signal goes out, so nothing the receiver sets off can emit a second
        // one. The window is hidden and not rejected, because rejected() stands for calling the
        // quit off.
        m_done = true;
        m_poll->stop();
        hide();
        emit saved();
        return;
    }
    // Places whose write failed are tried again, one write at a time.
    PersistenceQueue::retryHeld(m_persistence);
    describe(unsaved);
}

void QuitSaveDialog::describe(int unsaved) {
    const QString database = QDir::toNativeSeparators(m_persistence.databasePath());
    const QString keptFile = QDir::toNativeSeparators(m_persistence.unsavedPlacesPath());
    const int failure = m_persistence.lastFailure();
    QString cause;
    // A lock is named as the cause both while a write waits for it and after the last failure was
    // busy or locked. Any failure other than these and a full disk gets the neutral text.
    if (m_persistence.isWaitingForLock() || failure == SQLITE_BUSY || failure == SQLITE_LOCKED)
        cause = QStringLiteral("The board database %1 is in use by another program. Once that program lets go of it, "
                               "Brevant saves them and quits.")
                    .arg(database);
    else if (failure == SQLITE_FULL)
        cause = QStringLiteral("The disk that holds the board database %1 is full. Once there is room on it, Brevant "
                               "saves them and quits.")
                    .arg(database);
    else
        cause = QStringLiteral("Brevant saves them to the board database %1 and quits once they are saved.").arg(database);
    // Counted are the cards the user moved, not those renumbered to make room for them.
    const int moved = PersistenceQueue::unwrittenMoveCount(m_persistence);
    // With a move count of 1 and 6 unsaved places the headline speaks of 1 card; only with a move
    // count of 0 does it fall back to "the places of 6 cards".
    m_headline->setText(moved == 1  ? QStringLiteral("Saving where 1 card was moved before quitting")
                        : moved > 1 ? QStringLiteral("Saving where %1 cards were moved before quitting").arg(moved)
                        : unsaved == 1 ? QStringLiteral("Saving the place of 1 card before quitting")
                                       : QStringLiteral("Saving the places of %1 cards before quitting").arg(unsaved));
    // The failure text passes both values to one arg() call, which replaces them in a single pass;
    // chained calls would misread a path that itself contains "%2".
    QString choices;
    if (m_keepFailure.isEmpty())
        choices = QStringLiteral("Wait calls the quit off and keeps Brevant open; the places are saved once the board "
                                 "database can be written. Quit Now quits at once and keeps the places not saved yet "
                                 "in %1; Brevant saves them when it starts next.")
                      .arg(keptFile);
    else
        choices = QStringLiteral("They could not be kept for the next start either: %1 could not be written (%2). "
                                 "Wait calls the quit off and keeps Brevant open; the places are saved once the "
                                 "board database can be written. Quit Anyway quits now, and where these cards were "
                                 "moved is lost.")
                      .arg(keptFile, m_keepFailure);
    const QString text = cause + QStringLiteral("\n\n") + choices;
    // The poll comes here ten times a second, so the details and their accessible name are touched
    // only when the wording changes. The counts appear in the headline alone, which is set before
    // this check.
    if (text == m_told) return;
    m_told = text;
    m_details->setText(text);
    m_details->setAccessibleName(text);
}
