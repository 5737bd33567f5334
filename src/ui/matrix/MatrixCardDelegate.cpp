/*
 * Measures and paints the cards of a matrix list and words them for accessibility. sizeHint works
 * out just a height, from cached name widths, while paint asks layout for every rectangle; both
 * rest on the same width, wrapping and height helpers, so a row is as tall as the card drawn in
 * it. Names can be measured on a worker thread beforehand; the finished table is shared by the
 * delegates, and sizeHint takes it over when the name font matches. The size caches depend on the
 * font, and the wrapped line counts on the card's width too, so each is emptied when what it
 * depends on changes.
 */
#include "ui/matrix/MatrixCardDelegate.h"

#include "core/board/BoardState.h"
#include "core/model/BaseWorkItem.h"
#include "core/model/Project.h"
#include "platform/ContextContinuation.h"
#include "platform/IconMap.h"
#include "ui/card/CardRoles.h"
#include "ui/card/CardStyle.h"
#include "ui/card/TaskRowsModel.h"
#include "ui/common/MatrixPriorityStyle.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

constexpr int iconSize = 14;
constexpr int badgePad = 2;

// A list of the matrix holds its task at hand; any other model answers
// through the task role.
WorkItemPtr taskOf(const QModelIndex& index) {
    if (const auto* rows = qobject_cast<const TaskRowsModel*>(index.model())) return rows->taskAt(index.row());
    // An invalid index ends here as well and gives an empty pointer, for which sizeHint returns an
    // invalid size and paint draws nothing.
    return index.data(CardRoles::task).value<WorkItemPtr>();
}

// Wraps `text` to at most `maxLines` lines of `width`, eliding the last.
QStringList wrap(const QString& text, const QFont& font, int width, int maxLines) {
    QStringList lines;
    QTextLayout layout(text, font);
    layout.beginLayout();
    const QFontMetrics metrics(font);
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Setting the width is what breaks the line, so its length can be read only afterwards.
        line.setLineWidth(width);
        QString part = text.mid(line.textStart(), line.textLength());
        // The last allowed line takes all the remaining text before eliding. With two lines and a
        // 50-character name whose second line covers characters 20 to 37, 38 is less than 50, so
        // the 30 characters from 20 on are elided to the width.
        if (lines.size() == maxLines - 1 && line.textStart() + line.textLength() < text.size())
            part = metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
        lines.append(part.trimmed());
    }
    layout.endLayout();
    // The result holds at least one string, so a card has a name line to measure and place.
    if (lines.isEmpty())
        lines.append(QString());
    return lines;
}

// The width `text` takes on one line, or -1 when it holds a line break.
int singleLineAdvance(const QString& text, const QFontMetrics& metrics) {
    // Every character under 0x20 counts, so a tab gives -1 too. sizeHint takes a negative width as
    // a sign that the name must go through wrap.
    const bool breaks = std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.unicode() < 0x20 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    });
    return breaks ? -1 : metrics.horizontalAdvance(text);
}

// The list's font has to pass through here before it is compared with a stored name font; the two
// differ in weight.
QFont nameFontFor(const QFont& base) {
    QFont font = base;
    font.setWeight(QFont::Medium);
    return font;
}

QFont badgeFontFor(const QFont& base) {
    QFont font = base;
    // A 10 point font gives 8.5; a 7 point one would give 5.95 and is held at 6. A font sized in
    // pixels reports -1 points and so gets 6 as well.
    font.setPointSizeF(std::max(6.0, base.pointSizeF() * 0.85));
    return font;
}

// The card's width in a row `rowWidth` wide: its content and margins, less
// in a narrow row, never under 120.
int cardWidthIn(int rowWidth) {
    // In a row 100 wide the card is still 120 and runs past the row's edge.
    return std::max(120, std::min(MatrixCardDelegate::contentWidth + 2 * MatrixCardDelegate::margin,
                                  rowWidth - 2 * MatrixCardDelegate::listInset));
}

