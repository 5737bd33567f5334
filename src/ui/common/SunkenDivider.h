#pragma once

#include <QFrame>

// The style's sunken horizontal line between the groups of a popup or a sidebar.
inline QFrame* sunkenDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}
