#pragma once

#include "ui/settings/PressActionButton.h"

// The small "-" / "+" button of the day steppers: 24 x 24, a faint rounded
// fill, drawn at 90 % while held.
class StepperButton : public PressActionButton {
    Q_OBJECT
public:
    explicit StepperButton(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};
