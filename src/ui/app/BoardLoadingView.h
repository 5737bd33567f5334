#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

class BoardState;
class BusySpinner;
class QLabel;
class QProgressBar;

// The window's screen while the board loads: the app's symbol, "Loading
// Brevant v<version>-<build>", the board's progress (a bar with its
// percentage once above 0, else a spinner) and its status text.
class BoardLoadingView : public QWidget {
    Q_OBJECT
public:
    explicit BoardLoadingView(BoardState& board, QWidget* parent = nullptr);

    QString titleText() const;
    QProgressBar* progressBar() const { return m_bar; }
    BusySpinner* busyIndicator() const { return m_spinner; }
    QLabel* percentLabel() const { return m_percent; }
    QLabel* statusLabel() const { return m_status; }
    // The build number shown here: "1" when the bundle has none.
    static QString buildNumber();
    // The load's steps before its last are drawn at most this often (in ms);
    // 0 draws each at once.
    static int stepFrameInterval();
    static void setStepFrameInterval(int ms);

signals:
    // After each frame this screen painted.
    void painted();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();
    void showState();

    BoardState& m_board;
    QLabel* m_title;
    QProgressBar* m_bar;
    BusySpinner* m_spinner;
    QLabel* m_percent;
    QLabel* m_status;
    // The progress last drawn at once by showState().
    double m_drawnProgress = 0;
    // Since this screen last painted, and the step waiting to be shown.
    QElapsedTimer m_sincePainted;
    QTimer m_stepDue;
};
