#pragma once

#include <QPushButton>

// A push button with an icon before its text. The style sizes such a button
// to its content alone, so the icon touches the left border; this one asks
// for room on either side (the style centres icon and text in it).
class IconTextButton : public QPushButton {
    Q_OBJECT
public:
    IconTextButton(const QIcon& icon, const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Room added on each side of icon and text, in pixels.
    static constexpr int sideRoom = 8;
};
