#include "ui/app/LoadingView.h"

#include "platform/IconMap.h"
#include "platform/StringTables.h"
#include "ui/common/RoundedBackdrop.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QString brevantText(const char* key) {
    return StringTables::shared().string(QString::fromLatin1(key), QStringLiteral("Brevant"));
}

}  // namespace

LoadingView::LoadingView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("loadingView"));
    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);

    // The rounded card the view's content lies on.
    auto* card = new RoundedBackdrop({QPalette::Window, 1.0, 12, 0.5}, this);
    card->setObjectName(QStringLiteral("loadingCard"));
    card->setFixedWidth(300);
    card->setAccessibleName(brevantText("taskLoadingHint"));
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setColor(QColor(0, 0, 0, 84));
    shadow->setBlurRadius(6);
    shadow->setOffset(0, 0);
    card->setGraphicsEffect(shadow);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);

    auto* icon = new QLabel(card);
    icon->setPixmap(IconMap::shared().pixmap(QStringLiteral("square.and.arrow.down"), QSize(32, 32),
                                             QColor(0x1E, 0x88, 0xE5), devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    auto* title = new QLabel(brevantText("loadingTasks"), card);
    QFont headline = font();
    headline.setBold(true);
    title->setFont(headline);
    title->setAlignment(Qt::AlignCenter);
    texts->addWidget(title);
    m_message = new QLabel(card);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(m_message);
    column->addLayout(texts);

    m_bar = new QProgressBar(card);
    m_bar->setFixedWidth(200);
    m_bar->setTextVisible(false);
    m_bar->setAccessibleName(brevantText("loadingTasks"));
    column->addSpacing(8);
    column->addWidget(m_bar, 0, Qt::AlignHCenter);
    // The spoken value of the indicator ("45%" or "Loading").
    m_percent = new QLabel(card);
    m_percent->hide();

    outer->addWidget(card, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    setProgress(0, QString());
}

QString LoadingView::percentText(double progress) {
    return QString::number(qint64(std::floor(progress * 100.0))) + QLatin1Char('%');
}

void LoadingView::setProgress(double progress, const QString& message) {
    // A bar only strictly between 0 and 1; 0, 1, out of range and NaN spin.
    const bool determinate = progress > 0.0 && progress < 1.0;
    // The bar would paint itself at once on every step, and with it the
    // card's shadow; it is painted with the window's next frame instead, so
    // steps told one after another in one turn of the loop cost one paint.
    const bool updates = m_bar->updatesEnabled();
    m_bar->setUpdatesEnabled(false);
    if (determinate) {
        m_bar->setRange(0, 1000);
        m_bar->setValue(int(std::lround(progress * 1000)));
        m_percent->setText(percentText(progress));
    } else {
        m_bar->setRange(0, 0);  // busy indicator
        m_percent->setText(StringTables::shared().string(QStringLiteral("Loading")));
    }
    m_bar->setUpdatesEnabled(updates);
    m_bar->setAccessibleDescription(m_percent->text());
    m_message->setText(message);
    m_message->setAccessibleName(brevantText("loadingTasks"));
    m_message->setAccessibleDescription(message);
    m_message->setVisible(!message.isEmpty());
    // A long message wraps and the card grows in height, never in width. An
    // empty one is hidden and takes no height (a label without text has no
    // height for any width: heightForWidth answers -1).
    m_message->setFixedHeight(message.isEmpty() ? 0 : std::max(0, m_message->heightForWidth(300 - 32)));
}
