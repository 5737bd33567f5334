/*
 * Shows a scrolling grid of symbol tiles and writes the chosen name straight into the host's
 * string. The host's string is the single source of truth: a click goes to choose(), which writes
 * it, has refresh() mark the matching tile, and then calls the host. Tiles never check themselves.
 * The names in options() and the tiles in m_tiles run in parallel, so one index serves both. The
 * grid is refilled whenever the width allows a different number of columns.
 */
#include "ui/editors/IconPickerView.h"

#include "platform/IconMap.h"
#include "ui/common/ClickingButtonAccessible.h"
#include "ui/editors/EditorAccessibility.h"
#include "ui/editors/EditorStyle.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Tile and gap together make the 60 pixel pitch from which layoutTiles() counts its columns.
constexpr int tileSize = 44;
constexpr int tileSpacing = 16;

// One symbol tile: a rounded 44 x 44 square, tinted and outlined in blue
// while its name is the host's value.
class IconTile : public QToolButton {
public:
    IconTile(const QString& name, const QString& current, QWidget* parent) : QToolButton(parent), m_name(name) {
        // A screen reader's toggle chooses the symbol as a click does.
        useClickingAccessible(this);
        setObjectName(QStringLiteral("iconTile:") + name);
        setFixedSize(tileSize, tileSize);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(IconPickerView::accessibilityLabel(name));
        setSelected(name == current);
    }
    // Changes the checked state, the spoken description and the painting together, so they cannot
    // disagree. As clicks leave the state alone, a tile's mark moves only through this call.
    void setSelected(bool selected) {
        setChecked(selected);
        setAccessibleDescription(selected ? QStringLiteral("Currently selected") : QStringLiteral("Tap to select this icon"));
        update();
    }

protected:
    void nextCheckState() override {}  // the host's value decides, not the click
    // Draws the whole tile itself, without the style's button look: background and outline first,
    // the symbol last so that it lies on top.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor blue = EditorStyle::accentBlue(palette());
        // The 2 pixel pen is centred on the path, so the path is drawn 1 pixel in from the edge.
        // For a 44 pixel tile it is 42 wide, and the stroke just fills the tile without being
        // clipped.
        const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
        QPainterPath shape;
        shape.addRoundedRect(frame, 8, 8);
        if (isChecked()) {
            QColor fill = blue;
            fill.setAlphaF(0.10);
            p.fillPath(shape, fill);
            p.setPen(QPen(blue, 2));
            p.drawPath(shape);
        } else if (underMouse() || hasFocus()) {
            QColor hover = palette().color(QPalette::WindowText);
            hover.setAlphaF(0.06);
            p.fillPath(shape, hover);
        }
        // An unchecked tile needs its own ring to show keyboard focus; the checked one keeps its
        // blue outline.
        if (hasFocus() && !isChecked()) {
            p.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
            p.drawPath(shape);
        }
        const QColor tint = isChecked() ? blue : palette().color(QPalette::WindowText);
        const QSize icon(22, 22);
        const QPixmap pm = IconMap::shared().pixmap(m_name, icon, tint, devicePixelRatioF());
        p.drawPixmap(QRect(QPoint((width() - icon.width()) / 2, (height() - icon.height()) / 2), icon), pm);
    }

private:
    QString m_name;
};
}  // namespace

