#pragma once

#include <QWidget>

class QPushButton;

// The progress window's content, "Checking for Updates...": the application's
// icon, a busy indicator and Cancel, in a centred column 300 points wide.
class UpdateProgressView : public QWidget {
    Q_OBJECT
public:
    explicit UpdateProgressView(QWidget* parent = nullptr);
    QPushButton* cancelButton() const { return m_cancel; }

signals:
    void cancelRequested();

private:
    QPushButton* m_cancel;
};
