#pragma once

#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QToolButton;

// A row of segments of which exactly one is chosen. The row takes keyboard
// focus as a whole (its segments never do): Left and Right step through the
// segments and wrap around at either end. currentIndexChanged is emitted only
// for a real change, however it was made.
class SegmentedPicker : public QWidget {
    Q_OBJECT
public:
    SegmentedPicker(const QStringList& titles, int current, QWidget* parent = nullptr);

    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    int count() const { return int(m_buttons.size()); }
    QToolButton* segment(int index) const { return m_buttons.value(index); }

signals:
    void currentIndexChanged(int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QList<QToolButton*> m_buttons;
    QButtonGroup* m_group;
    int m_current;
};
