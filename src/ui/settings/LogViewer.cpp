/*
 * Shows the log in a dialog that switches between a loading, an empty and a text page. Each
 * showing and each refresh starts a read on a worker thread, and its result reaches showContent()
 * only if no newer read or clear has begun since. Clearing also runs on a worker and then joins
 * the same refresh path. The generation counter ties these together, and the last text loaded is
 * kept for copying.
 */
#include "ui/settings/LogViewer.h"

#include "core/services/FileLogger.h"
#include "platform/ContextContinuation.h"
#include "platform/IconMap.h"
#include "platform/Pasteboard.h"
#include "platform/Workspace.h"
#include "ui/common/FixedPitchFont.h"
#include "ui/common/ScreenStates.h"
#include "ui/common/SlicedTextFill.h"
#include "ui/settings/SettingsStyle.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <utility>

namespace {
// The object name is what button() searches by; the title doubles as the accessible name.
QToolButton* toolButton(const QString& name, const QString& title, const QString& symbol, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(title);
    button->setIcon(IconMap::shared().icon(symbol));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(false);
    button->setAccessibleName(title);
    return button;
}
}  // namespace

// An empty reader selects the file logger's own function. A given one is called on a worker
// thread, so it must not touch widgets.
LogViewer::LogViewer(QWidget* parent, Reader reader)
    : QDialog(parent),
      m_read(reader ? std::move(reader) : Reader(&FileLogger::getLogFileContents)),
      m_stack(new QStackedWidget(this)),
      m_progress(new QProgressBar(this)),
      m_text(new QPlainTextEdit(this)) {
    setObjectName(QStringLiteral("LogViewerView"));
    setWindowTitle(QStringLiteral("Log Viewer"));
    setFixedSize(800, 600);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setBackgroundRole(QPalette::Window);
    bar->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    QToolButton* refresh = toolButton(QStringLiteral("refresh"), QStringLiteral("Refresh"),
                                      QStringLiteral("arrow.clockwise"), bar);
    refresh->setToolTip(QStringLiteral("Refresh (Ctrl+R)"));
    QToolButton* clear = toolButton(QStringLiteral("clearLogs"), QStringLiteral("Clear Logs"), QStringLiteral("trash"), bar);
    clear->setToolTip(QStringLiteral("Clear Logs (Ctrl+Shift+K)"));
    row->addWidget(refresh);
    row->addWidget(clear);
    row->addStretch(1);
    // Decided once, at construction: without a log file the button does not exist, and
    // button("showInFileManager") returns null.
    if (FileLogger::fileURL()) {
        QToolButton* reveal = toolButton(QStringLiteral("showInFileManager"), QStringLiteral("Show in File Manager"),
                                         QStringLiteral("folder"), bar);
        connect(reveal, &QToolButton::clicked, this, &LogViewer::showInFileManager);
        row->addWidget(reveal);
    }
    QToolButton* copy = toolButton(QStringLiteral("copy"), QStringLiteral("Copy to Clipboard"),
                                   QStringLiteral("doc.on.doc"), bar);
    QToolButton* close = toolButton(QStringLiteral("close"), QStringLiteral("Close"), QStringLiteral("xmark.circle"), bar);
    close->setToolTip(QStringLiteral("Close (Esc)"));
    row->addWidget(copy);
    row->addWidget(close);
    layout->addWidget(bar);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    // A range of 0 to 0 turns the bar into a busy indicator, as the length of a read is not known.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setAccessibleName(QStringLiteral("Loading log"));
    m_progress->setMinimumWidth(200);
    m_progress->setMaximumWidth(200);
    QWidget* loadingPage = ScreenStates::statePage(m_stack, QStringLiteral("loading"), 0, {m_progress});

    QLabel* none = SettingsStyle::label(QStringLiteral("No logs available."), SettingsStyle::headlineFont(), true, m_stack);
    m_empty = ScreenStates::statePage(m_stack, QStringLiteral("empty"), 6,
                                      {ScreenStates::symbol(QStringLiteral("text.append"), 40, m_stack), none});

    m_text->setObjectName(QStringLiteral("text"));
    m_text->setReadOnly(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setFont(fixedPitchFont());
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_text->setAccessibleName(QStringLiteral("Log text"));
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->document()->setDocumentMargin(12);
    // A log of megabytes goes in a slice a turn; the window answers meanwhile.
    m_fill = new SlicedTextFill(m_text);

    // The loading page must be added first, because setLoading() selects it by index 0. The other
    // two are selected by pointer.
    m_stack->addWidget(loadingPage);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_text);
    m_stack->setBackgroundRole(QPalette::Base);
    m_stack->setAutoFillBackground(true);
    layout->addWidget(m_stack, 1);
    m_stack->setCurrentWidget(m_empty);

    connect(refresh, &QToolButton::clicked, this, &LogViewer::refreshLogContent);
    connect(clear, &QToolButton::clicked, this, &LogViewer::clearLogFile);
    connect(copy, &QToolButton::clicked, this, &LogViewer::copyToClipboard);
    connect(close, &QToolButton::clicked, this, &LogViewer::reject);
    // A QShortcut works for the whole window by default, so the keys act whichever child has the
    // focus.
    auto* refreshKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
    connect(refreshKey, &QShortcut::activated, this, &LogViewer::refreshLogContent);
    auto* clearKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K), this);
    connect(clearKey, &QShortcut::activated, this, &LogViewer::clearLogFile);
    // Escape closes through QDialog's own handling.
}

