#pragma once

#include "core/model/WorkItem.h"

#include <QDateTime>
#include <QFont>
#include <QFontMetrics>
#include <QFuture>
#include <QRect>
#include <QStringList>
#include <QHash>
#include <QStyledItemDelegate>

#include <optional>

// Paints the compact card of the priority matrix: the name (two lines at
// most) with one status symbol, a metadata row with the due and recurrence
// badges, a source dot in the bottom-right corner, a left strip for blocked
// and flagged tasks and the selection overlay. One layout function gives the
// rectangles that painting, hit-testing and the size hint share.
class MatrixCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int contentWidth = 250;  // the card's content, without its 8-point margin
    static constexpr int margin = 8;
    static constexpr int rowSpacing = 4;
    static constexpr int listInset = 8;  // around the cards in a list

    struct Layout {
        QRect frame;       // the whole card
        QRect name;        // the name's text box
        QStringList nameLines;
        QRect status;      // the status symbol
        QString statusSymbol;
        QRect due;         // due badge (empty without a due date)
        QString dueText;
        QRect recurring;   // recurrence badge (empty for a task that does not repeat)
        QRect sourceDot;
        QFont nameFont;
        QFont badgeFont;
    };
    // The card for `task` in a row `rowWidth` wide (the card is centred and
    // at most 266 wide); rectangles in row coordinates.
    static Layout layout(const WorkItem& task, int rowWidth, const QFont& baseFont);

    // "exclamationmark.triangle.fill" when overdue, else "info.circle" when
    // not flagged, else "flag.fill".
    static QString statusSymbolFor(const WorkItem& task);
    // The strip along the left edge: 4 for a blocked task or an open flagged
    // one, else 0.
    static int stripWidth(const WorkItem& task);

    // The card's spoken texts.
    static QString accessibleLabel(const WorkItem& task);
    static QString accessibleValue(const WorkItem& task, const QLocale& locale = QLocale());
    static QString accessibleHint(const WorkItem& task, bool selected);
    // The source dot's colour: OmniFocus orange, Reminders purple, plain
    // text and the board's own tasks blue, anything else gray.
    static QColor sourceColor(const WorkItem& task);

    explicit MatrixCardDelegate(QObject* parent = nullptr);

    // Measures on a worker thread the single-line width of each of `names`
    // in the cards' name font for lists of `listFont`; a list that lays
    // those cards out later takes the widths measured here instead of
    // shaping every name on the main thread. What a later call measures
    // replaces what an earlier one did. Call on the main thread; the future
    // ends once the widths are there for the lists.
    static QFuture<void> measureNamesAhead(const QStringList& names, const QFont& listFont);
    // Whether the width of `name` has been measured ahead for lists of `listFont`.
    static bool isMeasuredAhead(const QString& name, const QFont& listFont);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // A card's height depends only on how many lines its name takes in the
    // card's width and font. A long list is laid out again on every show and
    // resize, and its width changes on the way to its final size, so each
    // name's single-line width is kept for the font (a name that fits takes
    // one line at any width it fits in) and the line count of the names that
    // do not fit for the card's width.
    mutable QFont m_font;
    mutable QFont m_nameFont;
    mutable std::optional<QFontMetrics> m_nameMetrics;
    mutable int m_oneLineHeight = 0;
    mutable int m_twoLinesHeight = 0;
    mutable QHash<QString, int> m_advances;
    // Whether the widths measured ahead were measured in m_nameFont, as of
    // their generation m_aheadGeneration.
    mutable quint64 m_aheadGeneration = 0;
    mutable bool m_aheadFits = false;
    mutable int m_cardWidth = -1;
    mutable QHash<QString, qsizetype> m_wrappedLines;
};
