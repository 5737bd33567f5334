#pragma once

#include <QPixmap>
#include <QString>

class QModelIndex;
class QStyleOptionViewItem;
class TaskCardDelegate;

// The picture under the pointer while a card is dragged: the card as its
// delegate paints it while dragged (with the deeper shadow) and, when the
// dragged card is one of several selected cards, a round badge "+n" in the
// accent colour counting the others.
struct CardDragPreview {
    // The card's whole row, so the drag shadow fits.
    QPixmap pixmap;
    // "+n", or empty without a badge.
    QString badge;

    // The badge text for `selectedCount` selected tasks: "+<n - 1>" when the
    // dragged card is selected and others are too; empty otherwise.
    static QString badgeText(int selectedCount, bool draggedIsSelected);
    // Paints the row `option.rect` of `index` (view coordinates) with `badge`.
    static CardDragPreview make(const TaskCardDelegate& delegate, const QStyleOptionViewItem& option,
                                const QModelIndex& index, const QString& badge, qreal dpr);
};
