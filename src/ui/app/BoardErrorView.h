#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

// The window's screen when the board failed to load: a warning symbol,
// "Error Loading Data", the error's description and a Retry button.
class BoardErrorView : public QWidget {
    Q_OBJECT
public:
    BoardErrorView(const QString& errorDescription, std::function<void()> retryAction, QWidget* parent = nullptr);

    void setErrorDescription(const QString& description);
    QLabel* descriptionLabel() const { return m_description; }
    QPushButton* retryButton() const { return m_retry; }

private:
    QLabel* m_description;
    QPushButton* m_retry;
    std::function<void()> m_retryAction;
};
