#pragma once

#include <QFrame>

class QLabel;
class QVBoxLayout;

// One card of the confirmation form: a header (an accent-tinted icon and a
// semibold title) over its content, inset 20, 16 between items, on the base
// colour with rounded corners and a faint outline.
class FormCard : public QFrame {
    Q_OBJECT
public:
    FormCard(const QString& title, const QString& symbolName, QWidget* parent = nullptr);

    QVBoxLayout* contentLayout() const { return m_layout; }
    QLabel* titleLabel() const { return m_title; }

    // A label (medium weight, a little smaller) above a control, 6 apart.
    static QWidget* fieldGroup(const QString& label, QWidget* control, QWidget* parent, QLabel** labelOut = nullptr);
    static QFont labelFont(const QFont& base);
    static QColor fillColor(const QPalette& palette);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void tintIcon();

    QVBoxLayout* m_layout;
    QLabel* m_icon;
    QLabel* m_title;
    QString m_symbol;
};
