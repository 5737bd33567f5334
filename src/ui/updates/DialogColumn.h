#pragma once

#include "ui/updates/StyledLabel.h"

#include <QColor>
#include <QString>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The pieces the update dialogs share: a centred column of a fixed width with
// 30 points of padding, the symbols and the application icon above the
// texts, centred wrapping texts, and buttons that leave Return to the
// window's default button.
namespace DialogColumn {
QVBoxLayout* makeColumn(QWidget* view, int width);
// Colours of the two symbols; dark enough on a light window, bright enough on a dark one.
QColor symbolGreen();
QColor symbolBlue();
// A 48 × 48 symbol.
QLabel* makeSymbol(const QString& name, const QColor& color, QWidget* parent);
// The application's icon, 64 × 64.
QLabel* makeAppIcon(QWidget* parent);
StyledLabel* addText(QVBoxLayout* column, QWidget* parent, const QString& text, StyledLabel::Style style,
                     bool secondary);
QPushButton* makeButton(const QString& text, QWidget* parent);
}  // namespace DialogColumn
