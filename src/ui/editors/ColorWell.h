#pragma once

#include <QColor>
#include <QToolButton>

#include <optional>

// A swatch button for a colour held as hex text. Without a colour it shows
// the palette's text colour. A click opens the colour dialog; a choice comes
// back through `colorChosen`, never from merely opening and closing it.
class ColorWell : public QToolButton {
    Q_OBJECT
public:
    explicit ColorWell(QWidget* parent = nullptr);

    void setColorHex(const std::optional<QString>& hex);
    QColor shownColor() const;

signals:
    void colorChosen(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void openDialog();
    std::optional<QString> m_hex;
};
