/*
 * Takes a typed line, parses it and opens a confirmation form over itself. The Continue button,
 * the field's submitted signal and the dialog's shortcut meet in parseAndContinue, which keeps the
 * parsed task and shows one form at a time; the form's taskCreated then closes this dialog as
 * accepted. Height follows its own path: the field resizes itself, the event filter notices, and
 * fitHeight grows the window to match.
 */
#include "ui/quickentry/QuickTaskEntryView.h"

#include "ui/common/BoundedPaste.h"

#include "core/quickentry/EditableTaskData.h"
#include "platform/Announcer.h"
#include "platform/Scheduler.h"
#include "ui/quickentry/DialogKeys.h"
#include "ui/quickentry/GrowingTextEdit.h"
#include "ui/quickentry/ProminentButton.h"
#include "ui/quickentry/TaskConfirmationView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The tooltips and keyPressEvent look their keys up under this same mode.
const QString entryKeyMode = QStringLiteral("quickEntry");
QKeySequence keysOf(const char* command) { return DialogKeys::of(entryKeyMode, command); }
}  // namespace

QuickTaskEntryView::QuickTaskEntryView(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("QuickTaskEntryView"));
    setWindowTitle(QStringLiteral("Quick Add Task"));
    setAccessibleName(QStringLiteral("Quick Add Task"));
    setFixedSize(500, baseHeight);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(16);
    m_input = new GrowingTextEdit(3, 6, this);
    m_input->setPlaceholderText(QStringLiteral("Untitled task"));
    m_input->setAccessibleName(QStringLiteral("Task input field"));
    m_input->setAccessibleDescription(
        QStringLiteral("Enter your task description. You can include due dates, tags, and project names."));
    column->addWidget(m_input, 1);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("quickEntryMessage"));
    m_message->setWordWrap(true);
    m_message->setForegroundRole(QPalette::PlaceholderText);
    m_message->hide();
    column->addWidget(m_message);
    // A refused paste comes back through showMessage, which puts the reason under the field and
    // has it announced.
    m_paste = new BoundedPaste(m_input, maxInputLength, &QuickTaskEntryView::tooLongMessage,
                               [this](const QString& reason) { showMessage(reason); });

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setAutoDefault(false);
    m_cancel->setAccessibleName(QStringLiteral("Cancel task creation"));
    m_cancel->setToolTip(keysOf("Cancel").toString(QKeySequence::NativeText));
    m_continue = new ProminentButton(QStringLiteral("Continue"), this);
    m_continue->setAccessibleName(QStringLiteral("Parse task and continue to confirmation"));
    m_continue->setToolTip(keysOf("Continue").toString(QKeySequence::NativeText));
    // The field starts empty and no textChanged has arrived yet to set this.
    m_continue->setEnabled(false);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_continue);
    column->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_continue, &QPushButton::clicked, this, &QuickTaskEntryView::parseAndContinue);
    connect(m_input, &GrowingTextEdit::submitted, this, &QuickTaskEntryView::parseAndContinue);
    // An edit makes the last refusal out of date. Hiding the message needs a new fit, or its space
    // would stay in the window.
    connect(m_input, &QPlainTextEdit::textChanged, this, [this] {
        m_continue->setEnabled(!trimmedInput().isEmpty());
        if (m_message->isVisible()) {
            m_message->hide();
            fitHeight();
        }
    });
    // The sheet is 150 high with three lines; it grows with the field up to
    // six lines, then the field scrolls.
    m_baseFieldHeight = m_input->heightForLines(3);
    // Installed once the base field height is known: while that is still 0, fitHeight would add
    // the field's whole height to the window.
    m_input->installEventFilter(this);
    debug(QStringLiteral("QuickTaskEntryView initialized"));
}

QuickTaskEntryView::~QuickTaskEntryView() = default;

QString QuickTaskEntryView::trimmedInput() const { return m_input->toPlainText().trimmed(); }

