#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

// Progress of a load: a bar with its percentage when the progress is known
// (above 0), else a busy indicator, and a message below.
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
