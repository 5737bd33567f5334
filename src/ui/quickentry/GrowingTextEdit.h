#pragma once

#include <QPlainTextEdit>

// A plain text field that grows with its text between a smallest and a
// largest number of lines, then scrolls. Return (without Ctrl) submits
// instead of breaking the line; a task is one line of text.
class GrowingTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    GrowingTextEdit(int minimumLines, int maximumLines, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The height for `lines` lines of the current font, frame included.
    int heightForLines(int lines) const;

signals:
    void submitted();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fitHeight();

    int m_minimumLines;
    int m_maximumLines;
};
