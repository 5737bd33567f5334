#pragma once

#include <QWidget>

// The About window: 500 × 700 around the About view, titled "About Brevant",
// closable (also with Escape and Ctrl+W) but not resizable. A new one is made
// each time the command is chosen; it frees itself when closed.
class AboutWindow : public QWidget {
    Q_OBJECT
public:
    explicit AboutWindow(QWidget* parent = nullptr);
    static AboutWindow* open();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
