/*
 * Builds a two-page dialog that turns pasted or typed text into tasks on a board. Text arrives
 * from an asynchronous clipboard read, started at first show or by the Paste button, or from the
 * editor itself, and parseInput turns it into m_parsedTasks and moves to the preview page. From
 * there importTasks stores each task with the plain text source, hands the stored ones to the
 * board and opens an alert whose closing accepts the dialog. Button states double as guards: the
 * keyboard route checks isEnabled before it acts, so whatever changes the text or the parsed list
 * must keep the buttons in step. m_reading and m_importing keep a second clipboard read or a
 * second import from starting.
 */
#include "ui/importexport/TaskImportView.h"

#include "ui/common/BoundedPaste.h"

#include "core/board/BoardState.h"
#include "core/model/PlainTextWorkItem.h"
#include "core/plaintext/ClipboardManager.h"
#include "core/plaintext/PlainTextTaskParser.h"
#include "core/sources/PlainTextTaskManager.h"
#include "core/sources/TaskManagerFactory.h"
#include "platform/IconMap.h"
#include "ui/importexport/SheetChrome.h"

#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace {

const QColor kGreen(0x34, 0xc7, 0x59);

// Task names and hashtags come from pasted text, so the format is pinned to plain: QLabel would
// otherwise guess, and a name such as "<b>x</b>" would lose its tags on screen.
QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A page's message line: hidden until there is something to tell, styled from
// the sheet's palette.
QLabel* messageLabel(const QString& objectName, QWidget* parent, const QWidget* sheet) {
    auto* label = plainLabel(QString(), parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    label->setStyleSheet(sheetchrome::messageStyle(sheet));
    label->hide();
    return label;
}

// The font is a copy, so the caller's own stays as it was. Bold is set either way: leaving the
// argument out also clears a bold font.
QFont scaled(QFont font, double factor, bool bold = false) {
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setBold(bold);
    return font;
}

// One preview row: the box, the name as written, the hashtag chips.
QWidget* taskRow(const ParsedPlainTextTask& task, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->setSpacing(8);
    auto* box = new QLabel(row);
    const QColor boxColor = task.isCompleted ? kGreen : row->palette().color(QPalette::Text);
    box->setPixmap(IconMap::shared()
                       .icon(task.isCompleted ? QStringLiteral("checkmark.square") : QStringLiteral("square"), boxColor)
                       .pixmap(16, 16));
    layout->addWidget(box);
    auto* name = plainLabel(task.text, row);
    QFont font = name->font();
    font.setStrikeOut(task.isCompleted);
    name->setFont(font);
    // An explicit minimum replaces the label's own, which is the full width of its text. A long
    // name is then cut off instead of pushing the chips out of the row.
    name->setMinimumWidth(40);
    layout->addWidget(name, 1);
    for (const QString& hashtag : task.hashtags) {
        auto* chip = plainLabel(hashtag, row);
        chip->setFont(scaled(chip->font(), 0.85));
        QColor accent = row->palette().color(QPalette::Highlight);
        accent.setAlphaF(0.2);
        // The fill is the highlight colour at one fifth opacity. HexArgb is needed to carry that
        // alpha into the style sheet; the default name format drops it and the chip would be
        // solid.
        chip->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 4px; padding: 1px 6px;")
                                .arg(accent.name(QColor::HexArgb)));
        layout->addWidget(chip);
    }
    row->setAccessibleName(task.isCompleted ? task.text + QStringLiteral(", completed") : task.text);
    return row;
}

// Whether any non-blank line is written as a list line ("- [ ] ...", "- ...").
bool hasListLine(const QString& text) {
    // Walks the text in place instead of splitting it into lines. For "Buy milk\n  - eggs", index
    // 0 is no dash, so the scan runs to the line break at 8; the next pass skips the break and two
    // spaces, finds the dash at 11 and returns true.
    qsizetype start = 0;
    const qsizetype size = text.size();
    while (start < size) {
        while (start < size && text.at(start).isSpace()) ++start;
        if (start < size && text.at(start) == QLatin1Char('-')) return true;
        // Stops on the line separator itself, which the whitespace skip of the next pass steps
        // over. A dash further along a line, as in "well-known", is passed here and does not
        // count.
        while (start < size && text.at(start) != QLatin1Char('\n') && text.at(start) != QLatin1Char('\r') &&
               text.at(start) != QChar(0x2028) && text.at(start) != QChar(0x2029) && text.at(start) != QChar(0x85))
            ++start;
    }
    return false;
}

