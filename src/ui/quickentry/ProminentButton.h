#pragma once

#include <QPushButton>

// The bordered prominent button of a sheet: filled with the palette's accent
// colour while enabled, drawn as any button while disabled.
class ProminentButton : public QPushButton {
    Q_OBJECT
public:
    explicit ProminentButton(const QString& text, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColors();
    bool m_applying = false;
};
