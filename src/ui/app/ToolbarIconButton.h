#pragma once

#include <QToolButton>

class MotionValue;

// A toolbar button: a symbol icon above a short caption, with a tooltip.
// Under the pointer a tile behind the icon fades in (ease-in-out, 0.15 s).
class ToolbarIconButton : public QToolButton {
    Q_OBJECT
public:
    ToolbarIconButton(const QString& icon, const QString& label, const QString& helpText, QWidget* parent = nullptr);

    void setIconName(const QString& icon);
    QString iconName() const { return m_icon; }
    void setLabel(const QString& label) { setText(label); }
    void setHelpText(const QString& helpText) { setToolTip(helpText); }
    // The hover tile's fade: 0 clear, 1 fully shown.
    MotionValue* hoverMotion() const { return m_hoverMotion; }

protected:
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
    MotionValue* m_hoverMotion;
};
