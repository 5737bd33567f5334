#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QDeadlineTimer>
#include <QString>

class QKeyEvent;

// One switchable row of a filter section (a tag, a priority or a source): an
// icon, a title with an optional description, and a count badge. The row never
// checks itself: a click, Space or Return asks for a toggle (`toggleRequested`)
// and the section sets the checked state from the filter it owns. Holding Space
// or Return toggles once; key repeats are swallowed so the filter does not flicker.
// Up and Down move focus between the rows of one section.
class FilterToggleRow : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        QString symbol;
        QColor selectedColor;      // icon colour when selected; invalid: accent
        QColor selectedFill;       // background when selected
        int hoverFillAlpha = 26;   // secondary at this alpha when hovered or focused
        bool badgeAlways = false;  // tag rows show a 0 badge too, filled capsule
        bool countZeroAsNoTasks = true;
    };

    FilterToggleRow(QString id, QString title, QString description, Look look, QWidget* parent = nullptr);

    const QString& id() const { return m_id; }
    const QString& title() const { return m_title; }
    int count() const { return m_count; }
    bool isHovered() const { return m_hovered; }

    void setCount(int count);
    void setSelected(bool selected);
    void setTitle(const QString& title);
    void setLook(const Look& look);

    // The secondary content colour, made opaque over the window colour (icons
    // are painted without the palette's translucency).
    static QColor secondaryColor(const QPalette& palette);

    // "3 tasks", or "No tasks" when the row says so for 0.
    QString accessibleValue() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void toggleRequested();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void nextCheckState() override {}

private:
    void updateAccessibleTexts();
    void moveFocus(bool down);

    QString m_id;
    QString m_title;
    QString m_description;
    Look m_look;
    int m_count = 0;
    bool m_hovered = false;
    bool continuesReleasedKey(const QKeyEvent& press) const;

    // The toggling key now held down: the window system may send its repeats
    // without marking them, so a press of the held key is a repeat.
    int m_heldKey = 0;
    // The last release of a toggling key: the key, its event time and scan
    // code, and when it arrived.
    struct Release {
        int key = 0;
        quint64 timestamp = 0;
        quint32 scanCode = 0;
        QDeadlineTimer at;
    } m_released;
    // How soon after its release a press of the same key is taken for the
    // key's repeat when the events carry no time.
    static constexpr qint64 repeatGapMs = 50;
};

// Speaks a filter change at once, ahead of other announcements.
void announceFilterChange(const QString& text);
