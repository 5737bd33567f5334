#pragma once

#include <QWidget>

class QPushButton;

// "Brevant is Up to Date!" with OK.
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
