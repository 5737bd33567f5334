/*
 * Shows a rounded search panel over the board and ties its text field to the query held in
 * BoardState. Typing writes the query to the board, and the board's change signals come back
 * through sync(), which brings the field, the clear button and the summary into line. A graphics
 * effect adds the blurred shadow and the fade, working from cached pictures of the panel, so code
 * that alters what the panel shows has to reach contentChanged(). A picture handed over by
 * keepPictureAtRest() is drawn once the fade stands at 1, until showLive() or a change of content
 * drops it.
 */
#include "ui/board/BoardSearchOverlay.h"

#include "core/board/BoardState.h"
#include "platform/Announcer.h"
#include "platform/IconMap.h"
#include "ui/common/RoundedBackdrop.h"

#include <QFrame>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

// The panel's shadow: black at 33 %, 12 px down, blurred over 36 px.
constexpr int shadowAlpha = 84;
constexpr int shadowOffsetY = 12;
constexpr int shadowSpread = 36;
constexpr qreal panelRadius = 16;

// One pass of a box blur of `radius` along rows (`step` 1) or columns
// (`step` the bytes of a row) of an 8-bit image.
void boxBlur(uchar* bits, int lines, int length, qsizetype lineStep, qsizetype step, int radius) {
    // The results are written over the input, so each line is copied first and the sums read only
    // the unblurred copy.
    std::vector<uchar> line(static_cast<size_t>(length));
    const int window = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        uchar* start = bits + l * lineStep;
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = start[i * step];
        // A running sum over the window: each step adds the pixel that enters and takes off the
        // one that leaves, so the cost does not grow with the radius.
        int sum = 0;
        for (int i = 0; i <= std::min(radius, length - 1); ++i)
            sum += line[size_t(i)];
        for (int i = 0; i < length; ++i) {
            start[i * step] = uchar(sum / window);
            if (i + radius + 1 < length)
                sum += line[size_t(i + radius + 1)];
            if (i - radius >= 0)
                sum -= line[size_t(i - radius)];
        }
    }
}

// The shadow of a rounded rectangle of `size` device pixels, reaching
// `spread` beyond it on every side: its shape blurred three times with a
// box (close to a Gaussian) in black at the shadow's alpha.
QImage roundedShadow(QSize size, qreal radius, int spread) {
    QImage shape(size + QSize(2 * spread, 2 * spread), QImage::Format_Alpha8);
    shape.fill(0);
    {
        // The block ends the painter before the blur reads and writes the pixels.
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(QRectF(QPointF(spread, spread), QSizeF(size)), radius, radius);
    }
    // Three passes of a third of the spread reach no further than the margin around the shape: a
    // spread of 36 gives a radius of 12, a window of 25 and a reach of 3 x 12 = 36. The lower
    // bound of 1 keeps some blur for a tiny spread.
    const int box = std::max(1, spread / 3);
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(shape.bits(), shape.height(), shape.width(), shape.bytesPerLine(), 1, box);
        boxBlur(shape.bits(), shape.width(), shape.height(), 1, shape.bytesPerLine(), box);
    }
    QImage shadow(shape.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < shape.height(); ++y) {
        const uchar* from = shape.constScanLine(y);
        // Black has zero colour channels at any alpha, so these values are already valid
        // premultiplied pixels. Full coverage, 255, becomes 255 * 84 / 255 = 84.
        auto* to = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < shape.width(); ++x)
            to[x] = qRgba(0, 0, 0, from[x] * shadowAlpha / 255);
    }
    return shadow;
}

}  // namespace

// The panel's shadow, blurred once for each size, and its fade: between
// gone and in place it draws a picture of the panel kept from the fade's
// first frame, so a frame of the fade paints none of the panel's parts. In
// place, it can show a picture of itself at rest over what lies behind it,
// drawn ahead, until the live panel takes over.
class PanelLook : public QGraphicsEffect {
public:
    explicit PanelLook(QObject* parent) : QGraphicsEffect(parent) {}

