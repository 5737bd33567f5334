#pragma once

#include <QWidget>

// The About window's title: bold system text at 36 points (shrinking to 0.7
// of that when short of room), filled with a gradient from #3dd9fc at the
// top-leading corner to #e272ff at the bottom-trailing one.
class GradientTitle : public QWidget {
    Q_OBJECT
public:
    explicit GradientTitle(const QString& text, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static QColor startColor();
    static QColor endColor();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont titleFont(qreal scale = 1.0) const;

    QString m_text;
};