// Swallows a modified Return and repeated keys, the keys that may still be
// coming from the import when its alert appears.
class ImportKeyGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt sends ShortcutOverride ahead of the key press to ask whether the widget wants the key
        // itself. Both are watched so the key acts neither as a shortcut nor as a press.
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            // Keypad Enter carries KeypadModifier by itself, so that bit is masked out; a plain
            // Enter on either part of the keyboard can still press OK.
            if (key->isAutoRepeat() || (enter && (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)) {
                event->accept();
                // A key press is stopped here by returning true. For ShortcutOverride the accept
                // is the answer, and the event may travel on; the press that follows it is then
                // caught.
                return event->type() == QEvent::KeyPress;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// Adds an "s" unless n is exactly 1: "1 task", but "0 tasks" and "3 tasks". It suits words with a
// regular plural.
QString plural(int n, const char* word) {
    return QStringLiteral("%1 %2%3").arg(QString::number(n), QLatin1String(word), n == 1 ? QString() : QStringLiteral("s"));
}

// The editor refuses a paste or drop that is too long or unreadable before
// it takes it in: a multi-megabyte line would stall its layout.
class ImportTextEdit : public QPlainTextEdit {
public:
    using Check = std::function<bool(const QString&)>;
    // The check returns true to let the text in. Nothing is reported here on refusal, so the check
    // itself has to tell the user why.
    ImportTextEdit(Check check, QWidget* parent) : QPlainTextEdit(parent), m_check(std::move(check)) {}

protected:
    void insertFromMimeData(const QMimeData* source) override {
        // Returning without the base call leaves the document and its undo history as they were.
        // Data that offers no text goes straight to the base class.
        if (source && source->hasText() && !m_check(source->text())) return;
        QPlainTextEdit::insertFromMimeData(source);
    }

private:
    Check m_check;
};

}  // namespace

TaskImportView::TaskImportView(BoardState& board, QWidget* parent) : QDialog(parent), m_board(board) {
    setObjectName(QStringLiteral("TaskImportViewSheet"));
    setWindowTitle(QStringLiteral("Import Tasks"));
    setAccessibleName(QStringLiteral("Import Tasks"));
    setFixedSize(600, 400);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    layout->addLayout(sheetchrome::headerRow(this, QStringLiteral("Import Tasks"), &m_close));
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages, 1);
    // The order fixes the page numbers: 0 is the editor and 1 the preview. isPreviewMode,
    // parseInput, showInputMessage and the Back button rely on these numbers.
    m_pages->addWidget(buildInputPage());
    m_pages->addWidget(buildPreviewPage());
    // Connects widgets from both pages, so it has to come after both are built.
    connectControls();

    fillPickers();
    // No signal has set the buttons yet, so their first state is worked out here. The editor is
    // empty, which leaves Preview off.
    syncPreviewButton();
    syncPasteButton();
}

QWidget* TaskImportView::buildInputPage() {
    auto* input = new QWidget(m_pages);
    auto* in = new QVBoxLayout(input);
    in->setContentsMargins(0, 0, 0, 0);
    in->setSpacing(8);
    in->addWidget(sheetchrome::caption(QStringLiteral("Paste your tasks in markdown checkbox format"), input));
    m_input = new ImportTextEdit(
        [this](const QString& text) {
            const QString reason = unreadableReason(text);
            if (!reason.isEmpty()) showInputMessage(reason);
            return reason.isEmpty();
        },
        input);
    // The paste keys read the clipboard off the main thread, bounded, so a
    // huge text is refused before it is fetched or laid out.
    new BoundedPaste(
        m_input, maxInputLength, [] { return tooLongReason(std::nullopt); },
        [this](const QString& reason) { showInputMessage(reason); });
    m_input->setObjectName(QStringLiteral("taskInput"));
    m_input->setAccessibleName(QStringLiteral("Task input area"));
    m_input->setAccessibleDescription(QStringLiteral("Paste your tasks here. Format: - [ ] Task name"));
    // Tab moves on to the next control instead of typing a tab, so the keyboard can leave the
    // editor.
    m_input->setTabChangesFocus(true);
    in->addWidget(m_input, 1);
    auto* examples = sheetchrome::caption(QStringLiteral("Examples:"), input, true);
    in->addWidget(examples);
    for (const char* example : {"- [ ] Review quarterly reports #urgent", "- [x] Call dentist #health"}) {
        auto* line = plainLabel(QStringLiteral("• \"") + QString::fromUtf8(example) + QStringLiteral("\""), input);
        line->setFont(scaled(line->font(), 0.85));
        QPalette pal = line->palette();
        pal.setColor(QPalette::WindowText, pal.color(QPalette::Link));
        line->setPalette(pal);
        in->addWidget(line);
    }
    m_inputMessage = messageLabel(QStringLiteral("inputMessage"), input, this);
    in->addWidget(m_inputMessage);
    in->addLayout(buildInputButtons(input));
    return input;
}

