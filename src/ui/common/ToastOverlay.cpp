#include "ui/common/ToastOverlay.h"

#include "core/services/ToastManager.h"
#include "platform/IconMap.h"
#include "ui/common/Motion.h"
#include "ui/common/ToastAccessible.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {
constexpr int outerMargin = 16;
constexpr int toastHeight = 40;

// The toast's shadow, drawn with the toast at the opacity of its fade.
class FadingShadowEffect : public QGraphicsDropShadowEffect {
public:
    using QGraphicsDropShadowEffect::QGraphicsDropShadowEffect;
    void setOpacity(double opacity) {
        if (opacity == m_opacity)
            return;
        m_opacity = opacity;
        update();
    }

protected:
    void draw(QPainter* painter) override {
        if (m_opacity <= 0.0)
            return;
        painter->save();
        painter->setOpacity(painter->opacity() * std::min(1.0, m_opacity));
        QGraphicsDropShadowEffect::draw(painter);
        painter->restore();
    }

private:
    double m_opacity = 1.0;
};

}  // namespace

ToastOverlay::ToastOverlay(QWidget* host, ToastManager& manager)
    : QWidget(host), m_manager(manager), m_host(host) {
    ToastAccessible::install();
    setObjectName(QStringLiteral("toast-notification"));
    setAttribute(Qt::WA_StyledBackground, false);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(10);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(18, 18);
    m_icon->setAccessibleName(QString());
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("toastMessage"));
    QFont font = m_message->font();
    font.setPointSizeF(font.pointSizeF() * 0.95);
    m_message->setFont(font);
    m_message->setMinimumWidth(40);
    // A long message wraps and the toast grows to show all of it.
    m_message->setWordWrap(true);
    m_message->setStyleSheet(QStringLiteral("color: white;"));
    m_dismiss = new QToolButton(this);
    m_dismiss->setObjectName(QStringLiteral("toastDismissButton"));
    m_dismiss->setAutoRaise(true);
    m_dismiss->setIcon(IconMap::shared().icon(QStringLiteral("xmark"), Qt::white));
    m_dismiss->setIconSize(QSize(14, 14));
    m_dismiss->setAccessibleName(QStringLiteral("Dismiss notification"));
    m_dismiss->setAccessibleDescription(QStringLiteral("Dismisses the current notification"));
    m_dismiss->setCursor(Qt::PointingHandCursor);
    layout->addWidget(m_icon);
    layout->addWidget(m_message, 1);
    layout->addWidget(m_dismiss);
    connect(m_dismiss, &QToolButton::clicked, this, [this] { m_manager.dismiss(); });

    auto* shadow = new FadingShadowEffect(this);
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 0);
    shadow->setColor(QColor(0, 0, 0, 84));
    setGraphicsEffect(shadow);

    // It comes in from the bottom edge as it fades in, and leaves the same
    // way, on the platform's default animation (ease-in-out, 0.35 s).
    m_motion = new MotionValue(0.0, MotionCurve::easeInOut(350), this);
    connect(m_motion, &MotionValue::valueChanged, this, [this] { place(); });
    connect(m_motion, &MotionValue::finished, this, [this](double value) {
        if (value <= 0.0 && !m_manager.isShowing())
            hide();
    });

    host->installEventFilter(this);
    connect(&m_manager, &ToastManager::changed, this, &ToastOverlay::sync);
    sync();
}

bool ToastOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_host && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) place();
    return QWidget::eventFilter(watched, event);
}

void ToastOverlay::sync() {
    const ToastManager::ToastStyle style = m_manager.style();
    m_icon->setPixmap(IconMap::shared().pixmap(ToastManager::iconName(style), QSize(18, 18), Qt::white,
                                               devicePixelRatioF()));
    m_message->setText(m_manager.message());
    m_message->setToolTip(m_manager.message());
    // The whole toast is one element for the screen reader.
    setAccessibleName(m_manager.accessibilityLabel());
    setAccessibleDescription(QStringLiteral("Double tap to dismiss notification"));
    if (m_manager.isShowing()) {
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        // A host not on screen shows its toast in place.
        if (!m_host || !m_host->isVisible())
            m_motion->jumpTo(1.0);
        show();
        place();
        raise();
        m_motion->animateTo(1.0);
    } else if (isVisible() && m_host && m_host->isVisible()) {
        // Leaving, it takes no more clicks.
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        m_motion->animateTo(0.0);
    } else {
        m_motion->jumpTo(0.0);
        hide();
    }
    update();
}

void ToastOverlay::place() {
    if (!m_host) return;
    const int width = qMax(0, m_host->width() - 2 * outerMargin);
    // One line rests at the usual height; more lines raise the top edge, at
    // most to the host's top margin.
    const int tallest = qMax(toastHeight, m_host->height() - 2 * outerMargin);
    const int height = qBound(toastHeight, heightForWidth(width), tallest);
    // Below its place by the share of the way still to come in.
    const double share = m_motion ? m_motion->value() : 1.0;
    const int below = int(std::lround((1.0 - share) * (height + outerMargin)));
    setGeometry(outerMargin, m_host->height() - outerMargin - height + below, width, height);
    if (auto* shadow = dynamic_cast<FadingShadowEffect*>(graphicsEffect()))
        shadow->setOpacity(share);
}

void ToastOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color(ToastManager::colorName(m_manager.style()));
    color.setAlphaF(0.9);
    QPainterPath path;
    path.addRoundedRect(rect(), 8, 8);
    painter.fillPath(path, color);
}
