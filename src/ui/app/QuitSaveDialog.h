#pragma once

#include <QDialog>

class PersistenceManager;
class QLabel;
class QPushButton;
class QTimer;

// The window of a quit whose card places are not all saved yet: what the
// quit waits for (another program holding the board database, a full disk)
// and the choice to wait or to quit now. It tries the write again until the
// places are saved, then lets the quit go on (saved()). Quit Now keeps the
// places not saved beside the database, for the next start to write, and
// lets the quit go on once they are kept (quitNow()); when they cannot be
// kept either, the window says so and stays, and its quit button then quits
// without them. Wait (or closing the window) calls the quit off; the places
// are written as the board's saves go on.
class QuitSaveDialog : public QDialog {
    Q_OBJECT
public:
    // Shown once the save has taken longer than `showAfterMs`.
    QuitSaveDialog(PersistenceManager& persistence, QWidget* parent, int showAfterMs = 300);
    ~QuitSaveDialog() override;

    // How many cards' places are not written to the board database yet.
    static int unsavedCount(PersistenceManager& persistence);
    // Why the places could not be kept for the next start; empty unless Quit Now failed.
    QString keepFailure() const { return m_keepFailure; }

    QLabel* headline() const { return m_headline; }
    QLabel* details() const { return m_details; }
    QPushButton* waitButton() const { return m_wait; }
    QPushButton* quitNowButton() const { return m_quitNow; }

signals:
    void saved();
    void quitNow();

private:
    void poll();
    void describe(int unsaved);
    void keepAndQuit();

    PersistenceManager& m_persistence;
    QLabel* m_headline;
    QLabel* m_details;
    QPushButton* m_wait;
    QPushButton* m_quitNow;
    QTimer* m_poll;
    bool m_done = false;
    bool m_keeping = false;
    QString m_keepFailure;
    QString m_told;
};
