#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

// The card that says tasks are loading: a symbol, the title and the status
// message, and a bar while the progress lies strictly between 0 and 1, else a
// busy indicator. The indicator's spoken value is the whole percentage
// ("45%") or "Loading" (percentLabel() holds it).
class LoadingView : public QWidget {
    Q_OBJECT
public:
    explicit LoadingView(QWidget* parent = nullptr);

    void setProgress(double progress, const QString& message);
    QProgressBar* progressBar() const { return m_bar; }
    QLabel* percentLabel() const { return m_percent; }
    QLabel* messageLabel() const { return m_message; }
    // The integer part of progress × 100, then "%".
    static QString percentText(double progress);

private:
    QProgressBar* m_bar;
    QLabel* m_percent;
    QLabel* m_message;
};
