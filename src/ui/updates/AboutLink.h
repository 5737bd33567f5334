#pragma once

#include <QWidget>

class QLabel;

// "Find out more" with a forward arrow, in the secondary colour: a click on
// the text or the arrow (or Return or Space while it has focus) activates it.
// Screen readers see a link with a press action.
class AboutLink : public QWidget {
    Q_OBJECT
public:
    explicit AboutLink(const QString& text, QWidget* parent = nullptr);

    QString text() const;
    void activate() { emit activated(); }

signals:
    void activated();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColors();

    QLabel* m_text;
    QLabel* m_arrow;
    bool m_pressed = false;
};
