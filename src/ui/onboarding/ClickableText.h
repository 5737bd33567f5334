#pragma once

#include <QLabel>

// A text whose whole area takes a single click (not only a link inside it),
// with the pointing-hand cursor over it. It stays a text for assistive
// technology, not a button.
class ClickableText : public QLabel {
    Q_OBJECT
public:
    explicit ClickableText(const QString& richText, QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
