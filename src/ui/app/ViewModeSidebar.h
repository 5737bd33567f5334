#pragma once

#include "core/app/ViewMode.h"

#include <QList>
#include <QWidget>

class ViewModeButton;

// The rail at the window's leading edge: one button per view mode, the
// current one highlighted. A click reports the chosen mode once, even when it
// is the mode already shown.
class ViewModeSidebar : public QWidget {
    Q_OBJECT
public:
    explicit ViewModeSidebar(ViewMode selectedMode, QWidget* parent = nullptr);

    ViewMode selectedMode() const { return m_selected; }
    void setSelectedMode(ViewMode mode);
    ViewModeButton* button(ViewMode mode) const;

signals:
    void modeChosen(ViewMode mode);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ViewMode m_selected;
    QList<ViewModeButton*> m_buttons;
};
