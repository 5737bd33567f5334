#pragma once

#include <QWidget>

class BoardState;

// The settings window. Over the main window's board its panes edit that board
// and the two windows keep in step; without one it shows the panes over a
// board of its own, with board editing disabled. Escape and Ctrl+W close it,
// as they close any settings window.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    explicit SettingsWindow(BoardState* mainBoard = nullptr, QWidget* parent = nullptr);

protected:
    // Escape that no control inside used closes the window.
    void keyPressEvent(QKeyEvent* event) override;
};
