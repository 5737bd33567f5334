/*
 * Adds sideRoom on both sides to each of QPushButton's size hints, 16 pixels in width, and leaves
 * the height alone.
 */
#include "ui/common/IconTextButton.h"

IconTextButton::IconTextButton(const QIcon& icon, const QString& text, QWidget* parent)
    : QPushButton(icon, text, parent) {}

QSize IconTextButton::sizeHint() const { return QPushButton::sizeHint() + QSize(2 * sideRoom, 0); }

QSize IconTextButton::minimumSizeHint() const { return QPushButton::minimumSizeHint() + QSize(2 * sideRoom, 0); }
