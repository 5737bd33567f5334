#include "ui/app/BoardLoadingView.h"

#include "core/board/BoardState.h"
#include "core/updates/Bundle.h"
#include "platform/StartupTimeline.h"
#include "ui/app/LoadingView.h"
#include "ui/common/BusySpinner.h"
#include "ui/common/ScreenStates.h"

#include <QLabel>
#include <QPaintEvent>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

namespace {
int stepFrameIntervalMs = 100;
}  // namespace

int BoardLoadingView::stepFrameInterval() { return stepFrameIntervalMs; }

void BoardLoadingView::setStepFrameInterval(int ms) { stepFrameIntervalMs = ms; }

QString BoardLoadingView::buildNumber() {
    const auto info = Bundle::main().infoDictionary();
    const QVariant build = info ? info->value(QStringLiteral("CFBundleVersion")) : QVariant();
    return build.typeId() == QMetaType::QString ? build.toString() : QStringLiteral("1");
}

BoardLoadingView::BoardLoadingView(BoardState& board, QWidget* parent) : QWidget(parent), m_board(board) {
    setObjectName(QStringLiteral("boardLoadingView"));
    setAccessibleName(QStringLiteral("Loading"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    QVBoxLayout* layout = ScreenStates::centredColumn(this, 20);
    const auto highlight = [](const QPalette& palette) { return palette.color(QPalette::Highlight); };
    ScreenStates::addPart(layout, ScreenStates::symbol(QStringLiteral("square.grid.3x3.square"), 60, this, highlight));
    m_title = new QLabel(titleText(), this);
    m_title->setObjectName(QStringLiteral("loadingTitle"));
    QFont headline = m_title->font();
    headline.setBold(true);
    headline.setPointSizeF(headline.pointSizeF() * 1.15);
    m_title->setFont(headline);
    m_title->setAlignment(Qt::AlignCenter);
    ScreenStates::addPart(layout, m_title);
    auto* progressBox = new QWidget(this);
    auto* progressLayout = new QVBoxLayout(progressBox);
    progressLayout->setContentsMargins(0, 10, 0, 0);
    progressLayout->setSpacing(8);
    m_bar = new QProgressBar(progressBox);
    m_bar->setRange(0, 1000);
    m_bar->setFixedWidth(200);
    m_bar->setTextVisible(false);
    m_bar->setAccessibleName(QStringLiteral("Loading progress"));
    m_percent = new QLabel(progressBox);
    m_percent->setObjectName(QStringLiteral("loadingPercent"));
    m_percent->setForegroundRole(QPalette::PlaceholderText);
    // Before any progress: the platform's indeterminate indicator, scaled by
    // 1.2. It turns a step at a time, so it draws few frames.
    m_spinner = new BusySpinner(29, progressBox);
    m_spinner->setObjectName(QStringLiteral("loadingSpinner"));
    m_spinner->setAccessibleName(QStringLiteral("Loading progress"));
    progressLayout->addWidget(m_spinner, 0, Qt::AlignHCenter);
    progressLayout->addWidget(m_bar, 0, Qt::AlignHCenter);
    progressLayout->addWidget(m_percent, 0, Qt::AlignHCenter);
    ScreenStates::addPart(layout, progressBox);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("loadingStatus"));
    m_status->setForegroundRole(QPalette::PlaceholderText);
    m_status->setWordWrap(true);
    ScreenStates::addPart(layout, m_status);
    ScreenStates::endColumn(layout);
    connect(&m_board, &BoardState::loadingProgressChanged, this, &BoardLoadingView::sync);
    connect(&m_board, &BoardState::loadingStatusMessageChanged, this, &BoardLoadingView::sync);
    connect(&m_board, &BoardState::loadingStateChanged, this, &BoardLoadingView::sync);
    m_stepDue.setSingleShot(true);
    m_stepDue.setTimerType(Qt::PreciseTimer);
    connect(&m_stepDue, &QTimer::timeout, this, &BoardLoadingView::showState);
    showState();
}

QString BoardLoadingView::titleText() const {
    return QStringLiteral("Loading Brevant v") + Bundle::main().releaseVersionNumber() + QLatin1Char('-') + buildNumber();
}

void BoardLoadingView::sync() {
    // A frame drawn soon after the one before waits until the display has
    // taken that one, and the load, on this thread, waits with it: a step
    // that comes sooner is shown once the interval is over (or with the last
    // step, which is drawn at once). One wait at most: what is due then is
    // shown, however often this screen painted meanwhile.
    if (m_board.loadingProgress() < BoardState::finalizingProgress) {
        if (m_stepDue.isActive()) return;
        const qint64 since = m_sincePainted.isValid() ? m_sincePainted.elapsed() : stepFrameIntervalMs;
        if (since < stepFrameIntervalMs) {
            m_stepDue.start(int(stepFrameIntervalMs - since));
            return;
        }
    }
    showState();
}

void BoardLoadingView::showState() {
    m_stepDue.stop();
    const double progress = m_board.loadingProgress();
    if (progress > 0) {
        m_bar->setValue(int(std::lround(qBound(0.0, progress, 1.0) * 1000)));
        m_percent->setText(LoadingView::percentText(progress));
    }
    m_spinner->setVisible(progress <= 0);
    m_bar->setVisible(progress > 0);
    m_percent->setVisible(progress > 0);
    const QString message = m_board.loadingStatusMessage();
    m_status->setText(message.isEmpty() ? QStringLiteral("Preparing your board...") : message);
    // The load goes on with long steps on this thread (building and placing
    // the tasks): each step's progress is drawn now, before the step, or it
    // would not be seen until the load ends. Once per new value: the status
    // text of a step is set before its progress.
    if (progress == m_drawnProgress) return;
    if (isVisible() && window()->windowHandle() && window()->windowHandle()->isExposed()) {
        m_drawnProgress = progress;
        repaint();
    }
}

void BoardLoadingView::paintEvent(QPaintEvent* event) {
    m_sincePainted.start();
    QWidget::paintEvent(event);
    // The progress a start showed, for a program that watches starts.
    if (StartupTimeline::enabled())
        StartupTimeline::mark("loading-painted:" + QByteArray::number(qRound(m_board.loadingProgress() * 100)));
    emit painted();
}
