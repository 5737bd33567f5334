#pragma once

#include "ui/card/CardPart.h"

#include <QFont>
#include <QHash>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

class WorkItem;

// Where each part of one card lies, for a given task, card width and zoom.
// Rectangles are in card coordinates: the frame's top-left corner is (0, 0).
// Painting, hit-testing, popover anchors, part focus and accessibility all
// read the same layout, so a part is clickable exactly where it is drawn.
class CardLayout {
public:
    // Measures fixed by the card's design at zoom 1; multiply by the zoom.
    static constexpr double padding = 8.0;         // around the content stack
    static constexpr double stackSpacing = 4.0;    // between content rows
    static constexpr double headerInset = 4.0;     // left and right of the header row
    static constexpr double iconSize = 14.0;       // status and note symbols
    static constexpr double cornerRadius = 8.0;    // the frame's corners
    static constexpr int maximumNameLines = 3;     // the name wraps up to this many lines

    // Lays the card out for `task` at `width` (the card's own width, without
    // the row's insets) and `zoom`. `baseFont` is the font at zoom 1
    // (normally the application font).
    static CardLayout compute(const WorkItem& task, int width, double zoom, const QFont& baseFont = QFont());

    double zoom() const { return m_zoom; }
    // The card's size; its height follows from the parts it shows.
    QSize size() const { return m_frame.size(); }
    QRect frame() const { return m_frame; }

    // True when the card shows the part.
    bool has(CardPart part) const { return m_rects.contains(part); }
    // The part's rectangle; an empty rectangle for a part the card does not show.
    QRect rect(CardPart part) const { return m_rects.value(part); }
    // The innermost interactive part at `point` (card coordinates): the parts
    // other than frame and content first; then content or frame; nothing
    // outside the card.
    std::optional<CardPart> partAt(const QPoint& point) const;

    // Fonts the parts are drawn with at this zoom.
    QFont nameFont() const { return m_nameFont; }
    // The name as laid out (wrapped, the last line elided when too long).
    QString nameText() const { return m_nameText; }
    // The symbol name of the status icon ("info.circle", "flag.fill", ...).
    QString statusSymbol() const { return m_statusSymbol; }

    // The status symbol by the card's precedence: blocked, overdue (open
    // tasks), ageing, reminder priority, flagged, else information.
    static QString statusSymbolFor(const WorkItem& task);

private:
    QRect m_frame;
    QHash<CardPart, QRect> m_rects;
    QFont m_nameFont;
    QString m_nameText;
    QString m_statusSymbol;
    double m_zoom = 1.0;
};