QHBoxLayout* TaskImportView::buildInputButtons(QWidget* page) {
    auto* inButtons = new QHBoxLayout;
    m_paste = new QPushButton(QStringLiteral("Paste from Clipboard"), page);
    // Push buttons in a QDialog are auto-default unless told otherwise, and a plain Return could
    // then press one. The sheet's other push buttons turn it off too, leaving Ctrl+Return as the
    // key that goes on.
    m_paste->setAutoDefault(false);
    inButtons->addWidget(m_paste);
    // readClipboard also gives this text to the Paste button as its accessible description, so
    // rewording it here changes both.
    m_readingStatus = sheetchrome::caption(QStringLiteral("Reading the clipboard…"), page, true);
    m_readingStatus->setObjectName(QStringLiteral("readingStatus"));
    m_readingStatus->setAccessibleName(m_readingStatus->text());
    m_readingStatus->hide();
    inButtons->addWidget(m_readingStatus);
    inButtons->addStretch(1);
    m_inputCancel = new QPushButton(QStringLiteral("Cancel"), page);
    m_inputCancel->setAutoDefault(false);
    m_inputCancel->setToolTip(QStringLiteral("Ctrl+Esc"));
    inButtons->addWidget(m_inputCancel);
    m_previewButton = new QPushButton(QStringLiteral("Preview"), page);
    m_previewButton->setAutoDefault(false);
    m_previewButton->setToolTip(QStringLiteral("Ctrl+Return"));
    sheetchrome::makeProminent(m_previewButton);
    inButtons->addWidget(m_previewButton);
    return inButtons;
}

QWidget* TaskImportView::buildPreviewPage() {
    auto* preview = new QWidget(m_pages);
    auto* pv = new QVBoxLayout(preview);
    pv->setContentsMargins(0, 0, 0, 0);
    pv->setSpacing(8);
    pv->addWidget(buildPreviewPanel(preview), 1);

    pv->addWidget(sheetchrome::caption(QStringLiteral("Import options"), preview));
    auto* options = new QHBoxLayout;
    options->addWidget(plainLabel(QStringLiteral("Column:"), preview));
    // Stays empty until fillPickers runs, after both pages exist.
    m_columnPicker = new QComboBox(preview);
    m_columnPicker->setAccessibleName(QStringLiteral("Column"));
    m_columnPicker->setFixedWidth(200);
    options->addWidget(m_columnPicker);
    options->addStretch(1);
    options->addWidget(plainLabel(QStringLiteral("Swimlane:"), preview));
    m_lanePicker = new QComboBox(preview);
    m_lanePicker->setAccessibleName(QStringLiteral("Swimlane"));
    m_lanePicker->setFixedWidth(200);
    options->addWidget(m_lanePicker);
    pv->addLayout(options);
    m_previewMessage = messageLabel(QStringLiteral("previewMessage"), preview, this);
    pv->addWidget(m_previewMessage);
    pv->addLayout(buildPreviewButtons(preview));
    return preview;
}