// The name's width on a card `cardWidth` wide, beside the status symbol.
int nameWidthIn(int cardWidth) { return cardWidth - 2 * MatrixCardDelegate::margin - iconSize - 6; }

// The card's height, without the list's inset, with `nameLines` lines of name.
int frameHeight(qsizetype nameLines, const QFontMetrics& name, const QFontMetrics& badge) {
    // layout adds up the same parts to place the header and the badges, so a change to the sum
    // here needs the same change there. The header is never lower than the status symbol.
    const int header = std::max(int(nameLines) * name.lineSpacing(), iconSize);
    return MatrixCardDelegate::margin + header + MatrixCardDelegate::rowSpacing + badge.height() + 2 * badgePad +
           MatrixCardDelegate::margin;
}

// The names' widths measured ahead, for the lists of one name font (main
// thread only); the generation counts the times they were replaced.
struct NamesMeasuredAhead {
    QFont nameFont;
    // A value of -1 marks a name that holds a line break or another control character.
    QHash<QString, int> advances;
    // Zero until the first table arrives. sizeHint keeps the number it last saw and compares the
    // fonts again only when this one differs.
    quint64 generation = 0;
};

NamesMeasuredAhead& measuredAhead() {
    static NamesMeasuredAhead ahead;
    return ahead;
}

}  // namespace

QFuture<void> MatrixCardDelegate::measureNamesAhead(const QStringList& names, const QFont& listFont) {
    // The worker gets copies of the names and the font and doesn't touch the shared record.
    const QFont nameFont = nameFontFor(listFont);
    // Text is shaped on any thread with the platform's font configuration;
    // the metrics there answer as the main thread's do for the same font.
    QFuture<QHash<QString, int>> measured = QtConcurrent::run([names, nameFont] {
        const QFontMetrics metrics(nameFont);
        QHash<QString, int> advances;
        advances.reserve(names.size());
        // A name that occurs many times is shaped once.
        for (const QString& name : names)
            if (!advances.contains(name)) advances.insert(name, singleLineAdvance(name, metrics));
        return advances;
    });
    return thenIn(measured, QCoreApplication::instance(), [nameFont](const QHash<QString, int>& advances) {
        // Each finished call replaces the font and the whole table, so of two overlapping calls
        // the one that finishes last stays.
        NamesMeasuredAhead& ahead = measuredAhead();
        ahead.nameFont = nameFont;
        ahead.advances = advances;
        ++ahead.generation;
    });
}

bool MatrixCardDelegate::isMeasuredAhead(const QString& name, const QFont& listFont) {
    const NamesMeasuredAhead& ahead = measuredAhead();
    // The font must match exactly, because widths taken with another font say nothing about this
    // one.
    return ahead.generation > 0 && ahead.nameFont == nameFontFor(listFont) && ahead.advances.contains(name);
}

MatrixCardDelegate::MatrixCardDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QString MatrixCardDelegate::statusSymbolFor(const WorkItem& task) {
    // Overdue comes before flagged: a task that is both shows the triangle, and its flag is still
    // seen in the shadow. paint picks the colour by comparing these same strings, so a renamed
    // symbol must be changed there too.
    if (task.isOverdue())
        return QStringLiteral("exclamationmark.triangle.fill");
    if (!task.isFlagged())
        return QStringLiteral("info.circle");
    return QStringLiteral("flag.fill");
}

int MatrixCardDelegate::stripWidth(const WorkItem& task) {
    // A blocked task keeps its strip when completed; a flag alone gives one only while the task is
    // open.
    if (task.isBlocked())
        return 4;
    return task.isFlagged() && !task.isComplete() ? 4 : 0;
}

