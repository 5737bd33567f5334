#pragma once

#include <QStyledItemDelegate>

#include <functional>

// Paints one suggestion row: the suggestion in the text colour with the first
// occurrence of the typed text emphasised in the accent colour and a medium
// weight, padded 12 by 8, a faint row tint, the keyboard's current row tinted
// with the highlight colour, and an inset divider below every row but the last.
class SuggestionDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // `typedText` gives the field's current text (the emphasis).
    explicit SuggestionDelegate(std::function<QString()> typedText, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static constexpr int horizontalPadding = 12;
    static constexpr int verticalPadding = 8;
    // The emphasis colour on a palette: its highlight, lightened on a dark base.
    static QColor accentColor(const QPalette& palette);

private:
    std::function<QString()> m_typedText;
};