QFrame* TaskImportView::buildPreviewPanel(QWidget* page) {
    auto* panel = new QFrame(page);
    panel->setObjectName(QStringLiteral("previewPanel"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto* pl = new QVBoxLayout(panel);
    pl->setContentsMargins(8, 8, 8, 8);
    auto* summaryRow = new QHBoxLayout;
    m_summary = plainLabel(QString(), panel);
    m_summary->setFont(scaled(m_summary->font(), 1.0, true));
    summaryRow->addWidget(m_summary);
    summaryRow->addStretch(1);
    m_figures = sheetchrome::caption(QString(), panel, true);
    summaryRow->addWidget(m_figures);
    pl->addLayout(summaryRow);
    m_limitNote = plainLabel(QString(), panel);
    m_limitNote->setFont(scaled(m_limitNote->font(), 0.85));
    m_limitNote->setStyleSheet(sheetchrome::noteStyle(this));
    m_limitNote->hide();
    pl->addWidget(m_limitNote);
    m_list = new QListWidget(panel);
    m_list->setAccessibleName(QStringLiteral("Tasks to import"));
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // The list is for reading, so it takes no keyboard focus and Tab goes past it to the pickers.
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setFrameShape(QFrame::NoFrame);
    pl->addWidget(m_list, 1);
    return panel;
}

QHBoxLayout* TaskImportView::buildPreviewButtons(QWidget* page) {
    auto* pvButtons = new QHBoxLayout;
    m_back = new QPushButton(QStringLiteral("Back to Edit"), page);
    m_back->setAutoDefault(false);
    pvButtons->addWidget(m_back);
    pvButtons->addStretch(1);
    m_previewCancel = new QPushButton(QStringLiteral("Cancel"), page);
    m_previewCancel->setAutoDefault(false);
    m_previewCancel->setToolTip(QStringLiteral("Ctrl+Esc"));
    pvButtons->addWidget(m_previewCancel);
    m_import = new QPushButton(QStringLiteral("Import"), page);
    m_import->setAutoDefault(false);
    m_import->setToolTip(QStringLiteral("Ctrl+Return"));
    sheetchrome::makeProminent(m_import);
    pvButtons->addWidget(m_import);
    return pvButtons;
}

void TaskImportView::connectControls() {
    connect(m_paste, &QPushButton::clicked, this, &TaskImportView::pasteFromClipboard);
    connect(m_inputCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_previewCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_previewButton, &QPushButton::clicked, this, &TaskImportView::parseInput);
    // Going back keeps the editor's text. m_parsedTasks is left alone too, and the next Preview
    // replaces it.
    connect(m_back, &QPushButton::clicked, this, [this] {
        m_pages->setCurrentIndex(0);
        m_input->setFocus();
    });
    connect(m_import, &QPushButton::clicked, this, &TaskImportView::importTasks);
    // This is what ends the state showInputMessage sets up: a change of text re-evaluates the
    // Preview button and removes the message. Setting the text from paste() passes through here as
    // well.
    connect(m_input, &QPlainTextEdit::textChanged, this, [this] {
        syncPreviewButton();
        m_inputMessage->hide();
    });
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, &TaskImportView::syncPasteButton);
    sheetchrome::addKeys(this, [this] { onCtrlReturn(); });
}

void TaskImportView::syncPasteButton() {
    // Clipboard changes during a read must not switch the button back on; onClipboardRead sets it
    // once the answer is in.
    if (m_reading) return;
    // From the clipboard's formats only: its text may be megabytes.
    m_paste->setEnabled(ClipboardManager::shared().clipboardHasText());
}

// Judges by the text actually read, not by the formats on offer: a clipboard that offers text but
// holds an empty string turns the button off.
void TaskImportView::syncPasteButtonTo(const std::optional<QString>& text) {
    m_paste->setEnabled(text && !text->isEmpty());
}

bool TaskImportView::isPreviewMode() const { return m_pages->currentIndex() == 1; }

std::optional<QUuid> TaskImportView::selectedColumnId() const {
    // The no-choice row is inserted without user data, so its QVariant is invalid and becomes
    // nullopt, which importTasks passes on to let the board decide. The tooltip on that row sits
    // under another role and does not count as data.
    const QVariant id = m_columnPicker->currentData();
    return id.isValid() ? std::optional<QUuid>(id.toUuid()) : std::nullopt;
}

std::optional<QUuid> TaskImportView::selectedSwimLaneId() const {
    const QVariant id = m_lanePicker->currentData();
    return id.isValid() ? std::optional<QUuid>(id.toUuid()) : std::nullopt;
}

void TaskImportView::fillPickers() {
    for (const Column& column : m_board.columns()) m_columnPicker->addItem(column.name, column.id);
    for (const SwimLane& lane : m_board.swimLanes()) m_lanePicker->addItem(lane.name, lane.id);
    // The no-choice row leaves the place to the board. A column or lane of
    // its own named "Default" (the board's first lane is) would read the
    // same, so the row then says what it is.
    const auto addNoChoice = [](QComboBox* picker, const QString& tip) {
        // Has to run before the insert, or it would find the new row itself. MatchFixedString
        // ignores case, so a column named "default" also brings out the longer label.
        const bool named = picker->findText(QStringLiteral("Default"), Qt::MatchFixedString) >= 0;
        picker->insertItem(0, named ? QStringLiteral("Default (automatic)") : QStringLiteral("Default"));
        picker->setItemData(0, tip, Qt::ToolTipRole);
        // The first item added to an empty combo box becomes current, and inserting a row above it
        // moves the selection along to row 1. Without this line the sheet would open on the
        // board's first column or lane.
        picker->setCurrentIndex(0);
    };
    addNoChoice(m_columnPicker, QStringLiteral("The board chooses the column"));
    addNoChoice(m_lanePicker, QStringLiteral("The board chooses the swimlane"));
}

void TaskImportView::syncPreviewButton() { m_previewButton->setEnabled(!m_input->toPlainText().trimmed().isEmpty()); }

void TaskImportView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog gets a show event each time it is shown again; the clipboard is read by itself just
    // the first time, so later shows leave the user's text alone.
    if (m_appeared) return;
    m_appeared = true;
    // Whatever text the clipboard holds is taken as soon as it arrives; the
    // editor is ready for typing meanwhile.
    m_input->setFocus();
    readClipboard(true);
}

