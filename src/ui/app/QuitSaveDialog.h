#pragma once

#include <QDialog>

class PersistenceManager;
class QLabel;
class QPushButton;
class QTimer;

// The window of a quit whose card places are not all saved yet: what the
// quit waits for (another program holding the board database, a full disk)
// and the choice to wait or to quit now. It tries the write again until the
// places are saved, then lets the quit go on (saved()). Quit Now lets the
// quit go on at once (quitNow()): the closing keeps the places not saved
// beside the database, and the next start writes them. Wait (or closing the
// window) calls the quit off; the places are written as the board's saves go on.
class QuitSaveDialog : public QDialog {
    Q_OBJECT
public:
    // Shown once the save has taken longer than `showAfterMs`.
    QuitSaveDialog(PersistenceManager& persistence, QWidget* parent, int showAfterMs = 300);
    ~QuitSaveDialog() override;

    // How many cards' places are not written to the board database yet.
    static int unsavedCount(PersistenceManager& persistence);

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

    PersistenceManager& m_persistence;
    QLabel* m_headline;
    QLabel* m_details;
    QPushButton* m_wait;
    QPushButton* m_quitNow;
    QTimer* m_poll;
    bool m_done = false;
    QString m_told;
};
