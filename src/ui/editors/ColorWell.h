#pragma once

#include <QColor>
#include <QToolButton>

#include <optional>

// A swatch button for a colour held as hex text. Without a colour it shows
// an empty swatch struck through. A click opens the colour dialog; a choice
// comes back through `colorChosen`, never from merely opening and closing it.
// Its clear button (see `withClearButton`) goes back to no colour.
class ColorWell : public QToolButton {
    Q_OBJECT
public:
    explicit ColorWell(QWidget* parent = nullptr);

    void setColorHex(const std::optional<QString>& hex);
    // The colour shown; invalid without one.
    QColor shownColor() const;
    // The well with its "No Colour" button beside it, shown while a colour
    // is set, for the editor's layout.
    QWidget* withClearButton();
    QToolButton* clearButton() const { return m_clear; }

signals:
    void colorChosen(const QColor& color);
    void colorCleared();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void openDialog();
    std::optional<QString> m_hex;
    QToolButton* m_clear = nullptr;
};