void TaskImportView::keyPressEvent(QKeyEvent* event) {
    // Escape alone is not Cancel here (Ctrl+Esc is).
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // QDialog rejects on a plain Escape, so the key is consumed before the base class sees it.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TaskImportView::onCtrlReturn() {
    if (!isPreviewMode()) {
        // The button's state is the gate for the key as well. After a refusal showInputMessage has
        // turned Preview off, so Ctrl+Return does nothing until the text changes.
        if (m_previewButton->isEnabled()) parseInput();
    } else if (m_import->isEnabled()) {
        importTasks();
    }
}

QString TaskImportView::tooLongReason(std::optional<qsizetype> length) {
    // The length is known when the whole text is at hand. A bounded read gives up past the limit
    // without a total, so nullopt yields "more than" the limit instead.
    const QString size = length ? QStringLiteral("%1 characters").arg(QLocale().toString(qlonglong(*length)))
                                : QStringLiteral("more than %1 characters").arg(QLocale().toString(maxInputLength));
    return QStringLiteral("This text is too long to import (%1). A list can hold at most %2 characters; import it "
                          "in smaller parts.")
        .arg(size, QLocale().toString(maxInputLength));
}

QString TaskImportView::unreadableReason(const QString& text) {
    // An empty result means the text is fine. Length goes first, so the character scans below
    // never run over an oversized text; a text of exactly maxInputLength passes.
    if (text.size() > maxInputLength) return tooLongReason(text.size());
    // Bytes that were not valid UTF-8 arrive as replacement characters;
    // stray surrogates and NUL characters come from binary data.
    if (!text.isValidUtf16() || text.contains(QChar::ReplacementCharacter) || text.contains(QChar(0)))
        return QStringLiteral("This text contains characters that could not be read (it is not valid UTF-8 "
                              "text). Copy the list again from where it was written.");
    return {};
}

void TaskImportView::showInputMessage(const QString& text) {
    // The message label lives on the input page, so that page is brought up first.
    m_pages->setCurrentIndex(0);
    m_inputMessage->setText(text);
    m_inputMessage->show();
    // Nothing to preview until the text changes (which also hides the message).
    m_previewButton->setEnabled(false);
}

// Not an opening read: the user asked for this paste, so the result replaces what the editor
// holds.
void TaskImportView::pasteFromClipboard() { readClipboard(false); }

void TaskImportView::readClipboard(bool opening) {
    if (m_reading) return;
    // Set before the request goes out, so it holds however soon the answer comes.
    m_reading = true;
    m_paste->setEnabled(false);
    m_paste->setAccessibleDescription(m_readingStatus->text());
    m_readingStatus->show();
    // Bounded: the text is never held beyond what the sheet accepts.
    ClipboardManager::shared().readFromClipboard(maxInputLength, this, [this, opening](const ClipboardRead& read) {
        onClipboardRead(read, opening);
    });
}