// The order is also the index into m_tiles: "bell" is entry 1, and so is its tile. The list is
// built once and must not change while a picker exists.
const QStringList& IconPickerView::options() {
    static const QStringList names{
        QStringLiteral("apple.terminal"), QStringLiteral("bell"), QStringLiteral("bolt.fill"), QStringLiteral("book"),
        QStringLiteral("bookmark"), QStringLiteral("brain"), QStringLiteral("brain.head.profile"),
        QStringLiteral("briefcase"), QStringLiteral("building.2"), QStringLiteral("building.columns.fill"),
        QStringLiteral("calendar"), QStringLiteral("camera"), QStringLiteral("chart.bar"), QStringLiteral("chart.pie"),
        QStringLiteral("checkmark.circle"), QStringLiteral("clock"), QStringLiteral("desktopcomputer"),
        QStringLiteral("doc"), QStringLiteral("film"), QStringLiteral("flag"), QStringLiteral("flag.pattern.checkered"),
        QStringLiteral("folder"), QStringLiteral("guitars"), QStringLiteral("hand.draw"),
        QStringLiteral("hand.thumbsup"), QStringLiteral("heart"), QStringLiteral("hourglass"),
        QStringLiteral("lightbulb"), QStringLiteral("list.bullet"), QStringLiteral("music.note"),
        QStringLiteral("newspaper"), QStringLiteral("note"), QStringLiteral("paintbrush"), QStringLiteral("paperplane"),
        QStringLiteral("pencil.and.outline"), QStringLiteral("person"), QStringLiteral("phone"),
        QStringLiteral("rectangle.3.group"), QStringLiteral("rectangle.grid.1x2"),
        QStringLiteral("rectangle.split.1x2"), QStringLiteral("square.grid.2x2"), QStringLiteral("square.stack"),
        QStringLiteral("star"), QStringLiteral("tag"), QStringLiteral("target"), QStringLiteral("text.badge.checkmark"),
        QStringLiteral("tray"), QStringLiteral("tray.full"), QStringLiteral("wand.and.stars"),
        QStringLiteral("wrench.and.screwdriver"),
    };
    return names;
}

QString IconPickerView::accessibilityLabel(const QString& symbolName) {
    QString label = symbolName;
    label.replace(QLatin1Char('.'), QLatin1Char(' '));
    return label + QStringLiteral(" icon");
}

