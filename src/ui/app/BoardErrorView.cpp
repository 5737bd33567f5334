/*
 * Builds a centred error screen whose texts and file button can change after it is made. The
 * constructor lays out the parts and fills in the description through its setter; Retry runs the
 * caller's callback, and setFilePath decides whether the button for the file's folder is offered.
 */
#include "ui/app/BoardErrorView.h"

#include "platform/Workspace.h"
#include "ui/common/ScreenStates.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

BoardErrorView::BoardErrorView(const QString& errorDescription, std::function<void()> retryAction, QWidget* parent)
    : QWidget(parent), m_retryAction(std::move(retryAction)) {
    setObjectName(QStringLiteral("boardErrorView"));
    setAccessibleName(QStringLiteral("Error Loading Data"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    QVBoxLayout* layout = ScreenStates::centredColumn(this, 20);
    // The symbol takes its colour as a function of the palette; this one ignores the palette and
    // stays the same red in light and dark themes.
    const auto red = [](const QPalette&) { return QColor(QStringLiteral("#D93025")); };
    ScreenStates::addPart(layout, ScreenStates::symbol(QStringLiteral("exclamationmark.triangle"), 60, this, red));
    auto* title = new QLabel(QStringLiteral("Error Loading Data"), this);
    QFont headline = title->font();
    headline.setBold(true);
    headline.setPointSizeF(headline.pointSizeF() * 1.15);
    title->setFont(headline);
    title->setAlignment(Qt::AlignCenter);
    ScreenStates::addPart(layout, title);
    m_description = new QLabel(this);
    m_description->setObjectName(QStringLiteral("errorDescription"));
    m_description->setForegroundRole(QPalette::PlaceholderText);
    m_description->setWordWrap(true);
    m_description->setContentsMargins(40, 0, 40, 0);
    // Lets the user select the error text and copy it.
    m_description->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_retry = new QPushButton(QStringLiteral("Retry"), this);
    m_retry->setObjectName(QStringLiteral("boardRetryButton"));
    m_retry->setDefault(true);
    m_retry->setAccessibleName(QStringLiteral("Retry"));
    m_retry->setAccessibleDescription(QStringLiteral("Loads the board again"));
    connect(m_retry, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function would throw, so without a callback the button does
        // nothing.
        if (m_retryAction) m_retryAction();
    });
    ScreenStates::addPart(layout, m_description);
    layout->addSpacing(10);
    m_reveal = new QPushButton(QStringLiteral("Show in File Manager"), this);
    m_reveal->setObjectName(QStringLiteral("boardRevealButton"));
    m_reveal->setAccessibleName(QStringLiteral("Show in File Manager"));
    m_reveal->setAccessibleDescription(QStringLiteral("Shows the file in the file manager"));
    // Hidden until setFilePath gets a path. A hidden widget takes no room in the layout, so Retry
    // then stands centred alone.
    m_reveal->setVisible(false);
    // The path is read at the click, so the latest one counts. For /data/board.db the folder /data
    // is passed on.
    connect(m_reveal, &QPushButton::clicked, this, [this] {
        // The folder that holds it, whatever is in the file's place.
        if (!m_filePath.isEmpty()) Workspace::shared().revealInFileManager(QFileInfo(m_filePath).absolutePath());
    });
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(m_reveal);
    buttons->addWidget(m_retry);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    ScreenStates::endColumn(layout);
    setErrorDescription(errorDescription);
}

// Only an empty path hides the button; whether the file exists is not checked.
void BoardErrorView::setFilePath(const QString& path) {
    m_filePath = path;
    m_reveal->setVisible(!path.isEmpty());
}

void BoardErrorView::setErrorDescription(const QString& description) {
    m_description->setText(description);
    // The accessible name is separate from the text and would keep the old error if it were not
    // set along with it.
    m_description->setAccessibleName(description);
}
