#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

// The window's screen when the board failed to load: a warning symbol,
// "Error Loading Data", the error's description and a Retry button; when
// the failure is a file's (the board database), "Show in File Manager" too.
class BoardErrorView : public QWidget {
    Q_OBJECT
public:
    BoardErrorView(const QString& errorDescription, std::function<void()> retryAction, QWidget* parent = nullptr);

    void setErrorDescription(const QString& description);
    // The file the failure is about; empty hides "Show in File Manager".
    void setFilePath(const QString& path);
    QPushButton* revealButton() const { return m_reveal; }
    QLabel* descriptionLabel() const { return m_description; }
    QPushButton* retryButton() const { return m_retry; }

private:
    QLabel* m_description;
    QPushButton* m_retry;
    QPushButton* m_reveal;
    QString m_filePath;
    std::function<void()> m_retryAction;
};
