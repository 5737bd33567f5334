#pragma once

#include <QWidget>

// A one-pixel horizontal rule in a colour between the window's background and
// its text, so it stays quiet on both light and dark palettes.
class Divider : public QWidget {
    Q_OBJECT
public:
    explicit Divider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
