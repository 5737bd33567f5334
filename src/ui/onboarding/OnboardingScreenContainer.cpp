/*
 * Lays out the common frame of a guide screen as one column: header, the caller's content, then
 * the buttons. The content widget is handed in ready-made and becomes a child of the frame, while
 * button clicks run the callbacks given to the constructor. The rounded background is painted here
 * too, in the palette's window colour.
 */
#include "ui/onboarding/OnboardingScreenContainer.h"

#include "ui/onboarding/OnboardingStyle.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace onboarding;

OnboardingScreenContainer::OnboardingScreenContainer(const QString& title, const QString& subtitle,
                                                     const QString& primaryButtonText,
                                                     const std::optional<QString>& secondaryButtonText,
                                                     std::function<void()> primaryAction,
                                                     std::function<void()> secondaryAction, QWidget* content,
                                                     QWidget* parent)
    : QWidget(parent), m_content(content) {
    setObjectName(QStringLiteral("onboardingScreenContainer"));
    setAccessibleName(QStringLiteral("Brevant Onboarding"));
    setFixedWidth(fixedWidth);
    // The background is left to paintEvent; an automatic fill would also colour the corners
    // outside the rounded shape.
    setAutoFillBackground(false);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 32);
    column->setSpacing(24);

    // The header: icon, title, subtitle.
    auto* header = new QVBoxLayout;
    header->setContentsMargins(16, 16, 16, 0);
    header->setSpacing(16);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("onboardingIcon"));
    icon->setFixedSize(64, 64);
    icon->setAlignment(Qt::AlignCenter);
    QIcon appIcon = QApplication::windowIcon();
    if (appIcon.isNull()) appIcon = QIcon(QStringLiteral(":/icons/brevant.svg"));
    // The pixel ratio keeps the icon sharp on dense displays: at a ratio of 2 the 64 px icon is
    // requested with 128 device pixels a side.
    icon->setPixmap(appIcon.pixmap(QSize(64, 64), devicePixelRatioF()));
    icon->setAccessibleName(QStringLiteral("Brevant"));
    header->addWidget(icon, 0, Qt::AlignHCenter);
    m_title = textLabel(title, TextStyle::title, this);
    m_title->setObjectName(QStringLiteral("onboardingTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    header->addWidget(m_title);
    // With an empty subtitle no label is made and subtitleLabel() returns null, so callers must
    // check it.
    if (!subtitle.isEmpty()) {
        m_subtitle = textLabel(subtitle, TextStyle::subheadline, this, true);
        m_subtitle->setObjectName(QStringLiteral("onboardingSubtitle"));
        m_subtitle->setAlignment(Qt::AlignCenter);
        // These margins add to the header's own 16 px, leaving the subtitle 500 - 2 * (16 + 16) =
        // 436 px to wrap in.
        m_subtitle->setContentsMargins(16, 0, 16, 0);
        header->addWidget(m_subtitle);
    }
    column->addLayout(header);

    // The screen's own content.
    content->setParent(this);
    auto* contentRow = new QVBoxLayout;
    contentRow->setContentsMargins(16, 0, 16, 0);
    contentRow->addWidget(content);
    column->addLayout(contentRow);

    // The buttons.
    auto* buttons = new QVBoxLayout;
    buttons->setContentsMargins(32, 16, 32, 0);
    buttons->setSpacing(12);
    m_primary = new QPushButton(primaryButtonText, this);
    m_primary->setObjectName(QStringLiteral("onboardingPrimaryButton"));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
    // this one while the focus is on another widget.
    m_primary->setAutoDefault(false);
    makeProminent(m_primary);
    // An empty action is allowed; the button is still shown, but clicking it does nothing.
    connect(m_primary, &QPushButton::clicked, this, [primaryAction] {
        if (primaryAction) primaryAction();
    });
    buttons->addWidget(m_primary);
    // Testing both here lets the click handler below call the action without checking it again.
    // Otherwise secondaryButton() stays null.
    if (secondaryButtonText && secondaryAction) {
        m_secondary = new QPushButton(*secondaryButtonText, this);
        m_secondary->setObjectName(QStringLiteral("onboardingSecondaryButton"));
        m_secondary->setAutoDefault(false);
        makePlain(m_secondary, secondary(palette()));
        connect(m_secondary, &QPushButton::clicked, this, [secondaryAction] { secondaryAction(); });
        buttons->addWidget(m_secondary, 0, Qt::AlignHCenter);
    }
    column->addLayout(buttons);
}

void OnboardingScreenContainer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawRoundedRect(rect(), 16, 16);
}
