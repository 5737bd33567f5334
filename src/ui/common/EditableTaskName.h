#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class MotionValue;
class QLabel;
class QLineEdit;
class QStackedLayout;
class WorkItem;
using WorkItemPtr = std::shared_ptr<WorkItem>;

// A task's name that turns into a text field in place. Editing starts by a
// double click, by Return while the name has focus, or by
// "StartTaskNameEditing" for this task; Return or a click in the editor
// takes the typed name, Escape keeps the old one, "CommitTaskNameEditing"
// commits. An empty or blank name is a cancel. Every change of mode is
// spoken. Outside editing the name follows the task's own name.
class EditableTaskName : public QWidget {
    Q_OBJECT
public:
    using NameChanged = std::function<void(const QString& newName)>;

    EditableTaskName(WorkItemPtr task, double zoomLevel, NameChanged onTaskNameChanged, QWidget* parent = nullptr);
    ~EditableTaskName() override;

    bool isEditing() const { return m_isEditing; }
    QString displayName() const { return m_displayName; }
    QString editedName() const;
    double zoomLevel() const { return m_zoomLevel; }
    void setZoomLevel(double zoom);
    QLineEdit* textField() const { return m_field; }
    QLabel* nameLabel() const { return m_label; }
    // The name's screen-reader label: task, flag and block parts.
    QString makeAccessibilityLabel() const;
    // The font size of the name: 12 points times the zoom.
    qreal fontPointSize() const { return 12.0 * m_zoomLevel; }
    bool isHovered() const { return m_isHovered; }
    // The hover highlight's fade: 0 clear, 1 fully shown; it jumps when the
    // desktop asks for reduced motion.
    MotionValue* hoverMotion() const { return m_hoverMotion; }

    void startEditing();
    void commitEdit();
    void cancelEdit();
    // Where the keyboard goes when editing ends while the field has it; the
    // name itself when none is given. It goes there before the field hides,
    // straight from the field, not through the widgets next to it.
    void setKeyboardAfterEditing(std::function<void()> giveKeyboard);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finishEditing();
    void followHover();
    void refreshDisplay();
    void followTaskName();
    bool isForThisTask(const struct Notification& notification) const;

    WorkItemPtr m_task;
    double m_zoomLevel;
    NameChanged m_onTaskNameChanged;
    std::function<void()> m_keyboardAfterEditing;
    bool m_isEditing = false;
    bool m_isHovered = false;
    QString m_displayName;
    QStackedLayout* m_stack;
    QLabel* m_label;
    QLineEdit* m_field;
    MotionValue* m_hoverMotion;
};
