#pragma once

#include <QAbstractButton>

// An on/off switch (Qt has none): a rounded track with a knob, checkable,
// operated by click, Space and the screen reader's press/toggle action.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
