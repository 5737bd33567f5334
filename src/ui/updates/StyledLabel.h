#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPalette>

// A wrapping plain-text label in one of the text styles of the update dialogs
// and the About window, scaled from the system font so it follows the
// desktop's size. A secondary label dims its colour and follows palette
// changes (light and dark).
class StyledLabel : public QLabel {
    Q_OBJECT
public:
    enum class Style { body, headline, subheadline, caption, caption2 };

    StyledLabel(const QString& text, Style style, bool secondary = false, QWidget* parent = nullptr);

    Style style() const { return m_style; }
    bool isSecondary() const { return m_secondary; }

    static QFont font(Style style, const QFont& base);
    // The window text colour moved towards the background: readable (about
    // 5:1) on both the light and the dark palette.
    static QColor secondaryColor(const QPalette& palette);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColor();

    Style m_style;
    bool m_secondary;
    bool m_applying = false;
};
