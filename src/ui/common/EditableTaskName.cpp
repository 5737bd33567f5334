/*
 * Shows a task's name as a label of up to three lines and swaps in a text field to edit it. A
 * double click, Return or a notification starts an edit; Return, a click on the frame or a
 * notification commits it, and Escape cancels it. Both endings go through finishEditing(), which
 * hands the keyboard on and brings the label back. The widget never writes to the task: a new name
 * goes to the callback given at construction. m_isEditing decides which events count, and
 * refreshDisplay() rebuilds what is shown from m_displayName and the task's state.
 */
#include "ui/common/EditableTaskName.h"

#include "core/model/WorkItem.h"
#include "core/services/NotificationNames.h"
#include "core/services/ToastManager.h"
#include "platform/NotificationCenter.h"
#include "platform/ReducedMotion.h"
#include "platform/Scheduler.h"
#include "platform/StringTables.h"
#include "ui/common/Motion.h"
#include "ui/common/RoundedBackdrop.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStackedLayout>
#include <QTextLayout>

#include <algorithm>

namespace {
const QString table = QStringLiteral("EditableTaskName");

QString text(const QString& key, const QString& tableName = table) { return StringTables::shared().string(key, tableName); }
QString textWith(const QString& key, const QString& value) {
    return StringTables::shared().format(key, table, {value});
}

// The text cut at the tail after `maxLines` wrapped lines.
QString elideToLines(const QString& text, const QFont& font, int width, int maxLines) {
    // Before a layout there is no width to wrap to, so the text is returned whole.
    if (width <= 0) return text;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QString result;
    for (int i = 0; i < maxLines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        const QString part = text.mid(line.textStart(), line.textLength());
        // On the last line allowed, everything from that line's start is elided, not just the part
        // that wrapped into it, so the ellipsis shows that text is left out. The pieces are joined
        // without line breaks because the label wraps them again itself.
        if (i == maxLines - 1 && line.textStart() + line.textLength() < text.size()) {
            result += QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        result += part;
    }
    layout.endLayout();
    return result;
}
}  // namespace

EditableTaskName::EditableTaskName(WorkItemPtr task, double zoomLevel, NameChanged onTaskNameChanged, QWidget* parent)
    : QWidget(parent), m_task(std::move(task)), m_zoomLevel(zoomLevel),
      m_onTaskNameChanged(std::move(onTaskNameChanged)) {
    m_displayName = m_task ? m_task->name() : QString();
    setObjectName(QStringLiteral("editableTaskName-") + (m_task ? m_task->id() : QString()));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    // The hover highlight comes and goes ease-out over 0.2 s.
    m_hoverMotion = new MotionValue(0.0, MotionCurve::easeOut(200), this);
    connect(m_hoverMotion, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));

    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(4, 4, 4, 4);
    m_label = new QLabel(this);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_label->setTextFormat(Qt::PlainText);
    // Lets presses and double clicks pass through the label to this widget, which handles them.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(text(QStringLiteral("textField.placeholder"), {}));
    m_field->setAccessibleName(text(QStringLiteral("accessibilityLabel.editTaskName"), {}));
    m_field->setAccessibleDescription(text(QStringLiteral("accessibilityAction.edit.save"), {}) + QStringLiteral(". ") +
                                      text(QStringLiteral("accessibilityAction.edit.cancel"), {}));
    // The field would get Return and Escape first, so eventFilter() takes them before it does.
    m_field->installEventFilter(this);
    m_stack->addWidget(m_label);
    m_stack->addWidget(m_field);

    NotificationCenter& center = NotificationCenter::defaultCenter();
    // A start request during an edit is ignored, as starting again would replace the typed text
    // with the name shown.
    center.addObserver(NotificationNames::startTaskNameEditing, this, [this](const Notification& n) {
        if (isForThisTask(n) && !m_isEditing) startEditing();
    });
    center.addObserver(NotificationNames::commitTaskNameEditing, this, [this](const Notification& n) {
        if (isForThisTask(n) && m_isEditing) commitEdit();
    });
    if (m_task) {
        connect(m_task.get(), &WorkItem::nameChanged, this, &EditableTaskName::followTaskName);
        connect(m_task.get(), &WorkItem::fieldChanged, this, [this] { refreshDisplay(); });
    }
    // Comes last because it sets fonts on the label and the field and fills in the display, so
    // both must exist.
    setZoomLevel(zoomLevel);
}

// The observers' lambdas hold this widget's pointer, so they must be gone before it is.
EditableTaskName::~EditableTaskName() { NotificationCenter::defaultCenter().removeObservers(this); }

