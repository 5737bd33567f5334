/*
 * Shows the state of a task source's permission as a tinted strip with a symbol, a message and,
 * unless access is authorised, a button. Static functions map the status to its symbol, colour,
 * button title and message, and the constructor puts the results together. The action behind the
 * button comes from the caller, so the banner itself neither asks for permission nor opens
 * anything. The contents are set when the banner is built; a changed status needs a new one.
 */
#include "ui/onboarding/PermissionBanner.h"

#include "ui/onboarding/OnboardingStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

using namespace onboarding;

// The switch has no default, so a compiler can warn when a new status is added without a symbol.
// The return after it covers values outside the enum.
QString PermissionBanner::symbolName(PermissionStatus status) {
    switch (status) {
    case PermissionStatus::notDetermined: return QStringLiteral("questionmark.circle");
    case PermissionStatus::authorized: return QStringLiteral("checkmark.circle");
    case PermissionStatus::denied: return QStringLiteral("exclamationmark.triangle");
    case PermissionStatus::restricted: return QStringLiteral("lock");
    case PermissionStatus::notAvailable: return QStringLiteral("xmark.circle");
    }
    return {};
}

// Denied and restricted share orange, so the symbol and the message have to tell them apart. The
// final return gives an invalid colour.
QColor PermissionBanner::colour(PermissionStatus status) {
    switch (status) {
    case PermissionStatus::notDetermined: return blue();
    case PermissionStatus::authorized: return green();
    case PermissionStatus::denied:
    case PermissionStatus::restricted: return orange();
    case PermissionStatus::notAvailable: return red();
    }
    return {};
}

QString PermissionBanner::buttonTitle(PermissionStatus status) {
    switch (status) {
    case PermissionStatus::notDetermined: return QStringLiteral("Check Permission");
    // Empty because the constructor makes no button for this status.
    case PermissionStatus::authorized: return {};
    // The place that governs access here is a folder: the reminders store or
    // the script runner's.
    case PermissionStatus::denied: return QStringLiteral("Show in File Manager");
    case PermissionStatus::restricted: return QStringLiteral("Contact Administrator");
    case PermissionStatus::notAvailable: return QStringLiteral("Get OmniFocus");
    }
    return {};
}

// Chooses by task manager first, then by status. The same status can be grouped differently: not
// determined shares its text with denied for OmniFocus, but with not available for Reminders. An
// unlisted status leaves the inner switch, breaks out of the outer one and gives an empty string.
QString PermissionBanner::statusMessage(TaskManagerType type, PermissionStatus status) {
    switch (type) {
    case TaskManagerType::omniFocus:
        switch (status) {
        case PermissionStatus::notDetermined:
        case PermissionStatus::denied:
            return QStringLiteral("Please allow Brevant to access OmniFocus data through the script runner.");
        case PermissionStatus::authorized: return QStringLiteral("✓ OmniFocus integration is ready to use.");
        case PermissionStatus::restricted: return QStringLiteral("Permission required to access OmniFocus.");
        case PermissionStatus::notAvailable: return QStringLiteral("OmniFocus is not installed.");
        }
        break;
    case TaskManagerType::reminders:
        switch (status) {
        case PermissionStatus::notDetermined:
        case PermissionStatus::notAvailable: return QStringLiteral("Permission required to access Reminders.");
        case PermissionStatus::authorized: return QStringLiteral("✓ Reminders integration is ready to use.");
        case PermissionStatus::denied: return QStringLiteral("Permission to access Reminders was denied.");
        case PermissionStatus::restricted: return QStringLiteral("Access to Reminders is restricted on this device.");
        }
        break;
    // Needs no inner switch, as the text is the same for each status.
    case TaskManagerType::plainText: return QStringLiteral("Plain Text tasks don't require any permissions.");
    }
    return {};
}

PermissionBanner::PermissionBanner(TaskManagerType type, PermissionStatus status, std::function<void()> action,
                                   QWidget* parent)
    : QFrame(parent), m_type(type), m_status(status) {
    setObjectName(QStringLiteral("permissionBanner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    row->addWidget(symbolLabel(symbolName(status), colour(status), 16, 20, this), 0, Qt::AlignVCenter);
    // Made before the button because its text is used again, as the button's accessible
    // description and as the banner's accessible name.
    m_message = textLabel(statusMessage(type, status), TextStyle::subheadline, this);
    m_message->setObjectName(QStringLiteral("permissionBannerMessage"));
    row->addWidget(m_message, 1);
    if (status != PermissionStatus::authorized) {
        m_button = new QPushButton(buttonTitle(status), this);
        m_button->setObjectName(QStringLiteral("permissionBannerButton"));
        m_button->setAutoDefault(false);
        makePlain(m_button, accent(palette()));
        // Titles such as "Check Permission" don't say which task source is meant; the message read
        // out with them does.
        m_button->setAccessibleDescription(m_message->text());
        // The action is captured by value, so it lives as long as the connection. An empty one
        // leaves a button that does nothing.
        connect(m_button, &QPushButton::clicked, this, [action] {
            if (action) action();
        });
        row->addWidget(m_button, 0, Qt::AlignVCenter);
    }
    setAccessibleName(m_message->text());
}

// One status colour gives both parts: a fill at 10% opacity under a 1 px outline at 20%. It is
// looked up again from m_status at each repaint.
void PermissionBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = colour(m_status);
    fill.setAlphaF(0.1f);
    QColor outline = colour(m_status);
    outline.setAlphaF(0.2f);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(fill);
    // The half-pixel inset puts the outline's centre at 0.5, so its 1 px width falls exactly on
    // the outermost row of pixels.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}
