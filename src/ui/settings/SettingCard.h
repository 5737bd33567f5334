#pragma once

#include <QFrame>

class QVBoxLayout;

// The card surface every settings card shares: 16 px padding, the control
// background, 8 px rounded corners and a 1 px separator border. Content goes
// into contentLayout() (a column with 12 px spacing).
class SettingCard : public QFrame {
    Q_OBJECT
public:
    explicit SettingCard(QWidget* parent = nullptr);
    QVBoxLayout* contentLayout() const { return m_layout; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_layout;
};