void TaskImportView::onClipboardRead(const ClipboardRead& read, bool opening) {
    m_reading = false;
    m_readingStatus->hide();
    m_paste->setAccessibleDescription(QString());
    // Text typed (or previewed) while the clipboard was being read is the
    // user's choice: what arrives afterwards does not replace it.
    const bool userWentOn = opening && (isPreviewMode() || !m_input->toPlainText().isEmpty());
    switch (read.status) {
    case ClipboardRead::Status::text:
        syncPasteButtonTo(read.text);
        // paste() goes on to the preview, so a successful read takes the user from an empty editor
        // straight to the task list.
        if (!read.text.isEmpty() && !userWentOn) paste(read.text);
        break;
    case ClipboardRead::Status::noText:
        syncPasteButtonTo(std::nullopt);
        break;
    case ClipboardRead::Status::tooLong:
        // The clipboard does hold text, so the button stays usable and another press reads afresh.
        m_paste->setEnabled(true);
        if (!userWentOn) showInputMessage(tooLongReason(std::nullopt));
        break;
    case ClipboardRead::Status::failed:
        m_paste->setEnabled(true);
        // Logged even when the user has typed meanwhile; the message on the sheet is held back in
        // that case.
        warning(QStringLiteral("Could not read the clipboard: %1").arg(read.problem));
        if (!userWentOn)
            showInputMessage(QStringLiteral("The clipboard could not be read: %1. Try Paste from Clipboard again.")
                                 .arg(read.problem));
        break;
    }
}

void TaskImportView::paste(const QString& text) {
    // Refused before it reaches the editor: a huge text would stall it.
    if (const QString reason = unreadableReason(text); !reason.isEmpty()) {
        showInputMessage(reason);
        return;
    }
    // setPlainText does not go through insertFromMimeData, so the editor's own check would not see
    // this text.
    m_input->setPlainText(text);
    parseInput();
}

void TaskImportView::parseInput() {
    const QString text = m_input->toPlainText();
    // Typed text has passed no check yet, and edits can push a pasted one over the limit, so it is
    // tested again here.
    if (const QString reason = unreadableReason(text); !reason.isEmpty()) {
        showInputMessage(reason);
        return;
    }
    const ParsedPlainTextTaskList list = PlainTextTaskParser().readTaskList(text);
    m_parsedTasks = list.tasks;
    // A line with no name ("- [ ]" alone) makes no task, as in quick entry.
    m_parsedTasks.removeIf([](const ParsedPlainTextTask& task) { return task.text.trimmed().isEmpty(); });
    // The parser's own count; nameless lines removed above are not added to it.
    m_droppedCount = list.droppedTaskLineCount;
    m_anyListLine = hasListLine(text);
    m_inputMessage->hide();
    fillPreview();
    m_pages->setCurrentIndex(1);
}

void TaskImportView::fillPreview() {
    // Text with no list line at all is most likely not a task list (a
    // paragraph, a copied password): the preview says it holds no tasks and
    // imports nothing.
    const bool noListLine = !m_parsedTasks.isEmpty() && !m_anyListLine;
    // m_parsedTasks keeps its entries even when none are shown. The disabled Import button is then
    // what stops importTasks from using them.
    const QList<ParsedPlainTextTask> shown = noListLine ? QList<ParsedPlainTextTask>() : m_parsedTasks;
    const int n = int(shown.size());
    int completed = 0;
    int tags = 0;
    // With the input page's two examples read as one task each, n is 2, completed is 0 + 1 = 1 and
    // tags is 1 + 1 = 2, and the button reads "Import 2 Tasks".
    for (const ParsedPlainTextTask& task : shown) {
        completed += task.isCompleted ? 1 : 0;
        tags += int(task.hashtags.size());
    }
    m_summary->setText(QStringLiteral("%1 tasks found").arg(n));
    m_figures->setText(QStringLiteral("%1 completed   %2 tags").arg(QString::number(completed), QString::number(tags)));
    m_limitNote->setText(
        QStringLiteral("Note: Import limited to %1 tasks (%2 additional tasks ignored)")
            .arg(QString::number(PlainTextTaskParser::taskLineLimit), QString::number(m_droppedCount)));
    m_limitNote->setVisible(m_droppedCount > 0 && !noListLine);

    m_list->clear();
    for (const ParsedPlainTextTask& task : shown) {
        auto* item = new QListWidgetItem(m_list);
        QWidget* row = taskRow(task, m_list);
        // A list item does not take its size from the widget set on it, so the row's size is
        // passed on by hand.
        item->setSizeHint(row->sizeHint());
        item->setData(Qt::AccessibleTextRole, row->accessibleName());
        m_list->setItemWidget(item, row);
    }

    if (noListLine) {
        m_previewMessage->setText(QStringLiteral("No checkbox lines found. Write each task on its own line as "
                                                 "\"- [ ] Task name\" (or \"- [x] Task name\" for a done task)."));
    }
    // Also clears the "no columns" message that an earlier import attempt may have left in this
    // label.
    m_previewMessage->setVisible(noListLine);
    m_import->setText(QStringLiteral("Import %1%2").arg(plural(n, "Task"),
                                                        showLimitWarning() && !noListLine ? QStringLiteral(" (Limited)") : QString()));
    m_import->setEnabled(n > 0 && !noListLine && !m_importing);
}

