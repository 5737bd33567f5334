/*
 * Keeps the application under the Fusion style while a ScreenshotSession lives, switches its
 * palette and builds the picture paths. The folder comes from BREVANT_SCREENSHOT_DIR; when that is
 * unset or empty, constructor and destructor leave style and palette alone. Both settings are
 * application-wide, so the destructor puts back what the constructor saved.
 */
#include "support/ScreenshotPalette.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QStyle>
#include <QStyleFactory>

QPalette darkScreenshotPalette() {
    QPalette p;
    const QColor window(0x2b, 0x2b, 0x2b), base(0x1e, 0x1e, 0x1e), text(0xe6, 0xe6, 0xe6);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(0x33, 0x33, 0x36));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, QColor(0x2f, 0x7d, 0xd6));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Mid, QColor(0x55, 0x55, 0x55));
    p.setColor(QPalette::Dark, QColor(0x20, 0x20, 0x20));
    p.setColor(QPalette::Light, QColor(0x4a, 0x4a, 0x4a));
    p.setColor(QPalette::Midlight, QColor(0x40, 0x40, 0x40));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0x90, 0x90, 0x90));
    // Dark themes give links a light blue; Qt's default blue is unreadable here.
    p.setColor(QPalette::Link, QColor(0x4e, 0xa6, 0xea));
    p.setColor(QPalette::LinkVisited, QColor(0xa0, 0x8c, 0xe6));
    // setColor() without a group sets the role for every group, so the disabled greys must come
    // after the general colours or they would be overwritten.
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    return p;
}

ScreenshotSession::ScreenshotSession() : m_dir(qEnvironmentVariable("BREVANT_SCREENSHOT_DIR")) {
    if (m_dir.isEmpty()) return;
    QDir().mkpath(m_dir);
    // The name is kept, not the pointer: setStyle() deletes the style it replaces, so the
    // destructor creates it anew.
    m_style = QApplication::style()->name();
    m_palette = QApplication::palette();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

ScreenshotSession::~ScreenshotSession() {
    if (m_dir.isEmpty()) return;
    QApplication::setStyle(QStyleFactory::create(m_style));
    QApplication::setPalette(m_palette);
}

void ScreenshotSession::usePalette(bool dark) const {
    QApplication::setPalette(dark ? darkScreenshotPalette() : QApplication::style()->standardPalette());
}

QString ScreenshotSession::path(const QString& name, bool dark) const {
    // With name "chart" and dark true this gives "<dir>/chart-dark.png". The arguments are filled
    // in one pass, so a "%2" inside the folder name stays as it is.
    return QStringLiteral("%1/%2-%3.png").arg(m_dir, name, dark ? QStringLiteral("dark") : QStringLiteral("light"));
}
