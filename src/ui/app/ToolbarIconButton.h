#pragma once

#include <QToolButton>

// A toolbar button: a symbol icon above a short caption, with a tooltip.
class ToolbarIconButton : public QToolButton {
    Q_OBJECT
public:
    ToolbarIconButton(const QString& icon, const QString& label, const QString& helpText, QWidget* parent = nullptr);

    void setIconName(const QString& icon);
    QString iconName() const { return m_icon; }
    void setLabel(const QString& label) { setText(label); }
    void setHelpText(const QString& helpText) { setToolTip(helpText); }

protected:
    void changeEvent(QEvent* event) override;

private:
    QString m_icon;
};
