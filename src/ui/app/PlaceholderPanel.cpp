/*
 * Builds a blank, frameless panel named after its screen, filled with the palette's base colour.
 */
#include "ui/app/PlaceholderPanel.h"

PlaceholderPanel::PlaceholderPanel(const QString& screenName, QWidget* parent) : QFrame(parent), m_name(screenName) {
    setObjectName(screenName);
    setAccessibleName(screenName);
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setMinimumSize(100, 100);
}