// The QPointer turns null when the closed form is deleted; until then a hidden form counts as not
// showing.
bool QuickTaskEntryView::isShowingConfirmation() const { return m_confirmation && m_confirmation->isVisible(); }

void QuickTaskEntryView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog hidden and shown again gets another show event; the focus and the announcement
    // belong to the first only.
    if (m_appeared) return;
    m_appeared = true;
    Scheduler::shared().schedule(100, this, [this] {
        if (!isShowingConfirmation()) m_input->setFocus(Qt::OtherFocusReason);
    });
    Scheduler::shared().schedule(500, this, [] {
        Announcer::shared().announce(
            QStringLiteral("Quick Add Task window opened. Enter your task description using natural language."));
    });
}

// Ctrl+Return typed in the field also ends up here, because the field ignores that key and Qt
// passes it to the parent. Keys not handled go to QDialog, where Escape rejects.
void QuickTaskEntryView::keyPressEvent(QKeyEvent* event) {
    if (!DialogKeys::handle(event, *this, entryKeyMode, "Continue", [this] { parseAndContinue(); }))
        QDialog::keyPressEvent(event);
}

bool QuickTaskEntryView::eventFilter(QObject* watched, QEvent* event) {
    // The field already has its new height when its Resize event arrives. The event is only
    // observed and still reaches the field.
    if (watched == m_input && event->type() == QEvent::Resize) fitHeight();
    return QDialog::eventFilter(watched, event);
}

// With a base field height of 60, a field grown to 92 gives 150 + 32 = 182. A visible message 20
// high adds 36 more, the 16 being the column's spacing. A field below its base height does not
// shrink the window.
void QuickTaskEntryView::fitHeight() {
    const int message = m_message->isVisible() ? m_message->heightForWidth(m_input->width()) + 16 : 0;
    setFixedHeight(baseHeight + std::max(0, m_input->height() - m_baseFieldHeight) + message);
}

QString QuickTaskEntryView::tooLongMessage() {
    return QStringLiteral("This text is too long for one task (more than %1 characters), so it was not pasted. "
                          "To add many tasks at once, use Import Tasks.")
        .arg(QLocale().toString(maxInputLength));
}

// The label must be shown before fitHeight, which gives no room to a hidden message.
void QuickTaskEntryView::showMessage(const QString& text) {
    m_message->setText(text);
    m_message->setAccessibleName(text);
    m_message->show();
    fitHeight();
    Announcer::shared().announce(text, Announcer::Priority::High);
}

void QuickTaskEntryView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
}

void QuickTaskEntryView::parseAndContinue() {
    const QString text = trimmedInput();
    // The disabled Continue button does not cover this case: Return in the field and the shortcut
    // get here without it.
    if (text.isEmpty()) return;
    // One form at a time: a second Continue while it shows does nothing.
    if (isShowingConfirmation()) return;
    debug(QStringLiteral("Parsing input text: ") + text);
    m_parsedTask = m_parser.parseTask(text);
    debug(QStringLiteral("Successfully parsed task: ") + m_parsedTask->name);
    debug(taskDetailsLine(*m_parsedTask));
    Scheduler::shared().schedule(0, this, [] {
        Announcer::shared().announce(QStringLiteral("Task parsed successfully. Opening confirmation screen."));
    });
    debug(QStringLiteral("Setting isShowingConfirmation to true"));
    auto* form = new TaskConfirmationView(*m_parsedTask, this);
    // The form is a child of this dialog, so without this a closed form would stay in memory as
    // long as the dialog does.
    form->setAttribute(Qt::WA_DeleteOnClose);
    // Blocks this sheet while the form is open but leaves unrelated windows usable. It has to be
    // set before show, which returns at once.
    form->setWindowModality(Qt::WindowModal);
    connect(form, &TaskConfirmationView::taskCreated, this, &QDialog::accept);
    m_confirmation = form;
    form->show();
}
