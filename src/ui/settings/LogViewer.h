#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QPlainTextEdit;
class QProgressBar;
class SlicedTextFill;
class QStackedWidget;
class QToolButton;

// The sheet that shows the application's log file: read off the main thread
// each time it is shown, monospaced and selectable, with Refresh (Ctrl+R),
// Clear Logs (Ctrl+Shift+K, empties the log file only), Show in File Manager,
// Copy to Clipboard and Close (Escape).
class LogViewer : public QDialog {
    Q_OBJECT
public:
    // What reads the log's text, off the main thread (the log file by default).
    using Reader = std::function<std::optional<QString>()>;
    explicit LogViewer(QWidget* parent = nullptr, Reader reader = {});

    QString logContent() const { return m_logContent; }
    bool isLoading() const { return m_isLoading; }

    void refreshLogContent();
    void clearLogFile();
    void copyToClipboard();
    void showInFileManager();

    // Which view is on display: "loading", "empty" or "text".
    QString currentView() const;
    QPlainTextEdit* textView() const { return m_text; }
    QToolButton* button(const QString& objectName) const;

signals:
    // A read arrived and its text is on display.
    void contentLoaded();
    // The progress indicator came (true) or went (false).
    void loadingChanged(bool loading);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setLoading(bool loading);
    void showContent(const QString& text);

    Reader m_read;
    // Only the newest read reaches the view: an older one ending later would
    // show what was read before a refresh or a clear.
    quint64 m_readGeneration = 0;
    QString m_logContent;
    bool m_isLoading = false;
    QStackedWidget* m_stack;
    QProgressBar* m_progress;
    QWidget* m_empty = nullptr;
    QPlainTextEdit* m_text;
    SlicedTextFill* m_fill;
};
