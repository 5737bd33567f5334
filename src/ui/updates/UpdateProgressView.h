#pragma once

#include <QWidget>

class QPushButton;

// The update dialogs' contents are each one centred column (300 points wide,
// 350 for the update-available view, with 30 points of padding inside), as
// tall as its texts need; each shows what it is given and reports its buttons.
// "Checking for Updates...": the application's icon, a busy indicator and Cancel.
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
