/*
 * Shows the head of one board column: an icon, the name cut to fit, and either a plain task count
 * or a badge with the count against the column's WIP limit. A change of the column, font or
 * palette goes through sync(), which redraws everything and ends in syncCounts(); a change of the
 * task count goes to syncCounts() alone. The badge's text, its warning and the accessible label
 * all rest on hasBadge(), wipDisplayCount() and isExceeded(), so they agree with one another. The
 * label and object name are set anew at the end of each syncCounts().
 */
#include "ui/board/ColumnHeaderView.h"

#include "core/board/BoardState.h"
#include "core/model/EnumText.h"
#include "core/model/WIPLimitType.h"
#include "platform/IconMap.h"
#include "ui/board/BoardColors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {


// Scales to 85 %, so 12 pt becomes 10.2 pt. The base font must be sized in points, not pixels.
QFont captionFont(const QFont& base) {
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * 0.85);
    return font;
}

}  // namespace

ColumnHeaderView::ColumnHeaderView(BoardState& board, const Column& column, QWidget* parent)
    : QWidget(parent), m_board(board), m_column(column) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(6);
    m_icon = new QLabel(this);
    m_icon->setAccessibleName(QString());
    m_name = new QLabel(this);
    QFont headline = font();
    headline.setBold(true);
    m_name->setFont(headline);
    m_name->setTextFormat(Qt::PlainText);
    m_name->setMinimumWidth(20);
    // Ignored keeps the text's own width out of the layout. Otherwise a long name would widen the
    // header, and a name already cut short would ask for less room than it could have.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_icon);
    row->addWidget(m_name, 1);

    m_count = new QLabel(this);
    m_count->setFont(captionFont(font()));
    m_count->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(m_count);

    // The badge is a bare container for its three labels; its rounded background is drawn by the
    // header's paintEvent().
    m_badge = new QWidget(this);
    auto* badgeRow = new QHBoxLayout(m_badge);
    badgeRow->setContentsMargins(6, 2, 6, 2);
    badgeRow->setSpacing(2);
    m_badgeText = new QLabel(m_badge);
    m_badgeText->setFont(captionFont(font()));
    m_columnWide = new QLabel(m_badge);
    m_columnWide->setAccessibleName(QStringLiteral("Column-wide WIP limit"));
    m_columnWide->setAccessibleDescription(QStringLiteral("This limit applies across all swimlanes"));
    m_warning = new QLabel(m_badge);
    m_warning->setAccessibleName(QStringLiteral("WIP limit exceeded warning"));
    m_warning->setAccessibleDescription(QStringLiteral("This column has more tasks than its set limit"));
    badgeRow->addWidget(m_badgeText);
    badgeRow->addWidget(m_columnWide);
    badgeRow->addWidget(m_warning);
    m_badge->setAutoFillBackground(false);
    row->addWidget(m_badge);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Comes last because it fills in all the labels created above.
    sync();
}

// An equal column is ignored, which spares the icon and badge from being drawn again when nothing
// changed.
void ColumnHeaderView::setColumn(const Column& column) {
    if (column == m_column)
        return;
    m_column = column;
    sync();
}

// The count affects neither the icon nor the name, so only the counts are brought up to date.
void ColumnHeaderView::setTaskCount(int count) {
    if (count == m_taskCount)
        return;
    m_taskCount = count;
    syncCounts();
}

// For changes this header cannot see itself: the column-wide count comes from the board and can
// change while the header's own task count stays the same.
void ColumnHeaderView::refresh() {
    syncCounts();
}

// A completed column gets no badge even if a limit is set on it. A true answer also guarantees
// that wipLimit holds a value, which the other methods rely on before reading it.
bool ColumnHeaderView::hasBadge() const {
    return m_column.type != ColumnType::completed && m_column.wipLimit.has_value();
}

// A column-wide limit is measured against the board's count for the whole column; in the other
// cases the count given to setTaskCount() is used.
int ColumnHeaderView::wipDisplayCount() const {
    if (hasBadge() && m_column.wipLimitType == WIPLimitType::column)
        return m_board.calculateColumnTaskCount(m_column.id);
    return m_taskCount;
}

// Reaching the limit is allowed: with a limit of 3, a count of 3 is not exceeded and 4 is.
// hasBadge() must be tested first, as the limit may be empty.
bool ColumnHeaderView::isExceeded() const {
    return hasBadge() && wipDisplayCount() > *m_column.wipLimit;
}

QString ColumnHeaderView::accessibilityIdentifier() const {
    return QStringLiteral("column-header-") + m_column.id.toString(QUuid::WithoutBraces).toUpper();
}

