#pragma once

#include <QFont>
#include <QRectF>
#include <QStyledItemDelegate>

// Paints one card of the age grid: a square of side 100 × the age's size
// factor, edged in its zone colour (the accent colour, scaled and glowing,
// while selected), with the name, the source badge and the age badge.
class AgeCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr double baseSide = 100.0;

    // Where a card's parts sit inside its square; painting and the screen
    // reader's rectangles both use it.
    struct Layout {
        QRectF card;
        QRectF name;
        QRectF sourceBadge;  // empty without a badge
        QRectF ageBadge;
    };
    static Layout layout(const QRectF& card, const QFont& base, const QString& sourceText, const QString& ageText);
    static double side(double sizeFactor) { return baseSide * sizeFactor; }

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static QFont nameFont(const QFont& base);
    static QFont badgeFont(const QFont& base);
    static QFont ageFont(const QFont& base);
};
