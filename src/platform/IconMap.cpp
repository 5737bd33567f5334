/*
 * Turns symbol names into coloured SVG icons and pixmaps read from the resources. The constructor
 * lists the symbols folder once; pathFor() checks names against that list, svg() reads the file
 * and fills in the colour, and icon() and pixmap() draw the result. Each icon engine keeps its own
 * drawn pixmaps, while pixmap() shares QPixmapCache. The names do not change after construction,
 * so the mutex guards only the record of unknown names already reported.
 */
#include "platform/IconMap.h"

#include "platform/PlatformResources.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QLoggingCategory>
#include <QPainter>
#include <QPalette>
#include <QPixmapCache>
#include <QSvgRenderer>

Q_LOGGING_CATEGORY(lcIconMap, "net.maelbrook.apps.Brevant.IconMap")

namespace {
const QString symbolsFolder = QStringLiteral(":/icons/symbols");

// The palette needs a QGuiApplication; with a plain QCoreApplication, or none, an invalid colour
// becomes black.
QColor effectiveColor(const QColor& color) {
    if (color.isValid()) return color;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return QGuiApplication::palette().windowText().color();
    return Qt::black;
}

// Renders the SVG afresh for every size asked, so icons stay sharp at any zoom.
class SymbolIconEngine : public QIconEngine {
public:
    explicit SymbolIconEngine(QByteArray svg) : m_svg(std::move(svg)) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QSvgRenderer renderer(m_svg);
        painter->save();
        if (mode == QIcon::Disabled) painter->setOpacity(0.4);
        renderer.render(painter, rect);
        painter->restore();
    }
    // The key holds the width from bit 40, the height from bit 16, the mode from bit 8 and the
    // state below: 24 by 16, disabled and off, is 24 << 40 | 16 << 16 | 1 << 8 | 1.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // A button asks for its icon on every repaint: each size and mode
        // asked is drawn once and kept.
        const quint64 key = (quint64(quint32(size.width()) & 0xffffff) << 40) |
                            (quint64(quint32(size.height()) & 0xffffff) << 16) | (quint64(mode) << 8) | quint64(state);
        if (const auto kept = m_drawn.constFind(key); kept != m_drawn.constEnd())
            return *kept;
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        p.end();
        m_drawn.insert(key, pm);
        return pm;
    }
    QIconEngine* clone() const override { return new SymbolIconEngine(m_svg); }
    QString key() const override { return QStringLiteral("brevant-symbol"); }

private:
    QByteArray m_svg;
    QHash<quint64, QPixmap> m_drawn;
};
}  // namespace

IconMap& IconMap::shared() {
    static IconMap map;
    return map;
}

IconMap::IconMap() {
    PlatformResources::ensureLoaded();
    const QStringList files = QDir(symbolsFolder).entryList({QStringLiteral("*.svg")}, QDir::Files);
    // Drops only the ".svg" ending, so dots within a name stay: "xmark.circle.svg" becomes
    // "xmark.circle".
    for (const QString& file : files) m_names.insert(file.chopped(4));
}

bool IconMap::contains(const QString& symbolName) const { return m_names.contains(symbolName); }

QStringList IconMap::symbolNames() const {
    QStringList names(m_names.begin(), m_names.end());
    names.sort();
    return names;
}

QString IconMap::pathFor(const QString& symbolName) const {
    if (m_names.contains(symbolName)) return symbolsFolder + '/' + symbolName + ".svg";
    // Checking and inserting under one lock lets two threads that ask for the same unknown name
    // log it once.
    QMutexLocker lock(&m_mutex);
    if (!m_reportedUnknown.contains(symbolName)) {
        m_reportedUnknown.insert(symbolName);
        qCWarning(lcIconMap, "No icon for symbol \"%s\"; showing the fallback icon", qPrintable(symbolName));
    }
    return fallbackPath();
}

QString IconMap::resourcePath(const QString& symbolName) const { return pathFor(symbolName); }

QByteArray IconMap::svg(const QString& symbolName, const QColor& color) const {
    QFile file(pathFor(symbolName));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QByteArray data = file.readAll();
    // The colour goes in as "#rrggbb", so its alpha is dropped: half-transparent red becomes
    // "#ff0000".
    data.replace("currentColor", effectiveColor(color).name(QColor::HexRgb).toLatin1());
    return data;
}

QIcon IconMap::icon(const QString& symbolName, const QColor& color) const {
    // The colour is settled here, so a later palette change does not recolour an icon already
    // made. The QIcon owns the engine.
    return QIcon(new SymbolIconEngine(svg(symbolName, color)));
}

QPixmap IconMap::pixmap(const QString& symbolName, const QSize& size, const QColor& color,
                        qreal devicePixelRatio) const {
    // Every column header draws its symbol: a symbol drawn once at a size and
    // colour is kept rather than its SVG read again.
    const QString key = QStringLiteral("brevant-symbol:%1:%2x%3@%4:%5")
                            .arg(symbolName)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(devicePixelRatio)
                            .arg(effectiveColor(color).name(QColor::HexRgb));
    QPixmap kept;
    if (QPixmapCache::find(key, &kept))
        return kept;
    // The pixmap is sized in device pixels but painted in logical ones: 16 by 16 at ratio 2 makes
    // 32 by 32 pixels, while the rectangle drawn below stays 16 by 16.
    QPixmap pm(size * devicePixelRatio);
    pm.setDevicePixelRatio(devicePixelRatio);
    pm.fill(Qt::transparent);
    QSvgRenderer renderer(svg(symbolName, color));
    QPainter painter(&pm);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    QPixmapCache::insert(key, pm);
    return pm;
}