    // The fade's picture is dropped at both ends, so the next fade takes a new one. The rest
    // picture is dropped only at 0: it has to survive the arrival at 1, which is where it is
    // drawn.
    void setOpacity(double opacity) {
        opacity = std::clamp(opacity, 0.0, 1.0);
        if (opacity == m_opacity)
            return;
        m_opacity = opacity;
        if (opacity >= 1.0 || opacity <= 0.0)
            m_kept = QPixmap();
        if (opacity <= 0.0)
            m_rest = QImage();
        update();
    }
    // Drops the pictures without asking for a repaint; showLive() does ask for one.
    void forgetPicture() {
        m_kept = QPixmap();
        m_rest = QImage();
    }
    void setRestPicture(const QImage& rest) { m_rest = rest; }
    void showLive() {
        if (m_rest.isNull())
            return;
        m_rest = QImage();
        update();
    }
    // Draws the panel at rest, live, with `painter` set to draw it.
    void drawLiveAtRest(QWidget* panel, QPainter& painter) {
        // While this is set, draw() ignores both the current opacity and the rest picture, so a
        // panel still faded out can be rendered as it will finally look.
        m_liveAtRest = true;
        panel->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        m_liveAtRest = false;
    }
    QRectF boundingRectFor(const QRectF& rect) const override {
        // The shadow's reach around the panel: 36 px to the left and right, 12 - 36 = 24 px above
        // and 12 + 36 = 48 px below. It has to agree with where draw() puts the shadow, or the
        // edges are cut off.
        return rect.united(rect.adjusted(-shadowSpread, shadowOffsetY - shadowSpread, shadowSpread,
                                         shadowOffsetY + shadowSpread));
    }

protected:
    void draw(QPainter* painter) override {
        const double opacity = m_liveAtRest ? 1.0 : m_opacity;
        if (opacity <= 0.0)
            return;
        const QRectF panel = sourceBoundingRect(Qt::LogicalCoordinates);
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // The shadow is built in device pixels, so a move to a screen with another pixel ratio
        // calls for a new one even at the same logical size.
        const QSize size = (panel.size() * ratio).toSize();
        if (m_shadow.isNull() || m_shadowSize != size || m_shadow.devicePixelRatio() != ratio) {
            m_shadow = roundedShadow(size, panelRadius * ratio, int(shadowSpread * ratio));
            m_shadow.setDevicePixelRatio(ratio);
            m_shadowSize = size;
        }
        painter->save();
        // Multiplies with the opacity the painter already has instead of replacing it.
        painter->setOpacity(painter->opacity() * opacity);
        painter->drawImage(panel.topLeft() + QPointF(-shadowSpread, shadowOffsetY - shadowSpread), m_shadow);
        if (opacity >= 1.0) {
            painter->restore();
            // The picture covers the panel opaquely, shadow and all, as the
            // live panel would draw it there.
            if (!m_liveAtRest && !m_rest.isNull())
                painter->drawImage(panel.topLeft(), m_rest);
            else
                drawSource(painter);
            return;
        }
        // Taken at the first frame between the ends and again after a change of content. m_keptAt
        // receives the picture's position and is valid only along with m_kept.
        if (m_kept.isNull())
            m_kept = sourcePixmap(Qt::LogicalCoordinates, &m_keptAt, QGraphicsEffect::NoPad);
        painter->drawPixmap(m_keptAt, m_kept);
        painter->restore();
    }
    void sourceChanged(ChangeFlags) override {
        m_kept = QPixmap();
        m_rest = QImage();
    }

private:
    double m_opacity = 1.0;
    QImage m_shadow;
    QSize m_shadowSize;
    QPixmap m_kept;
    QPoint m_keptAt;
    QImage m_rest;
    bool m_liveAtRest = false;
};

namespace {

// The buttons carry only an icon, so the name serves as both accessible name and tooltip. The icon
// itself comes from paintSymbols().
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
    // Set before the signals are connected, so filling in the current query triggers none of the
    // handlers below.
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

    m_look = new PanelLook(this);
    setGraphicsEffect(m_look);
    paintSymbols();