QColor MatrixCardDelegate::sourceColor(const WorkItem& task) {
    // A task without an identifier matches none of the names and falls through to the type test or
    // the final grey.
    const std::optional<QString> source = BoardState::sourceIdentifier(task);
    if (source == QLatin1String("omnifocus"))
        return CardStyle::orange();
    if (source == QLatin1String("reminders"))
        return QColor(175, 82, 222);
    // The type test comes last among the colours, so a BaseWorkItem with one of the identifiers
    // above keeps that source's colour.
    if (source == QLatin1String("plaintext") || dynamic_cast<const BaseWorkItem*>(&task))
        return CardStyle::blue();
    return QColor(142, 142, 147);
}

MatrixCardDelegate::Layout MatrixCardDelegate::layout(const WorkItem& task, int rowWidth, const QFont& baseFont) {
    Layout l;
    const int cardWidth = cardWidthIn(rowWidth);
    // Centres the card, held at 0 when the card is wider than the row: for 100 and 120 the half
    // difference would be -10.
    const int left = std::max(0, (rowWidth - cardWidth) / 2);
    l.nameFont = nameFontFor(baseFont);
    l.badgeFont = badgeFontFor(baseFont);
    const QFontMetrics nameMetrics(l.nameFont);
    const QFontMetrics badgeMetrics(l.badgeFont);

    const int inner = cardWidth - 2 * margin;
    const int nameWidth = nameWidthIn(cardWidth);
    l.nameLines = wrap(task.name(), l.nameFont, nameWidth, 2);
    const int nameHeight = int(l.nameLines.size()) * nameMetrics.lineSpacing();
    const int headerHeight = std::max(nameHeight, iconSize);
    // Coordinates start at the row's own corner; paint moves the painter there first. Half the
    // inset lies above the frame and sizeHint adds the whole inset to the height, which leaves the
    // rest below.
    int y = listInset / 2 + margin;
    const int x = left + margin;
    // The lower of name and symbol is centred on the higher. With two lines of 17 the header is
    // 34, and the 14-high symbol starts (34 - 14) / 2 = 10 below its top.
    l.name = QRect(x, y + (headerHeight - nameHeight) / 2, nameWidth, nameHeight);
    l.status = QRect(x + inner - iconSize, y + (headerHeight - iconSize) / 2, iconSize, iconSize);
    l.statusSymbol = statusSymbolFor(task);
    y += headerHeight + rowSpacing;

    // The metadata row is there also when it holds nothing.
    const int badgeHeight = badgeMetrics.height() + 2 * badgePad;
    // Moves right past each badge, so the repeat badge takes the first place when there is no due
    // date. A badge left out keeps its default, empty rectangle, which paint tests for.
    int bx = x;
    if (const auto due = task.dueDate()) {
        // The same text as the board's due label: the time today, else the date.
        l.dueText = task.formattedDueDate().value_or(QString());
        // Room for a square icon, the text and four pads. With text 40 wide and a badge 20 high
        // this is 40 + 8 + 20 - 4 = 64; paint starts the text 20 in and stops 2 short of the edge,
        // leaving 42.
        const int w = badgeMetrics.horizontalAdvance(l.dueText) + 4 * badgePad + badgeHeight - 2 * badgePad;
        l.due = QRect(bx, y, w, badgeHeight);
        bx += w + 8;
    }
    if (task.isRepeating()) {
        // Two pads wider than high, which lets paint keep the icon square between wider side
        // margins.
        l.recurring = QRect(bx, y, badgeHeight + 2 * badgePad, badgeHeight);
    }
    // The card ends a margin below that row; its size hint takes the same height.
    l.frame = QRect(left, listInset / 2, cardWidth, frameHeight(l.nameLines.size(), nameMetrics, badgeMetrics));
    l.sourceDot = QRect(l.frame.right() - 4 - 8, l.frame.bottom() - 4 - 8, 8, 8);
    return l;
}

QString MatrixCardDelegate::accessibleLabel(const WorkItem& task) {
    QString label = QStringLiteral("Task: ") + task.name();
    if (const auto priority = task.eisenhowerPriority())
        label += QStringLiteral(", Priority: ") + MatrixPriorityStyle::title(*priority);
    return label;
}

