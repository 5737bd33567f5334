#include "ui/app/BoardErrorView.h"

#include "platform/IconMap.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

BoardErrorView::BoardErrorView(const QString& errorDescription, std::function<void()> retryAction, QWidget* parent)
    : QWidget(parent), m_retryAction(std::move(retryAction)) {
    setObjectName(QStringLiteral("boardErrorView"));
    setAccessibleName(QStringLiteral("Error Loading Data"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(20);
    layout->addStretch(1);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(IconMap::shared().pixmap(QStringLiteral("exclamationmark.triangle"), QSize(60, 60),
                                               QColor(QStringLiteral("#D93025")), devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignCenter);
    auto* title = new QLabel(QStringLiteral("Error Loading Data"), this);
    QFont headline = title->font();
    headline.setBold(true);
    headline.setPointSizeF(headline.pointSizeF() * 1.15);
    title->setFont(headline);
    title->setAlignment(Qt::AlignCenter);
    m_description = new QLabel(this);
    m_description->setObjectName(QStringLiteral("errorDescription"));
    m_description->setForegroundRole(QPalette::PlaceholderText);
    m_description->setAlignment(Qt::AlignCenter);
    m_description->setWordWrap(true);
    m_description->setContentsMargins(40, 0, 40, 0);
    m_description->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_retry = new QPushButton(QStringLiteral("Retry"), this);
    m_retry->setObjectName(QStringLiteral("boardRetryButton"));
    m_retry->setDefault(true);
    m_retry->setAccessibleName(QStringLiteral("Retry"));
    m_retry->setAccessibleDescription(QStringLiteral("Loads the board again"));
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_retryAction) m_retryAction();
    });
    layout->addWidget(symbol, 0, Qt::AlignHCenter);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addWidget(m_description);
    layout->addSpacing(10);
    layout->addWidget(m_retry, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    setErrorDescription(errorDescription);
}

void BoardErrorView::setErrorDescription(const QString& description) {
    m_description->setText(description);
    m_description->setAccessibleName(description);
}