// Creates the tiles in the order of options(), but places none of them; the layoutTiles() call at
// the end does that, once the grid is inside the scroll area.
IconPickerView::IconPickerView(QString& selectedIcon, std::function<void()> onSelectIcon, QWidget* parent)
    : QFrame(parent), m_selectedIcon(selectedIcon), m_onSelectIcon(std::move(onSelectIcon)) {
    setObjectName(QStringLiteral("IconPickerView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    outer->setSpacing(12);

    QLabel* title = EditorStyle::label({}, this);
    EditorAccessibility::install(title, QAccessible::Heading);
    title->setText(QStringLiteral("Select Icon"));
    title->setObjectName(QStringLiteral("pickerTitle"));
    title->setFont(EditorStyle::headline(font()));
    title->setAccessibleName(QStringLiteral("Select Icon"));
    title->setContentsMargins(0, 0, 0, 4);
    outer->addWidget(title);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("iconGrid"));
    // Makes the grid follow the width of the visible area, which is the width layoutTiles() reads.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is always there keeps the visible width independent of the number of rows, so
    // wrapping the tiles cannot itself change the column count.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The tiles take the keyboard, not the unnamed area around them; the
    // area still scrolls the tile Tab lands on into view.
    scroll->setFocusPolicy(Qt::NoFocus);
    m_grid = new QWidget(scroll);
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setHorizontalSpacing(tileSpacing);
    m_gridLayout->setVerticalSpacing(tileSpacing);
    for (const QString& name : options()) {
        auto* t = new IconTile(name, m_selectedIcon, m_grid);
        connect(t, &QToolButton::clicked, this, [this, name] { choose(name); });
        m_tiles.append(t);
    }
    scroll->setWidget(m_grid);
    outer->addWidget(scroll, 1);

    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    m_done = new QPushButton(QStringLiteral("Done"), this);
    m_done->setObjectName(QStringLiteral("done"));
    m_done->setDefault(true);
    m_done->setAccessibleName(QStringLiteral("Done"));
    m_done->setAccessibleDescription(QStringLiteral("Close the icon picker and apply the selected icon"));
    // "Done" writes no value. It runs the same callback as a tile, so a host that closes on the
    // callback closes in both cases.
    connect(m_done, &QPushButton::clicked, this, [this] {
        if (m_onSelectIcon) m_onSelectIcon();
    });
    footer->addWidget(m_done);
    outer->addLayout(footer);
    layoutTiles();
}

// Null for a name that is not offered, which a host's value may well be.
QToolButton* IconPickerView::tile(const QString& symbolName) const {
    const qsizetype index = options().indexOf(symbolName);
    return index < 0 ? nullptr : m_tiles.at(index);
}

// Reads the tiles' marks, not the host's string, so a value changed from outside shows up here
// only after refresh(). Empty when no tile is marked.
QString IconPickerView::highlighted() const {
    for (int i = 0; i < m_tiles.size(); ++i)
        if (m_tiles.at(i)->isChecked()) return options().at(i);
    return {};
}

// The cast holds because the constructor puts nothing but IconTile objects into m_tiles.
void IconPickerView::refresh() {
    for (int i = 0; i < m_tiles.size(); ++i)
        static_cast<IconTile*>(m_tiles.at(i))->setSelected(options().at(i) == m_selectedIcon);
}

void IconPickerView::choose(const QString& symbolName) {
    // The value is written before the host hears of the choice.
    m_selectedIcon = symbolName;
    // The marks are set before the callback because the host may close the picker from it.
    // Choosing the tile that is already marked calls the host as well.
    refresh();
    if (m_onSelectIcon) m_onSelectIcon();
}

// The gap is added to the width because the last tile of a row has none after it. At 284 pixels,
// (284 + 16) / 60 gives 5 columns; at 283 it gives 4. The width is taken as at least one tile, so
// the count never falls below 1.
void IconPickerView::layoutTiles() {
    // Tiles keep their size; a wider picker holds more of them per row.
    const int available = std::max(tileSize, m_grid->width() > 0 ? m_grid->width() : 5 * tileSize + 4 * tileSpacing);
    const int columns = std::max(1, (available + tileSpacing) / (tileSize + tileSpacing));
    // Most resizes end here. m_columns starts at 0, which no count equals, so the first call
    // always fills the grid.
    if (columns == m_columns) return;
    m_columns = columns;
    // All tiles leave their old cells before any gets a new one. With 5 columns, tile 7 then goes
    // to row 1, column 2.
    for (QToolButton* t : m_tiles) m_gridLayout->removeWidget(t);
    for (int i = 0; i < m_tiles.size(); ++i)
        m_gridLayout->addWidget(m_tiles.at(i), i / columns, i % columns, Qt::AlignCenter);
}

void IconPickerView::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    layoutTiles();
}

// The host may have changed its string while the picker was hidden, so the marks are read again on
// each show.
void IconPickerView::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    refresh();
    layoutTiles();
    // Once laid out, the chosen icon is scrolled into view, and the keyboard
    // starts on it (on the first tile without a choice) unless it is in the
    // picker already.
    QTimer::singleShot(0, this, [this] {
        // The timer is bound to the picker and does not fire once that is destroyed. The tile is
        // looked up here, not at show time, so a value changed in between counts.
        auto* scroll = findChild<QScrollArea*>(QStringLiteral("iconGrid"));
        QToolButton* chosen = tile(m_selectedIcon);
        if (chosen && scroll) scroll->ensureWidgetVisible(chosen, 0, 8);
        QWidget* focus = QApplication::focusWidget();
        // Focus already inside the picker is left where it is, and a picker hidden again before
        // the timer fires does not take it.
        if (!(focus && isAncestorOf(focus)) && !m_tiles.isEmpty() && isVisible())
            (chosen ? chosen : m_tiles.first())->setFocus(Qt::PopupFocusReason);
    });
}

// The tiles look up their colours while painting, so a repaint is enough.
void IconPickerView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange)
        for (QToolButton* t : m_tiles) t->update();
    QFrame::changeEvent(event);
}
