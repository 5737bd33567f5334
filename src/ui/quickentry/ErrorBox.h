#pragma once

#include <QFrame>

class QLabel;

// The form's error message: red caption text on a faint red box with rounded
// corners, as wide as its text, at the leading edge.
class ErrorBox : public QFrame {
    Q_OBJECT
public:
    explicit ErrorBox(QWidget* parent = nullptr);

    void setMessage(const QString& message);
    QString message() const;
    QLabel* label() const { return m_label; }
    // Red that stays legible on the palette's window colour.
    static QColor textColor(const QPalette& palette);
    // As wide as the text on one line, up to the width the form gives it.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColors();
    QLabel* m_label;
};
