#include "ui/app/LoadingView.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <cmath>

LoadingView::LoadingView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("loadingView"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->addStretch(1);
    m_bar = new QProgressBar(this);
    m_bar->setFixedWidth(200);
    m_bar->setTextVisible(false);
    m_bar->setAccessibleName(QStringLiteral("Loading progress"));
    m_percent = new QLabel(this);
    m_percent->setAlignment(Qt::AlignCenter);
    m_message = new QLabel(this);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_bar, 0, Qt::AlignHCenter);
    layout->addWidget(m_percent, 0, Qt::AlignHCenter);
    layout->addWidget(m_message, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    setProgress(0, QString());
}

QString LoadingView::percentText(double progress) {
    return QString::number(qint64(std::floor(progress * 100.0))) + QLatin1Char('%');
}

void LoadingView::setProgress(double progress, const QString& message) {
    if (progress > 0) {
        m_bar->setRange(0, 1000);
        m_bar->setValue(int(std::lround(qBound(0.0, progress, 1.0) * 1000)));
        m_percent->setText(percentText(progress));
        m_percent->setVisible(true);
    } else {
        m_bar->setRange(0, 0);  // busy indicator
        m_percent->setVisible(false);
    }
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());
}
