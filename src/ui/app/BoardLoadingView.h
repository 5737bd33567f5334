#pragma once

#include <QWidget>

class BoardState;
class QLabel;
class QProgressBar;

// The window's screen while the board loads: the app's symbol, "Loading
// Brevant v<version>-<build>", the board's progress (a bar with its
// percentage once above 0, else a busy indicator) and its status text.
class BoardLoadingView : public QWidget {
    Q_OBJECT
public:
    explicit BoardLoadingView(BoardState& board, QWidget* parent = nullptr);

    QString titleText() const;
    QProgressBar* progressBar() const { return m_bar; }
    QLabel* percentLabel() const { return m_percent; }
    QLabel* statusLabel() const { return m_status; }
    // The build number shown here: "1" when the bundle has none.
    static QString buildNumber();

signals:
    // After each frame this screen painted.
    void painted();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();

    BoardState& m_board;
    QLabel* m_title;
    QProgressBar* m_bar;
    QLabel* m_percent;
    QLabel* m_status;
    // The progress last drawn at once by sync().
    double m_drawnProgress = 0;
};
