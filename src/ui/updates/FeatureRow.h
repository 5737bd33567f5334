#pragma once

#include <QWidget>

class QLabel;

// One line of the About window's feature list: a symbol in the accent colour
// in a 24 × 24 frame, then its text, both at the leading edge.
class FeatureRow : public QWidget {
    Q_OBJECT
public:
    FeatureRow(const QString& icon, const QString& text, QWidget* parent = nullptr);

    QString icon() const { return m_icon; }
    QString text() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyIcon();

    QString m_icon;
    QLabel* m_symbol;
    QLabel* m_text;
};