void TaskImportView::importTasks() {
    if (m_importing || m_parsedTasks.isEmpty() || !m_import->isEnabled()) return;
    // Checked before a task is stored and before m_importing is set, so turning back here leaves
    // nothing written and the import can be tried again.
    if (m_board.columns().isEmpty()) {
        m_previewMessage->setText(
            QStringLiteral("The board has no columns to import into. Add a column in Settings, then import again."));
        m_previewMessage->show();
        return;
    }
    // One import per sheet: the button stays off from here to the alert,
    // which closes the sheet.
    m_importing = true;
    m_import->setEnabled(false);

    const PlainTextTaskParser parser;
    PlainTextTaskManager& source = TaskManagerFactory::plainTextManager();
    QList<std::shared_ptr<PlainTextWorkItem>> stored;
    m_failedCount = 0;
    for (const ParsedPlainTextTask& parsed : m_parsedTasks) {
        std::shared_ptr<PlainTextWorkItem> task = parser.createWorkItem(parsed);
        // Only a stored task goes on the board: one that was not written
        // would vanish at the next start. The source takes it in as it is
        // stored, so the card can be changed at once.
        if (source.addTask(task)) {
            stored.append(task);
        } else {
            // One failure does not stop the run: the task is counted and logged, and the loop goes
            // on to the next.
            ++m_failedCount;
            error(QStringLiteral("Could not store imported task %1 (%2); it was not imported")
                      .arg(task->id(), parsed.text));
        }
    }
    // The board is not called when nothing was stored. The count reported is the one the board
    // returns, not the number of stored tasks.
    m_importedCount = stored.isEmpty() ? 0 : m_board.importPlainTextTasks(stored, selectedColumnId(), selectedSwimLaneId());

    // If one of three tasks fails to store and the board takes the other two, this reads "2 tasks
    // have been imported successfully." followed by "1 task could not be saved and was not
    // imported."
    QString message = QStringLiteral("%1 tasks have been imported successfully.").arg(m_importedCount);
    if (m_failedCount > 0)
        message += QStringLiteral("\n\n%1 could not be saved and %2 not imported. Check the log for details.")
                       .arg(plural(m_failedCount, "task"), m_failedCount == 1 ? QStringLiteral("was") : QStringLiteral("were"));
    auto* box = new QMessageBox(m_failedCount > 0 ? QMessageBox::Warning : QMessageBox::Information,
                                QStringLiteral("Tasks Imported"), message, QMessageBox::Ok, this);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("importConfirmation"));
    // The alert is read before it goes: the keys that imported (a second
    // Ctrl+Return, a held key's repeats) do not press its OK.
    auto* guard = new ImportKeyGuard(box);
    box->installEventFilter(guard);
    // Key presses go to the focused widget first, which may be the OK button, so watching the box
    // alone would not be enough. The guard is a child of the box and goes with it.
    for (QAbstractButton* button : box->buttons()) button->installEventFilter(guard);
    // finished is emitted however the alert is closed, so the sheet closes with it by OK or by
    // Escape.
    connect(box, &QMessageBox::finished, this, &QDialog::accept);
    m_confirmation = box;
    // open() returns at once instead of waiting for an answer. That is why the box is on the heap,
    // deletes itself on close and ends the sheet through a signal.
    box->open();
}
