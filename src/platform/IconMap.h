#pragma once

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QMutex>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QStringList>

// Symbol names, as the board stores them for lanes and the views use them for
// buttons ("rectangle.3.group", "xmark.circle"), mapped to the SVG icons in the
// resources. A name without an icon gets a visible fallback (a question mark
// in a square) and one log line.
class IconMap {
public:
    static IconMap& shared();

    bool contains(const QString& symbolName) const;
    // Every symbol name that has an icon, sorted.
    QStringList symbolNames() const;
    // ":/icons/symbols/<name>.svg", or the fallback's path for an unknown name.
    QString resourcePath(const QString& symbolName) const;

    // The icon drawn in `color` (the SVGs paint with the current colour); an
    // invalid colour means the application palette's window text colour.
    QIcon icon(const QString& symbolName, const QColor& color = {}) const;
    QPixmap pixmap(const QString& symbolName, const QSize& size, const QColor& color = {},
                   qreal devicePixelRatio = 1.0) const;

    // The SVG text with its colour filled in; empty only if the resources are missing.
    QByteArray svg(const QString& symbolName, const QColor& color = {}) const;

    static QString fallbackPath() { return QStringLiteral(":/icons/symbols-fallback.svg"); }

private:
    IconMap();
    QString pathFor(const QString& symbolName) const;

    QSet<QString> m_names;
    mutable QMutex m_mutex;
    mutable QSet<QString> m_reportedUnknown;
};
