/*
 * Keeps the start of the app waiting while the board database opens, and shows a window if that
 * takes long. waitForDatabase() runs a local event loop that ends with finished(), which comes
 * either from poll() once the opening is over or from quit() when the user gives up. m_done lets
 * only the first of the two count, and m_quitChosen tells the caller which one it was.
 */
#include "ui/app/StartupWindow.h"

#include "core/persistence/PersistenceManager.h"
#include "platform/Announcer.h"
#include "ui/app/MainWindow.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

StartupWindow::StartupWindow(PersistenceManager& persistence, QWidget* parent)
    : QWidget(parent), m_persistence(persistence) {
    setObjectName(QStringLiteral("StartupWindow"));
    setWindowTitle(QStringLiteral("Brevant"));
    setAccessibleName(QStringLiteral("Brevant"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    // Where the main window will open, so the start does not jump about.
    resize(MainWindow::defaultWidth, MainWindow::defaultHeight);
    // Needs the size set above. On a free area of 1920 × 1040 at the origin the centres are (959,
    // 519) and (499, 349), so the window goes to (460, 170).
    if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(48, 48, 48, 48);
    layout->setSpacing(16);
    layout->addStretch(1);
    m_headline = new QLabel(QStringLiteral("Loading your board..."), this);
    m_headline->setObjectName(QStringLiteral("startupHeadline"));
    QFont headline = m_headline->font();
    headline.setBold(true);
    headline.setPointSizeF(headline.pointSizeF() * 1.15);
    m_headline->setFont(headline);
    m_headline->setAlignment(Qt::AlignCenter);
    m_headline->setWordWrap(true);
    auto* progress = new QProgressBar(this);
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setMaximumWidth(240);
    progress->setAccessibleName(QStringLiteral("Loading"));
    m_details = new QLabel(this);
    m_details->setObjectName(QStringLiteral("startupDetails"));
    m_details->setAlignment(Qt::AlignCenter);
    m_details->setWordWrap(true);
    m_details->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_details->setForegroundRole(QPalette::PlaceholderText);
    m_details->hide();
    m_quit = new QPushButton(QStringLiteral("Quit"), this);
    m_quit->setObjectName(QStringLiteral("startupQuitButton"));
    m_quit->setAccessibleName(QStringLiteral("Quit"));
    m_quit->setAccessibleDescription(QStringLiteral("Quits Brevant without waiting for the board database"));
    m_quit->hide();
    connect(m_quit, &QPushButton::clicked, this, &StartupWindow::quit);
    layout->addWidget(m_headline);
    layout->addWidget(progress, 0, Qt::AlignHCenter);
    layout->addWidget(m_details);
    layout->addWidget(m_quit, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    m_poll = new QTimer(this);
    m_poll->setInterval(100);
    connect(m_poll, &QTimer::timeout, this, &StartupWindow::poll);
    m_poll->start();
    // Comes last because poll() uses the labels, the button and the timer. If the opening has
    // already ended, finished() is emitted here, before anyone can be connected to it.
    poll();
}

StartupWindow::~StartupWindow() = default;

// Answers false only when the user chose to quit. True means that the opening is over, not that it
// succeeded.
bool StartupWindow::waitForDatabase(PersistenceManager& persistence, int showAfterMs,
                                    const std::function<void(StartupWindow&)>& shown) {
    if (!persistence.isOpening()) return true;
    StartupWindow window(persistence);
    QEventLoop loop;
    connect(&window, &StartupWindow::finished, &loop, &QEventLoop::quit);
    // The start goes on the moment the opening ends, not at the next look
    // of the poll, which only follows the wait for another program's lock.
    QFutureWatcher<void> opened;
    connect(&opened, &QFutureWatcherBase::finished, &window, &StartupWindow::poll);
    opened.setFuture(persistence.opening());
    // The window is the context object, so the timer cannot fire into these local variables after
    // they are gone. An opening that ends within the delay never shows the window.
    QTimer::singleShot(showAfterMs, &window, [&] {
        if (window.m_done) return;
        window.show();
        if (shown) shown(window);
    });
    // quit() on a loop that is not running yet has no effect, so a finish that came during
    // construction would leave exec() waiting for a signal already sent.
    if (!window.m_done) loop.exec();
    return !window.m_quitChosen;
}

void StartupWindow::poll() {
    // Both the timer and the future watcher call this, so the second call after the end has to do
    // nothing.
    if (m_done) return;
    if (!m_persistence.isOpening()) {
        m_done = true;
        m_poll->stop();
        emit finished();
        return;
    }
    const bool waiting = m_persistence.isWaitingForLock();
    if (waiting == m_quit->isVisible()) return;
    if (waiting) {
        m_headline->setText(QStringLiteral("The board database is in use by another program"));
        m_details->setText(QStringLiteral("%1\n\nBrevant goes on as soon as that program lets go of it. Close the "
                                          "other program or let it finish, or quit Brevant.")
                               .arg(m_persistence.databasePath()));
        Announcer::shared().announce(m_headline->text(), Announcer::Priority::High);
    } else {
        m_headline->setText(QStringLiteral("Loading your board..."));
    }
    m_details->setVisible(waiting);
    m_quit->setVisible(waiting);
    if (waiting) m_quit->setFocus();
}

// Reached from the button and from closing the window. m_quitChosen must be set before finished()
// is emitted, as waitForDatabase() reads it once its loop ends.
void StartupWindow::quit() {
    if (m_done) return;
    m_done = true;
    m_quitChosen = true;
    m_poll->stop();
    // Ends the wait for the other program's lock, so the opening is not left waiting for it after
    // the user gave up.
    m_persistence.stopWaitingForLock();
    emit finished();
}

// If the opening ended first, quit() returns at once and a late close does not turn the answer
// into a quit.
void StartupWindow::closeEvent(QCloseEvent* event) {
    // Closing the window is quitting: there is nothing else to go on to.
    quit();
    event->accept();
}