bool EditableTaskName::isForThisTask(const Notification& notification) const {
    // The notification must carry the task's id as a string; an object of another type is taken as
    // meant for someone else. Without a task nothing matches.
    return m_task && notification.object.typeId() == QMetaType::QString &&
           notification.object.toString() == m_task->id();
}

QString EditableTaskName::editedName() const { return m_field->text(); }

void EditableTaskName::setZoomLevel(double zoom) {
    m_zoomLevel = zoom;
    // Starts from the widget's own font, not the label's, so the label's strike-out is lost here
    // and refreshDisplay() has to put it back.
    QFont font = this->font();
    font.setPointSizeF(fontPointSize());
    font.setWeight(QFont::DemiBold);
    m_label->setFont(font);
    m_field->setFont(font);
    refreshDisplay();
}

void EditableTaskName::followTaskName() {
    // Outside editing the name shown is the task's own; an edit in progress
    // keeps its text and the next start reads the name shown.
    if (m_isEditing || !m_task) return;
    m_displayName = m_task->name();
    refreshDisplay();
}

QString EditableTaskName::makeAccessibilityLabel() const {
    QStringList parts;
    const bool complete = m_task && m_task->isComplete();
    parts << textWith(complete ? QStringLiteral("accessibilityLabel.completedTask") : QStringLiteral("accessibilityLabel.task"),
                      m_displayName);
    if (m_task && m_task->isFlagged()) parts << text(QStringLiteral("accessibilityLabel.flaggedTask"));
    if (m_task && m_task->isBlocked()) {
        const auto reason = m_task->blockReason();
        // A block reason that is present but empty is treated like none, so the label does not
        // announce a blank reason.
        if (reason && !reason->isEmpty())
            parts << textWith(QStringLiteral("accessibilityLabel.blockedTaskWithReason"), *reason);
        else
            parts << text(QStringLiteral("accessibilityLabel.blockedTask"));
    }
    return parts.join(QStringLiteral(", "));
}

// Derives the label, tooltip and accessible texts afresh from the current state, so it can be
// called at any time. Call it after changing m_displayName, m_isEditing, the font or the size;
// none of these updates the display by itself.
void EditableTaskName::refreshDisplay() {
    const bool complete = m_task && m_task->isComplete();
    QFont font = m_label->font();
    font.setStrikeOut(complete);
    m_label->setFont(font);
    QPalette palette = m_label->palette();
    // The colour comes from this widget's palette, not the label's, so a task that is no longer
    // complete gets its normal text colour back.
    palette.setColor(QPalette::WindowText,
                     complete ? this->palette().color(QPalette::PlaceholderText) : this->palette().color(QPalette::WindowText));
    m_label->setPalette(palette);
    // The label may have no width before its first layout; 200 pixels stand in until a resize
    // refreshes the text.
    m_label->setText(elideToLines(m_displayName, font, m_label->width() > 0 ? m_label->width() : 200, 3));
    m_label->setMaximumHeight(QFontMetrics(font).lineSpacing() * 3 + 2);
    setToolTip(textWith(QStringLiteral("task.tooltip"), m_displayName));
    setAccessibleName(m_isEditing ? m_field->accessibleName() : makeAccessibilityLabel());
    setAccessibleDescription(text(QStringLiteral("accessibilityAction.doubleClick.edit")) + QStringLiteral(". ") +
                             text(QStringLiteral("accessibilityAction.enter.edit")));
}

void EditableTaskName::startEditing() {
    // The field is filled with the full name, not the label's text, which may be cut with an
    // ellipsis.
    m_field->setText(m_displayName);
    // Set before refreshDisplay(), which then takes the field's accessible name in place of the
    // task's description.
    m_isEditing = true;
    m_stack->setCurrentWidget(m_field);
    refreshDisplay();
    ToastManager::shared().postAnnouncement(text(QStringLiteral("accessibilityAnnouncement.editingTask")));
    // The field takes focus on the next turn, once it is shown.
    QPointer<QLineEdit> field = m_field;
    Scheduler::shared().schedule(0, this, [field] {
        // The edit may have ended, or the field been destroyed, before this turn comes; a hidden
        // field must not take the keyboard.
        if (field && field->isVisible()) {
            field->setFocus(Qt::OtherFocusReason);
            field->selectAll();
        }
    });
}

void EditableTaskName::setKeyboardAfterEditing(std::function<void()> giveKeyboard) {
    m_keyboardAfterEditing = std::move(giveKeyboard);
}

