#pragma once

#include <QLabel>

#include <functional>

class QPalette;

// A label showing a picture drawn from its own palette (and pixel ratio), and
// drawn again whenever the palette changes, so it follows light and dark.
class PaletteLabel : public QLabel {
    Q_OBJECT
public:
    using Draw = std::function<QPixmap(const QWidget& label)>;
    using Tone = std::function<QColor(const QPalette&)>;

    PaletteLabel(Draw draw, QWidget* parent);

    // A state view's symbol at `size`, in the palette's secondary text
    // colour unless `tone` says otherwise.
    static PaletteLabel* symbol(const QString& name, int size, QWidget* parent, Tone tone = {});

protected:
    void changeEvent(QEvent* event) override;

private:
    Draw m_draw;
};