// For a swimlane limit of 3 and 4 tasks the label ends in "4 tasks with swimlane wip limit 3 (wip
// exceeded, current count is 4)". Under a column-wide limit the two counts can differ, as the
// first is the header's own and the last is the board's.
QString ColumnHeaderView::accessibilityLabel() const {
    QStringList parts;
    parts << QStringLiteral("column header for %1 [type %2] - %3 tasks")
                 .arg(m_column.name, caseName(m_column.type), QString::number(m_taskCount));
    if (hasBadge()) {
        const QString scope = m_column.wipLimitType == WIPLimitType::column ? QStringLiteral("column-wide")
                                                                            : QStringLiteral("swimlane");
        parts << QStringLiteral("with %1 wip limit %2").arg(scope, QString::number(*m_column.wipLimit));
        if (isExceeded())
            parts << QStringLiteral("(wip exceeded, current count is %1)").arg(wipDisplayCount());
    }
    return parts.join(QLatin1Char(' '));
}

void ColumnHeaderView::sync() {
    const int iconSize = fontMetrics().height();
    m_icon->setPixmap(IconMap::shared().pixmap(BoardColors::columnTypeSymbol(m_column.type), QSize(iconSize, iconSize),
                                               BoardColors::columnColor(m_column), devicePixelRatioF()));
    elideName();
    m_name->setToolTip(m_column.name);
    // Forgetting the exceeded state makes syncCounts() style the badge again, so its fonts and
    // symbols pick up the new palette or font even if the state is the same as before.
    m_shownExceeded.reset();
    syncCounts();
}

// The plain count and the badge exclude each other, and only the one being shown is given new
// text.
void ColumnHeaderView::syncCounts() {
    const bool badge = hasBadge();
    m_count->setVisible(!badge);
    m_badge->setVisible(badge);
    if (!badge) {
        m_count->setText(QString::number(m_taskCount));
    } else {
        const bool exceeded = isExceeded();
        m_badgeText->setText(QStringLiteral("%1/%2").arg(QString::number(wipDisplayCount()),
                                                         QString::number(*m_column.wipLimit)));
        const bool columnWide = m_column.wipLimitType == WIPLimitType::column;
        m_columnWide->setVisible(columnWide);
        m_warning->setVisible(exceeded);
        // The look changes only when the exceeded state does.
        if (m_shownExceeded != exceeded) {
            // An empty value differs from both true and false, so this branch also runs the first
            // time and after each reset in sync().
            m_shownExceeded = exceeded;
            QFont f = m_badgeText->font();
            f.setBold(exceeded);
            m_badgeText->setFont(f);
            if (exceeded) {
                QPalette p = m_badgeText->palette();
                p.setColor(QPalette::WindowText, BoardColors::red());
                m_badgeText->setPalette(p);
            } else {
                // A default palette drops the red set earlier, so the text takes its colour from
                // the parent again.
                m_badgeText->setPalette(QPalette());  // the header's own text colour
            }
            // Measured after the font is set, since the symbols are sized from the font in use,
            // bold or not: a height of 16 gives 14.
            const int small = m_badgeText->fontMetrics().height() - 2;
            const qreal dpr = devicePixelRatioF();
            m_columnWide->setPixmap(IconMap::shared().pixmap(QStringLiteral("rectangle.3.group.fill"),
                                                             QSize(small, small),
                                                             palette().color(QPalette::PlaceholderText), dpr));
            m_warning->setPixmap(IconMap::shared().pixmap(QStringLiteral("exclamationmark.triangle.fill"),
                                                          QSize(small, small), BoardColors::red(), dpr));
        }
    }
    const QString label = accessibilityLabel();
    // Compared first, as setting an accessible name notifies assistive tools each time, even if it
    // is the same.
    if (label != accessibleName())
        setAccessibleName(label);
    setObjectName(accessibilityIdentifier());
}

void ColumnHeaderView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(path, BoardColors::withAlpha(BoardColors::gray(), 0.05));
    // The badge is a direct child, so its geometry is already in the header's coordinates.
    // Children are painted after their parent, which puts the labels on top of this fill.
    if (m_badge->isVisible()) {
        QPainterPath badge;
        badge.addRoundedRect(QRectF(m_badge->geometry()), 4, 4);
        painter.fillPath(badge, BoardColors::withAlpha(BoardColors::gray(), 0.1));
    }
}

// sync() changes the fonts and palettes of the child labels and not the header's own, so it does
// not bring this handler back in a loop.
void ColumnHeaderView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        sync();
}

// Qt lets the layout handle a resize before this handler runs, so the name label already has its
// new width here.
void ColumnHeaderView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    elideName();
}

// Cuts from the column's full name, not from the text now shown, so the name grows back when the
// header widens. If the label has no width yet, 200 pixels are assumed.
void ColumnHeaderView::elideName() {
    // One line: the name is cut with an ellipsis; the count stays at the right.
    const int room = m_name->width() > 0 ? m_name->width() : 200;
    m_name->setText(m_name->fontMetrics().elidedText(m_column.name, Qt::ElideRight, room));
}
