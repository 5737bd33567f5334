/*
 * Paints a suggestion row in layers: a faint tint, a highlight if the row is selected or hovered,
 * the text, then a divider. The typed text is asked for through a callback at paint time, so the
 * emphasis follows the field without a change to the model. Where the text matches, it is drawn as
 * three runs, with a running x that carries the measured width of one run to the next.
 */
#include "ui/quickentry/SuggestionDelegate.h"

#include "core/quickentry/AutocompleteMatcher.h"

#include <QAbstractItemView>
#include <QPainter>

SuggestionDelegate::SuggestionDelegate(std::function<QString()> typedText, QObject* parent)
    : QStyledItemDelegate(parent), m_typedText(std::move(typedText)) {}

QColor SuggestionDelegate::accentColor(const QPalette& palette) {
    const QColor accent = palette.color(QPalette::Highlight);
    // A highlight with brightness 100 becomes 135 on a dark base and about 91 on a light one,
    // moving away from the background in both cases.
    return palette.color(QPalette::Base).lightness() < 128 ? accent.lighter(135) : accent.darker(110);
}

// A text 80 wide in a font 16 high asks for 104 by 32. paint takes the same padding off again.
QSize SuggestionDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QFontMetrics metrics(option.font);
    const QString text = index.data(Qt::DisplayRole).toString();
    return {metrics.horizontalAdvance(text) + 2 * horizontalPadding, metrics.height() + 2 * verticalPadding};
}

void SuggestionDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The view uses one painter for its rows, so the pens and fonts set here must be undone by the
    // restore at the end.
    painter->save();
    const QPalette& palette = option.palette;
    const QRect row = option.rect;
    QColor tint = palette.color(QPalette::Text);
    tint.setAlphaF(0.05);
    painter->fillRect(row, tint);
    const bool current = option.state & QStyle::State_Selected;
    const bool hovered = option.state & QStyle::State_MouseOver;
    if (current || hovered) {
        QColor highlight = palette.color(QPalette::Highlight);
        // Selection wins when the row is also under the mouse.
        highlight.setAlphaF(current ? 0.18 : 0.08);
        painter->fillRect(row, highlight);
    }

    const QString text = index.data(Qt::DisplayRole).toString();
    const QRect textRect = row.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    QFont plainFont = option.font;
    painter->setFont(plainFont);
    painter->setPen(palette.color(QPalette::Text));
    const QString typed = m_typedText ? m_typedText() : QString();
    const auto match = AutocompleteMatcher::highlightRange(text, typed);
    if (!match) {
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(plainFont).elidedText(text, Qt::ElideRight, textRect.width()));
    } else {
        QFont emphasised = plainFont;
        emphasised.setWeight(QFont::Medium);
        const QString before = text.left(match->start);
        const QString matched = text.mid(match->start, match->length);
        const QString after = text.mid(match->start + match->length);
        // x is where the next run starts. From a left edge of 12, a first run 20 wide and a match
        // 30 wide, the match starts at 32 and the tail at 62.
        int x = textRect.left();
        painter->drawText(QRect(x, textRect.top(), textRect.right() - x, textRect.height()), Qt::AlignLeft | Qt::AlignVCenter, before);
        x += QFontMetrics(plainFont).horizontalAdvance(before);
        painter->setFont(emphasised);
        painter->setPen(accentColor(palette));
        // Long text can push x past the right edge, and the rectangle's width must not go
        // negative.
        painter->drawText(QRect(x, textRect.top(), std::max(0, textRect.right() - x), textRect.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, matched);
        // Measured in the medium weight it was drawn in; the plain font's width could let the tail
        // overlap the match.
        x += QFontMetrics(emphasised).horizontalAdvance(matched);
        painter->setFont(plainFont);
        painter->setPen(palette.color(QPalette::Text));
        painter->drawText(QRect(x, textRect.top(), std::max(0, textRect.right() - x), textRect.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(plainFont).elidedText(after, Qt::ElideRight, std::max(0, textRect.right() - x)));
    }

    // The row count is taken under the same parent, and the last row gets no divider.
    if (index.row() + 1 < index.model()->rowCount(index.parent())) {
        QColor divider = palette.color(QPalette::Text);
        divider.setAlphaF(0.15);
        painter->setPen(divider);
        painter->drawLine(row.left() + horizontalPadding, row.bottom(), row.right() - horizontalPadding, row.bottom());
    }
    painter->restore();
}
