#pragma once

#include "ui/card/CardPart.h"

#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QList>
#include <QRect>
#include <QSize>
#include <QStaticText>
#include <QString>

#include <optional>

class TaskHelper;
class WorkItem;

// Where each part of one card lies, for a given task, card width and zoom.
// Rectangles are in card coordinates: the frame's top-left corner is (0, 0).
// Painting, hit-testing, popover anchors, part focus and accessibility all
// read the same layout, so a part is clickable exactly where it is drawn.
//
// The card is a stack: the header (name, note and status icons), the blocked
// row of a blocked task, the project row (the project chip) and the metadata
// row (tag chip, recurring indicator, due-date label, age or lead-time badge).
// A part the card does not show has no rectangle.
class CardLayout {
public:
    // Measures fixed by the card's design at zoom 1; multiply by the zoom.
    static constexpr double padding = 8.0;         // around the content stack
    static constexpr double stackSpacing = 4.0;    // between content rows
    static constexpr double headerInset = 4.0;     // left and right of the header row
    static constexpr double iconSize = 14.0;       // status and note symbols
    static constexpr double cornerRadius = 8.0;    // the frame's corners
    static constexpr int maximumNameLines = 3;     // the name wraps up to this many lines
    // Measures that do not follow the zoom.
    static constexpr int partCornerRadius = 4;     // focus highlight of a part
    static constexpr int metadataSpacing = 4;      // between the metadata items

    // What the layout reads besides the task.
    struct Options {
        // The "showProjectInfo" preference: without it no project chip.
        bool showProjectInfo = true;
        // "Now" for the texts that depend on it (due today, age in days);
        // invalid means the shared clock's time.
        QDateTime now;
        // Writes the due date's text; none means a helper over the stored
        // due-soon preferences.
        const TaskHelper* helper = nullptr;
    };

    // A text of a part as laid out: drawn at `origin` in `font`.
    struct Text {
        QString text;
        QFont font;
        QPoint origin;
        QStaticText staticText;
        bool isEmpty() const { return text.isEmpty(); }
        // The static text follows from the text and the font.
        bool operator==(const Text& other) const {
            return text == other.text && font == other.font && origin == other.origin;
        }
    };

    // Lays the card out for `task` at `width` (the card's own width, without
    // the row's insets) and `zoom`. `baseFont` is the font at zoom 1
    // (normally the application font).
    static CardLayout compute(const WorkItem& task, int width, double zoom, const QFont& baseFont = QFont());
    static CardLayout compute(const WorkItem& task, int width, double zoom, const QFont& baseFont,
                              const Options& options);

    // What a card's height depends on besides the width, zoom, font and
    // options: the name, which rows it shows and the blocked row's text. The
    // time does not change it.
    struct HeightKey {
        QString name;
        std::optional<QString> blockedText;  // none when the task is not blocked
        bool hasNote = false;
        bool hasProject = false;
        bool hasTag = false;
        bool repeating = false;
        bool hasDue = false;
        bool hasAge = false;
        bool operator==(const HeightKey&) const = default;
    };
    static HeightKey heightKey(const WorkItem& task, const Options& options);
    // The height compute() gives the card, without laying out its texts.
    static int height(const WorkItem& task, int width, double zoom, const QFont& baseFont, const Options& options);
    // The lines the card's name takes: with the rest of the height key, all
    // the name changes of the card's height.
    static int nameLineCount(const WorkItem& task, int width, double zoom, const QFont& baseFont);

    // Whether the two lay out and draw the card alike.
    bool operator==(const CardLayout&) const = default;

    double zoom() const { return m_zoom; }
    // The card's size; its height follows from the parts it shows.
    QSize size() const { return m_frame.size(); }
    QRect frame() const { return m_frame; }

    // True when the card shows the part.
    bool has(CardPart part) const { return m_rects.contains(part); }
    // The part's rectangle; an empty rectangle for a part the card does not show.
    QRect rect(CardPart part) const { return m_rects.value(part); }
    // The parts the card shows, in reading order (frame and content excluded).
    QList<CardPart> parts() const;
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

    // The name's lines, each placed.
    const QList<Text>& nameLines() const { return m_nameLines; }
    // The text drawn in a part (blocked reason, project, tag, recurring
    // number, due text, age); empty for a part without one.
    const QList<Text>& texts(CardPart part) const;
    // Where a part's symbol is drawn and which one; empty rectangle for none.
    QRect symbolRect(CardPart part) const { return m_symbols.value(part).first; }
    QString symbolName(CardPart part) const { return m_symbols.value(part).second; }
    // The project chip's arrow (only for chips that are links).
    QRect arrowRect() const { return m_arrowRect; }
    // The rounded badge behind a part's content (tag capsule, due label,
    // recurring capsule, blocked row); the part's rectangle less its padding.
    QRect badgeRect(CardPart part) const { return m_badges.value(part); }

    // The status symbol by the card's precedence: blocked, overdue (open
    // tasks), ageing, reminder priority, flagged, else information.
    static QString statusSymbolFor(const WorkItem& task);
    // The due date's text as the card shows it ("HH:mm" today, else the short date).
    QString dueText() const { return m_dueText; }
    // The due-date label's state (CardStyle::DueState) at the layout's "now".
    int dueState() const { return m_dueState; }
    // The frame's outline width at zoom 1 at the layout's "now".
    double borderWidth() const { return m_borderWidth; }
    // The age badge is past the stored warning threshold.
    bool isAgeing() const { return m_ageing; }

private:
    // The header row's measures at a card width and zoom.
    struct Header {
        int pad = 0, inset = 0, icon = 0;
        int width = 0;  // the card width, at least what the header needs
        int left = 0;
        int groupInner = 0, groupWidth = 0;
        int nameWidth = 0;
    };
    static Header headerFor(int width, double zoom);
    // Lays the rows out one under the other (CardLayout.cpp).
    struct Builder;
    static CardLayout build(const WorkItem& task, int width, double zoom, const QFont& baseFont,
                            const Options& options, bool measureOnly);

    QRect m_frame;
    QHash<CardPart, QRect> m_rects;
    QHash<CardPart, QRect> m_badges;
    QHash<CardPart, QPair<QRect, QString>> m_symbols;
    QHash<CardPart, QList<Text>> m_texts;
    QList<Text> m_nameLines;
    QRect m_arrowRect;
    QFont m_nameFont;
    QString m_nameText;
    QString m_statusSymbol;
    QString m_dueText;
    int m_dueState = 0;
    double m_borderWidth = 0.0;
    bool m_ageing = false;
    double m_zoom = 1.0;
};
