#include "ui/board/BoardSearchOverlay.h"

#include "core/board/BoardState.h"
#include "platform/Announcer.h"
#include "platform/IconMap.h"
#include "ui/common/RoundedBackdrop.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QToolButton* symbolButton(const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

BoardSearchOverlay::BoardSearchOverlay(BoardState& board, QWidget* parent) : QWidget(parent), m_board(board) {
    setObjectName(QStringLiteral("boardSearchOverlay"));
    setAccessibleName(QStringLiteral("Board search"));
    setMaximumWidth(440);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    // The field row: a rounded, translucent strip in the field colour.
    m_fieldRow = new RoundedBackdrop({QPalette::Base, 0.75, 10}, this);
    auto* row = new QHBoxLayout(m_fieldRow);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    m_glass = new QLabel(m_fieldRow);
    row->addWidget(m_glass);
    m_field = new QLineEdit(m_fieldRow);
    m_field->setPlaceholderText(QStringLiteral("Search tasks"));
    m_field->setAccessibleName(QStringLiteral("Search tasks"));
    m_field->setFrame(false);
    m_field->setClearButtonEnabled(false);
    m_field->setText(board.searchQuery());
    row->addWidget(m_field, 1);
    m_clear = symbolButton(QStringLiteral("Clear search query"), m_fieldRow);
    row->addWidget(m_clear);
    auto* divider = new QFrame(m_fieldRow);
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedHeight(16);
    row->addWidget(divider);
    m_close = symbolButton(QStringLiteral("Close board search"), m_fieldRow);
    row->addWidget(m_close);
    column->addWidget(m_fieldRow);

    m_summary = new QLabel(this);
    QFont footnote = font();
    footnote.setPointSizeF(font().pointSizeF() * 0.85);
    m_summary->setFont(footnote);
    m_summary->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(m_summary);

    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 84));
    shadow->setBlurRadius(36);
    shadow->setOffset(0, 12);
    setGraphicsEffect(shadow);
    paintSymbols();

    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) { m_board.setSearchQuery(text); });
    connect(m_field, &QLineEdit::returnPressed, this,
            [this] { Announcer::shared().announce(resultSummary(), Announcer::Priority::High); });
    connect(m_clear, &QToolButton::clicked, this, &BoardSearchOverlay::clearQuery);
    connect(m_close, &QToolButton::clicked, this, &BoardSearchOverlay::close);
    connect(&board, &BoardState::searchQueryChanged, this, &BoardSearchOverlay::sync);
    connect(&board, &BoardState::normalizedSearchTokensChanged, this, &BoardSearchOverlay::sync);
    connect(&board, &BoardState::searchResultTaskIdsChanged, this, &BoardSearchOverlay::sync);
    sync();
}

QString BoardSearchOverlay::resultSummary(int tokenCount, int matches) {
    if (tokenCount == 0)
        return QStringLiteral("All tasks (%1)").arg(matches);
    if (matches == 0)
        return QStringLiteral("No matches");
    return QStringLiteral("%1 match%2").arg(QString::number(matches), matches == 1 ? QString() : QStringLiteral("es"));
}

QString BoardSearchOverlay::resultSummary() const {
    return resultSummary(int(m_board.normalizedSearchTokens().size()), int(m_board.searchResultTaskIds().size()));
}

void BoardSearchOverlay::sync() {
    if (m_field->text() != m_board.searchQuery())
        m_field->setText(m_board.searchQuery());
    m_clear->setVisible(!m_board.searchQuery().isEmpty());
    m_summary->setText(resultSummary());
    m_summary->setAccessibleName(resultSummary());
}

void BoardSearchOverlay::paintSymbols() {
    const QColor color = palette().color(QPalette::PlaceholderText);
    const int icon = fontMetrics().height();
    m_glass->setPixmap(
        IconMap::shared().pixmap(QStringLiteral("magnifyingglass"), QSize(icon, icon), color, devicePixelRatioF()));
    m_clear->setIcon(IconMap::shared().icon(QStringLiteral("xmark.circle.fill"), color));
    m_close->setIcon(IconMap::shared().icon(QStringLiteral("xmark"), color));
}

void BoardSearchOverlay::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Kept between openings, the panel follows a switch to dark or light.
    if (event->type() == QEvent::PaletteChange)
        paintSymbols();
}

void BoardSearchOverlay::startAfresh() {
    // Setting the text drops the undo history of the last opening.
    m_field->setText(m_board.searchQuery());
    sync();
}

void BoardSearchOverlay::activate() {
    m_field->setFocus(Qt::OtherFocusReason);
    m_field->selectAll();
    Announcer::shared().announce(QStringLiteral("Board search ready"), Announcer::Priority::High);
}

void BoardSearchOverlay::clearQuery() {
    m_board.setSearchQuery(QString());
    Announcer::shared().announce(QStringLiteral("Cleared board search query"), Announcer::Priority::High);
}

void BoardSearchOverlay::close() {
    m_board.setIsBoardSearchVisible(false);
}

void BoardSearchOverlay::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (!m_board.searchQuery().isEmpty())
            clearQuery();
        else
            close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void BoardSearchOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    QColor fill = palette().color(QPalette::Window);
    fill.setAlphaF(0.96f);
    painter.fillPath(path, fill);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawPath(path);
}
