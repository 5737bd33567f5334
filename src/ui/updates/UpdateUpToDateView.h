#pragma once

#include <QWidget>

class QPushButton;

// The up-to-date window's content, "Brevant is Up to Date!" with OK, in a
// centred column 300 points wide.
class UpdateUpToDateView : public QWidget {
    Q_OBJECT
public:
    explicit UpdateUpToDateView(QWidget* parent = nullptr);
    QPushButton* okButton() const { return m_ok; }

signals:
    void dismissRequested();

private:
    QPushButton* m_ok;
};