QString MatrixCardDelegate::accessibleValue(const WorkItem& task, const QLocale& locale) {
    QStringList parts;
    // Completed hides Blocked, while the flag, overdue and repeat words are added independently.
    // The due part is there in either case, so the value is never empty.
    if (task.isComplete())
        parts << QStringLiteral("Completed");
    else if (task.isBlocked())
        parts << QStringLiteral("Blocked");
    if (task.isFlagged())
        parts << QStringLiteral("Flagged");
    if (task.isOverdue())
        parts << QStringLiteral("Overdue");
    if (task.isRepeating())
        parts << (task.repeatPattern() ? QStringLiteral("Recurring: ") + *task.repeatPattern()
                                       : QStringLiteral("Recurring task"));
    if (const auto due = task.dueDate())
        parts << QStringLiteral("Due: ") + locale.toString(due->date(), QLocale::ShortFormat);
    else
        parts << QStringLiteral("No due date");
    if (const ProjectPtr project = task.project())
        parts << QStringLiteral("Project: ") + project->name();
    return parts.join(QStringLiteral(", "));
}

QString MatrixCardDelegate::accessibleHint(const WorkItem& task, bool selected) {
    // A completed task gets this hint whether it is selected or not.
    if (task.isComplete())
        return QStringLiteral("Double tap to view details. Task is completed.");
    return QString(selected ? QStringLiteral("Currently selected. ") : QString()) +
           QStringLiteral("Double tap to toggle selection. Use priority assignment shortcuts Ctrl+Shift+D/S/L/E/U, "
                          "or drag to move between quadrants.");
}

// Called for row after row, so it avoids shaping text where it can. In the usual case it looks up
// the name's width and returns one of two heights worked out per font.
QSize MatrixCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const WorkItemPtr task = taskOf(index);
    if (!task)
        return {};
    // The heights and both caches hold for one font only, so a new font rebuilds them all
    // together. The empty metrics cover the first call.
    if (option.font != m_font || !m_nameMetrics) {
        m_font = option.font;
        m_nameFont = nameFontFor(option.font);
        m_nameMetrics.emplace(m_nameFont);
        const QFontMetrics badge(badgeFontFor(option.font));
        m_oneLineHeight = frameHeight(1, *m_nameMetrics, badge) + listInset;
        m_twoLinesHeight = frameHeight(2, *m_nameMetrics, badge) + listInset;
        m_advances.clear();
        m_wrappedLines.clear();
        m_aheadGeneration = measuredAhead().generation;
        m_aheadFits = measuredAhead().nameFont == m_nameFont;
    }
    // Asked without a row (the list's scroll step), the card keeps the width
    // it was last given.
    int card = m_cardWidth > 0 ? m_cardWidth : contentWidth + 2 * margin;
    if (option.rect.width() > 0) card = cardWidthIn(option.rect.width());
    const int width = option.rect.width() > 0 ? option.rect.width() : card + 2 * listInset;
    // The names' one-line widths don't depend on the card, so a resize drops just the counts of
    // wrapped lines.
    if (card != m_cardWidth) {
        m_cardWidth = card;
        m_wrappedLines.clear();
    }

    const QString name = task->name();
    auto advance = m_advances.constFind(name);
    const NamesMeasuredAhead& ahead = measuredAhead();
    if (advance == m_advances.cend()) {
        // Looked at only when a name is missing from the list's own table, so the usual lookup
        // costs nothing extra.
        if (m_aheadGeneration != ahead.generation) {
            m_aheadGeneration = ahead.generation;
            m_aheadFits = ahead.nameFont == m_nameFont;
        }
        // The widths measured ahead become the list's own, shared until it
        // measures a name of its own.
        if (m_aheadFits && m_advances.isEmpty()) {
            m_advances = ahead.advances;
            // The assignment replaced the table, so the earlier iterator no longer belongs to it
            // and the lookup is made again.
            advance = m_advances.constFind(name);
        }
    }
    if (advance == m_advances.cend()) {
        // Names that keep changing would let the table grow without end; past 100000 entries it
        // starts afresh.
        if (m_advances.size() > 100000) m_advances.clear();
        // Room for every row up front saves rehashing while the list is first measured.
        if (m_advances.isEmpty()) m_advances.reserve(index.model()->rowCount(index.parent()));
        // Reached with a table already in use, where a name may still be found among the widths
        // measured ahead; it is shaped here only when it is not.
        const auto early = m_aheadFits ? ahead.advances.constFind(name) : ahead.advances.cend();
        advance = m_advances.insert(name, early != ahead.advances.cend() ? *early
                                                                          : singleLineAdvance(name, *m_nameMetrics));
    }
    const int nameWidth = nameWidthIn(card);
    // A name that fits as it is takes one line; the rest are wrapped.
    qsizetype lines = 1;
    // With 140 available, a width of 150 or a -1 goes to wrap and one of 140 does not. Wrapping is
    // the costly step, so its line count is remembered per name until the card's width or the font
    // changes.
    if (*advance < 0 || *advance > nameWidth) {
        if (const auto known = m_wrappedLines.constFind(name); known != m_wrappedLines.cend()) {
            lines = *known;
        } else {
            lines = wrap(name, m_nameFont, nameWidth, 2).size();
            if (m_wrappedLines.size() > 100000) m_wrappedLines.clear();
            m_wrappedLines.insert(name, lines);
        }
    }
    // wrap was asked for at most two lines, so these two heights cover every card.
    return {width, lines > 1 ? m_twoLinesHeight : m_oneLineHeight};
}

void MatrixCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const WorkItemPtr task = taskOf(index);
    if (!task)
        return;
    const WorkItem& t = *task;
    const QPalette& palette = option.palette;
    const bool selected = index.data(CardRoles::selected).toBool();
    const bool hovered = option.state & QStyle::State_MouseOver;
    const bool focused = option.state & QStyle::State_HasFocus;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // layout gives rectangles relative to the row, so the painter's origin is moved to the row's
    // corner.
    painter->translate(option.rect.topLeft());
    const Layout l = layout(t, option.rect.width(), option.font);
    // Half a pixel inwards puts the 1-wide border on pixel centres; with antialiasing it would
    // otherwise blur over two pixels.
    const QRectF frame = QRectF(l.frame).adjusted(0.5, 0.5, -0.5, -0.5);

    // Shadows: the flag's offset shadow and the hover lift.
    if (t.isFlagged())
        painter->fillRect(frame.translated(4, 4), QColor(0, 0, 0, 50));
    // Painting order is stacking order: the shadows come before the card's fill, which covers them
    // except at the edges or where a completed card is see-through.
    painter->fillRect(frame.translated(0, 1), QColor(0, 0, 0, hovered ? 64 : 38));

    // Square-cornered card on the base colour, faded when complete.
    QColor background = palette.color(QPalette::Base);
    if (t.isComplete())
        background.setAlphaF(0.6);
    painter->fillRect(frame, background);
    painter->setPen(QPen(palette.color(QPalette::Mid), 1));
    painter->drawRect(frame);

    if (const int strip = stripWidth(t)) {
        // An open flagged task gets orange even when it is also blocked; a strip for blocking
        // alone is grey.
        const QColor stripColor = !t.isComplete() && t.isFlagged() ? CardStyle::withAlpha(CardStyle::orange(), 0.8)
                                                                   : palette.color(QPalette::Mid);
        painter->fillRect(QRectF(frame.left(), frame.top(), strip, frame.height()), stripColor);
    }

    // Name.
    painter->setFont(l.nameFont);
    painter->setPen(palette.color(QPalette::Text));
    const int lineHeight = QFontMetrics(l.nameFont).lineSpacing();
    // Each line is drawn by itself where wrap broke it, so the text can't break differently from
    // what the height was worked out for.
    for (int i = 0; i < l.nameLines.size(); ++i)
        painter->drawText(QRect(l.name.left(), l.name.top() + i * lineHeight, l.name.width(), lineHeight),
                          Qt::AlignLeft | Qt::AlignVCenter, l.nameLines.at(i));

    // Status symbol.
    QColor statusColor = palette.color(QPalette::Text);
    if (l.statusSymbol == QLatin1String("exclamationmark.triangle.fill"))
        statusColor = CardStyle::red();
    else if (l.statusSymbol == QLatin1String("flag.fill"))
        statusColor = CardStyle::orange();
    // The icons are asked for at the device's pixel ratio, or 1 when the painter has no device.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->drawPixmap(l.status, IconMap::shared().pixmap(l.statusSymbol, l.status.size(), statusColor, dpr));

    // Metadata badges.
    painter->setFont(l.badgeFont);
    const QColor secondary = CardStyle::secondary(palette);
    // In the state chosen below the first match wins: a completed task is not shown as overdue,
    // and an overdue one is not shown as due soon.
    if (!l.due.isEmpty()) {
        // The board's due states, judged by the task at each paint (the view
        // repaints on every tick of the minute clock).
        const CardStyle::DueState state = t.isComplete()  ? CardStyle::DueState::completed
                                          : t.isOverdue() ? CardStyle::DueState::overdue
                                          : t.isDueSoon() ? CardStyle::DueState::dueSoon
                                                          : CardStyle::DueState::future;
        QPainterPath path;
        path.addRoundedRect(QRectF(l.due), 4, 4);
        painter->fillPath(path, CardStyle::dueBackground(state, palette));
        const int icon = l.due.height() - 2 * badgePad;
        const QRect iconRect(l.due.left() + badgePad, l.due.top() + badgePad, icon, icon);
        const QString symbol = CardStyle::dueSymbol(state);
        if (!symbol.isEmpty())
            painter->drawPixmap(iconRect, IconMap::shared().pixmap(symbol, iconRect.size(), secondary, dpr));
        painter->setPen(secondary);
        painter->drawText(l.due.adjusted(icon + 2 * badgePad, 0, -badgePad, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          l.dueText);
    }
    if (!l.recurring.isEmpty()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(l.recurring), 4, 4);
        painter->fillPath(path, CardStyle::withAlpha(CardStyle::blue(), 0.15));
        // A badge 24 by 20 loses 4 at each side and 2 above and below, leaving an icon of 16 by
        // 16.
        const QRect iconRect = l.recurring.adjusted(badgePad * 2, badgePad, -badgePad * 2, -badgePad);
        painter->drawPixmap(iconRect, IconMap::shared().pixmap(CardStyle::recurringSymbol(t), iconRect.size(),
                                                               CardStyle::blue(), dpr));
    }

    // Source dot.
    painter->setPen(Qt::NoPen);
    painter->setBrush(sourceColor(t));
    painter->drawEllipse(l.sourceDot);

    // Selection overlay, then the keyboard focus ring.
    const QColor accent = palette.color(QPalette::Highlight);
    // Selection wins over focus: a card that is both shows no dashed ring.
    if (selected) {
        QPainterPath path;
        // The inset of 1.5 is half the 3-wide pen, so the outline's outer edge falls on the frame.
        path.addRoundedRect(frame.adjusted(1.5, 1.5, -1.5, -1.5), 6, 6);
        painter->fillPath(path, CardStyle::withAlpha(accent, 0.1));
        // The source dot's brush is still set, and drawPath would fill the whole card with it. The
        // focus ring clears it for the same reason.
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(accent, 3));
        painter->drawPath(path);
    } else if (focused) {
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(accent, 1.5, Qt::DashLine));
        painter->drawRect(frame.adjusted(2, 2, -2, -2));
    }
    // Undoes the moved origin, the pens, the fonts and the antialiasing, so the next row starts
    // from the painter as it was handed in.
    painter->restore();
}