    // textEdited comes only from the user's edits, not from setText(), so the text that sync()
    // puts in the field is not written back to the board.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) { m_board.setSearchQuery(text); });
    connect(m_field, &QLineEdit::returnPressed, this,
            [this] { Announcer::shared().announce(resultSummary(), Announcer::Priority::High); });
    // The cursor and the selection are part of the kept pictures too, so moving either makes them
    // stale, just as a change of text does.
    connect(m_field, &QLineEdit::textChanged, this, &BoardSearchOverlay::contentChanged);
    connect(m_field, &QLineEdit::cursorPositionChanged, this, &BoardSearchOverlay::contentChanged);
    connect(m_field, &QLineEdit::selectionChanged, this, &BoardSearchOverlay::contentChanged);
    connect(m_clear, &QToolButton::clicked, this, &BoardSearchOverlay::clearQuery);
    connect(m_close, &QToolButton::clicked, this, &BoardSearchOverlay::close);
    connect(&board, &BoardState::searchQueryChanged, this, &BoardSearchOverlay::sync);
    connect(&board, &BoardState::normalizedSearchTokensChanged, this, &BoardSearchOverlay::sync);
    connect(&board, &BoardState::searchResultTaskIdsChanged, this, &BoardSearchOverlay::sync);
    sync();
}

QString BoardSearchOverlay::resultSummary(int tokenCount, int matches) {
    // Tested before the match count, so with no tokens and no tasks the text is "All tasks (0)",
    // not "No matches". With tokens, 1 gives "1 match" and 5 gives "5 matches".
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
    // setText() moves the cursor to the end and drops the undo history, so the field is left alone
    // when it already agrees, as it does while the user types.
    if (m_field->text() != m_board.searchQuery())
        m_field->setText(m_board.searchQuery());
    m_clear->setVisible(!m_board.searchQuery().isEmpty());
    m_summary->setText(resultSummary());
    m_summary->setAccessibleName(resultSummary());
    contentChanged();
}

void BoardSearchOverlay::contentChanged() {
    // Does nothing while there is no effect; setFade() and the other calls into the effect make no
    // such test.
    if (m_look)
        m_look->forgetPicture();
}

void BoardSearchOverlay::setFade(double opacity) {
    m_look->setOpacity(opacity);
}

// Expects `background` to hold what lies behind the panel, starting at the panel's top left
// corner; its device pixel ratio decides the size at which it is drawn. The panel is painted over
// it, shadow included.
void BoardSearchOverlay::keepPictureAtRest(QImage background) {
    {
        QPainter painter(&background);
        m_look->drawLiveAtRest(this, painter);
    }
    // Handed over only after the painter has ended and the rendering is done.
    m_look->setRestPicture(background);
}

void BoardSearchOverlay::showLive() {
    m_look->showLive();
}

// The colour is baked into the pictures, so they have to be made again when the palette changes.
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
    // Runs for every kind of change event, since a new font or enabled state alters the panel's
    // look as well.
    contentChanged();
}

void BoardSearchOverlay::startAfresh() {
    // Setting the text drops the undo history of the last opening.
    m_field->setText(m_board.searchQuery());
    // Still needed for the clear button and the summary, which setText() on the field does not
    // update.
    sync();
}

void BoardSearchOverlay::activate() {
    m_field->setFocus(Qt::OtherFocusReason);
    // With the old query selected, the first key typed replaces it.
    m_field->selectAll();
    Announcer::shared().announce(QStringLiteral("Board search ready"), Announcer::Priority::High);
}

void BoardSearchOverlay::clearQuery() {
    // Changes only the board; the field is emptied by sync() when the board reports the new query.
    m_board.setSearchQuery(QString());
    Announcer::shared().announce(QStringLiteral("Cleared board search query"), Announcer::Priority::High);
}

void BoardSearchOverlay::close() {
    // Only lowers the board's flag; the panel does not hide itself here.
    m_board.setIsBoardSearchVisible(false);
}

void BoardSearchOverlay::keyPressEvent(QKeyEvent* event) {
    // Escape works in two steps: the first press clears a query, and the next, with nothing left
    // to clear, closes the panel. With a modifier held it goes to the base class.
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
    // Inset by half a pixel so that the 1 px outline, centred on the path, fills whole pixels
    // along the edge. The radius of 16 matches panelRadius, which shapes the shadow; change both
    // together.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    QColor fill = palette().color(QPalette::Window);
    fill.setAlphaF(0.96f);
    painter.fillPath(path, fill);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawPath(path);
}