// Reloads at each show event, so a dialog that is opened again does not stay on its old text.
void LogViewer::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    refreshLogContent();
}

void LogViewer::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange) {
        SettingsStyle::refreshColours(this);
    }
}

void LogViewer::refreshLogContent() {
    // Numbers this read. If reads 1 and 2 overlap and 1 finishes last, 1 no longer equals the
    // counter and its text is dropped.
    const quint64 generation = ++m_readGeneration;
    setLoading(true);
    QPointer<LogViewer> self(this);
    // The worker gets its own copy of the reader and never touches the dialog, which may close
    // meanwhile. A missing result becomes a sentence, which is shown and copied like log text and
    // does not lead to the empty page.
    thenIn(QtConcurrent::run([read = m_read] { return read().value_or(QStringLiteral("No log file found.")); }), this,
           [self, generation](const QString& text) {
               if (self && generation == self->m_readGeneration) self->showContent(text);
           });
}

void LogViewer::clearLogFile() {
    // Outdates any read still running, which could otherwise bring the old text back while the
    // file is being emptied.
    ++m_readGeneration;
    setLoading(true);
    // The file logger empties the file on its own worker; wait for that before
    // reading, so the reload never shows what was just cleared.
    QFuture<void> cleared = QtConcurrent::run([] {
        FileLogger::clearLogFile();
        FileLogger::waitUntilIdle();
    });
    // The refresh takes a new number of its own, so after several quick clears only the last
    // reload is shown.
    thenIn(cleared, this, [this] { refreshLogContent(); });
}

void LogViewer::copyToClipboard() {
    Pasteboard::shared().clear();
    // Takes the stored text, not the widget's, so the copy is complete even while slices are still
    // being filled in. During a reload this is still the previous text.
    Pasteboard::shared().setText(m_logContent);
}

void LogViewer::showInFileManager() {
    const std::optional<QString> file = FileLogger::fileURL();
    if (!file) return;
    // If the file itself cannot be revealed, its folder is tried instead.
    if (!Workspace::shared().revealInFileManager(*file)) Workspace::shared().revealInFileManager(QFileInfo(*file).absolutePath());
}

void LogViewer::setLoading(bool loading) {
    m_isLoading = loading;
    // With false the page stays as it is, since showContent() chooses between the empty and the
    // text page.
    if (loading) m_stack->setCurrentIndex(0);
    emit loadingChanged(loading);
}

// The text is stored before any signal goes out. loadingChanged(false) comes while the old page is
// still current, so a listener that needs the final page should wait for contentLoaded(), though
// slices may still be arriving then.
void LogViewer::showContent(const QString& text) {
    m_logContent = text;
    m_isLoading = false;
    emit loadingChanged(false);
    if (text.isEmpty()) {
        // Replaces the previous text as well, so the hidden text page does not keep an outdated
        // log.
        m_fill->setText(QString());
        m_stack->setCurrentWidget(m_empty);
    } else {
        m_fill->setText(text);
        m_stack->setCurrentWidget(m_text);
    }
    emit contentLoaded();
}

QString LogViewer::currentView() const { return m_stack->currentWidget()->objectName(); }

// Gives null for a name that no tool button has.
QToolButton* LogViewer::button(const QString& objectName) const { return findChild<QToolButton*>(objectName); }
