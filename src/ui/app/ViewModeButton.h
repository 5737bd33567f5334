#pragma once

#include "core/app/ViewMode.h"

#include <QAbstractButton>

class MotionValue;

// One square button of the view-mode rail: the mode's icon above its title,
// tinted and backed in the accent colour while selected. A screen reader
// meets a push button, marked selected while its mode is the chosen one.
class ViewModeButton : public QAbstractButton {
    Q_OBJECT
public:
    ViewModeButton(ViewMode mode, QWidget* parent = nullptr);

    ViewMode mode() const { return m_mode; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isHovered() const { return m_hovered; }
    // The hover background's fade: 0 clear, 1 fully shown.
    MotionValue* hoverMotion() const { return m_hoverMotion; }

    QSize sizeHint() const override { return QSize(60, 60); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    ViewMode m_mode;
    bool m_selected = false;
    bool m_hovered = false;
    MotionValue* m_hoverMotion;
};
