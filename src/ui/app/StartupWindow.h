#pragma once

#include <QWidget>

#include <functional>

class PersistenceManager;
class QLabel;
class QPushButton;
class QTimer;

// The window of a start whose board database takes a while to open: the
// loading state, and, while another program holds the database, which file
// it is, that the start goes on once that program lets go of it, and Quit.
class StartupWindow : public QWidget {
    Q_OBJECT
public:
    explicit StartupWindow(PersistenceManager& persistence, QWidget* parent = nullptr);
    ~StartupWindow() override;

    // Waits for the database to open, turning the event loop; the window
    // comes up once that takes longer than `showAfterMs`. Answers false when
    // the user quit meanwhile. `shown` is told of the window when it shows.
    static bool waitForDatabase(PersistenceManager& persistence, int showAfterMs = 200,
                                const std::function<void(StartupWindow&)>& shown = {});

    QLabel* headline() const { return m_headline; }
    QLabel* details() const { return m_details; }
    QPushButton* quitButton() const { return m_quit; }
    bool quitChosen() const { return m_quitChosen; }

signals:
    // The database is open (or the user quit).
    void finished();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void poll();
    void quit();

    PersistenceManager& m_persistence;
    QLabel* m_headline;
    QLabel* m_details;
    QPushButton* m_quit;
    QTimer* m_poll;
    bool m_quitChosen = false;
    bool m_done = false;
};