void EditableTaskName::finishEditing() {
    // Read before anything moves the focus. An edit that ends while the keyboard is elsewhere
    // leaves it there.
    const bool fieldHadFocus = m_field->hasFocus();
    // Cleared before the keyboard is handed on, so a commit or cancel that the handover sets off
    // finds no edit and returns at once.
    m_isEditing = false;
    // The keyboard leaves the field before the field is hidden: a hidden
    // field would hand it to the label and on along the focus chain, each
    // step a focus change told to the screen reader.
    if (fieldHadFocus) {
        if (m_keyboardAfterEditing)
            m_keyboardAfterEditing();
        // With no handler set, or one that left the focus where it was, this widget takes the
        // keyboard itself.
        if (m_field->hasFocus())
            setFocus(Qt::OtherFocusReason);
    }
    m_stack->setCurrentWidget(m_label);
}

void EditableTaskName::commitEdit() {
    if (!m_isEditing) return;
    const QString typed = m_field->text();
    // An empty or blank name would leave the task without one: that is a cancel.
    if (typed.trimmed().isEmpty()) {
        cancelEdit();
        return;
    }
    // An unchanged name ends the edit without calling the callback, so the owner hears only of
    // real changes. The comparison is exact: an added space counts as a change, and the name is
    // passed on as typed, without trimming.
    if (typed == m_displayName) {
        finishEditing();
        refreshDisplay();
        ToastManager::shared().postAnnouncement(text(QStringLiteral("accessibilityAnnouncement.editingFinished")));
        return;
    }
    finishEditing();
    m_displayName = typed;
    refreshDisplay();
    // Called after the edit is over and the new name is shown. If the owner renames the task here,
    // the nameChanged signal gets past the editing check in followTaskName(), and the task's own
    // name has the last word.
    if (m_onTaskNameChanged) m_onTaskNameChanged(typed);
    ToastManager::shared().postAnnouncement(text(QStringLiteral("accessibilityAnnouncement.nameUpdated")));
}

void EditableTaskName::cancelEdit() {
    if (!m_isEditing) return;
    // m_displayName was not touched during the edit, so the label returns to the name it showed
    // before.
    finishEditing();
    refreshDisplay();
    ToastManager::shared().postAnnouncement(text(QStringLiteral("accessibilityAnnouncement.editCancelled")));
}

void EditableTaskName::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!m_isEditing) startEditing();
    event->accept();
}

void EditableTaskName::mousePressEvent(QMouseEvent* event) {
    // A click in the editor's frame that the text field did not take commits.
    if (m_isEditing && event->button() == Qt::LeftButton) {
        commitEdit();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void EditableTaskName::keyPressEvent(QKeyEvent* event) {
    if (!m_isEditing && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        startEditing();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool EditableTaskName::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Return is taken here so that it does not travel on to the name and
        // start a new edit.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && m_isEditing) {
            // Qt asks with ShortcutOverride before it tries shortcuts. Accepting it makes the key
            // come back as an ordinary press, and that press commits; committing here as well
            // would end the edit before the press arrived.
            if (event->type() == QEvent::ShortcutOverride) {
                event->accept();
                return true;
            }
            commitEdit();
            return true;
        }
        if (key->key() == Qt::Key_Escape && m_isEditing) {
            // Claim Escape before any window shortcut, then cancel on the press.
            if (event->type() == QEvent::ShortcutOverride) {
                event->accept();
                return true;
            }
            cancelEdit();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void EditableTaskName::enterEvent(QEnterEvent* event) {
    m_isHovered = true;
    followHover();
    QWidget::enterEvent(event);
}

void EditableTaskName::leaveEvent(QEvent* event) {
    m_isHovered = false;
    followHover();
    QWidget::leaveEvent(event);
}

void EditableTaskName::followHover() {
    // Without motion when the desktop asks for stillness.
    if (ReducedMotion::shared().isOn())
        m_hoverMotion->jumpTo(m_isHovered ? 1.0 : 0.0);
    else
        m_hoverMotion->animateTo(m_isHovered ? 1.0 : 0.0);
}

void EditableTaskName::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Where the name wraps and is cut depends on the label's width, so each resize works it out
    // again.
    refreshDisplay();
}

void EditableTaskName::paintEvent(QPaintEvent*) {
    // Capped at 1 so the highlight never exceeds its full strength of 0.1; halfway through the
    // fade it is 0.05. At zero nothing is painted.
    const double hover = std::min(1.0, m_hoverMotion->value());
    if (hover <= 0.0) return;
    RoundedBackdrop::paint(*this, {QPalette::PlaceholderText, 0.1 * hover, 4});
}
