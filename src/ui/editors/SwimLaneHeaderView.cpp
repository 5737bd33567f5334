/*
 * Draws one lane's header, answers the pointer and the screen reader, and keeps its counts
 * current. New lane data and new counts are only stored here and followed by update(); paintEvent
 * then takes its horizontal positions from paintLayout, which works them out again when layoutKey
 * has changed. Painting also records the eye, chevron and bar rectangles that clicks and tooltips
 * are tested against, so those follow the last paint. The toggles act on the board or its lane
 * manager and leave m_swimLane alone; a changed lane comes back through setSwimLane.
 */
#include "ui/editors/SwimLaneHeaderView.h"

#include "core/board/BoardState.h"
#include "core/board/SwimLaneManager.h"
#include "core/app/Announce.h"
#include "core/model/ColorHex.h"
#include "core/services/NotificationNames.h"
#include "platform/IconMap.h"
#include "platform/NotificationCenter.h"
#include "ui/editors/EditorStyle.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {
// The painted chevron's element for screen readers: the header draws it and
// takes the pointer, this button only names it and answers a press.
class ChevronButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    // QAbstractButton leaves paintEvent pure virtual, so an override is needed; it stays empty
    // because the header has already drawn the symbol underneath.
    void paintEvent(QPaintEvent*) override {}
};
// The header as screen readers meet it: a heading with the lane's label,
// expandable and expanded or collapsed as the lane is, with the toggle and
// the isolation as its actions (the keys Space or Return and Ctrl+Space or
// Ctrl+Return do the same). A screen reader speaks the expanded state of a
// heading as it lands on it; of a plain panel it speaks only the name.
class HeaderAccessible : public QAccessibleWidget {
public:
    explicit HeaderAccessible(SwimLaneHeaderView* header) : QAccessibleWidget(header, QAccessible::Heading) {}
    SwimLaneHeaderView* header() const { return static_cast<SwimLaneHeaderView*>(widget()); }

    // Read from the header's own copy of the lane, so the answer changes when setSwimLane delivers
    // the new lane, not at the moment of the toggle.
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = header()->swimLane().isExpanded;
        s.collapsed = !s.expanded;
        return s;
    }
    // Replaces the base class's list, so its own actions are not offered here, though doAction
    // still passes names it does not know to the base.
    QStringList actionNames() const override {
        return {toggleAction(), SwimLaneHeaderView::isolationActionName()};
    }
    QString localizedActionDescription(const QString& name) const override {
        if (name == toggleAction())
            return header()->swimLane().isExpanded ? QStringLiteral("Collapse the swimlane")
                                                   : QStringLiteral("Expand the swimlane");
        if (name == SwimLaneHeaderView::isolationActionName())
            return header()->headerTooltip();
        return QAccessibleWidget::localizedActionDescription(name);
    }
    void doAction(const QString& name) override {
        if (name == toggleAction())
            header()->toggleExpanded();
        else if (name == SwimLaneHeaderView::isolationActionName())
            header()->toggleIsolation();
        else
            QAccessibleWidget::doAction(name);
    }
    // These texts only tell a screen reader which keys to speak; returning them binds no key.
    QStringList keyBindingsForAction(const QString& name) const override {
        if (name == toggleAction())
            return {QStringLiteral("Space")};
        if (name == SwimLaneHeaderView::isolationActionName())
            return {QStringLiteral("Ctrl+Space")};
        return {};
    }
};

// Qt offers class names to the installed factories, and null leaves the object to the others. The
// text must equal the class name known to the meta-object: after a rename of the class the header
// would fall back to a plain widget's interface.
QAccessibleInterface* headerFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("SwimLaneHeaderView") && object && object->isWidgetType())
        return new HeaderAccessible(static_cast<SwimLaneHeaderView*>(object));
    return nullptr;
}

}  // namespace

QString SwimLaneHeaderView::isolationActionName() { return QStringLiteral("Isolate swimlane"); }

SwimLaneHeaderView::SwimLaneHeaderView(const SwimLane& swimLane, double zoomLevel, BoardState& board, QWidget* parent)
    : QWidget(parent), m_swimLane(swimLane), m_zoom(zoomLevel), m_board(&board) {
    // Factories are global to the process, so the static initialiser installs this one with the
    // first header and later headers skip it.
    static const bool installed = [] {
        QAccessible::installFactory(headerFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setObjectName(QStringLiteral("SwimLaneHeaderView"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(true);
    m_chevron = new ChevronButton(this);
    m_chevron->setObjectName(QStringLiteral("laneChevron"));
    // Clicks on the chevron go through to the header, where mousePressEvent looks at Ctrl first.
    // If the button took them, a Ctrl-click there would toggle the lane instead of isolating it.
    // The clicked signal below therefore serves presses made through accessibility.
    m_chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_chevron->setFocusPolicy(Qt::NoFocus);
    connect(m_chevron, &QAbstractButton::clicked, this, [this] { toggleExpanded(); });
    // Must follow the creation of m_chevron, which it names.
    refreshAccessibility();
}

void SwimLaneHeaderView::setSwimLane(const SwimLane& swimLane, double zoomLevel) {
    // Compared before the assignment below overwrites the old state.
    const bool expandedChanged = swimLane.isExpanded != m_swimLane.isExpanded;
    m_swimLane = swimLane;
    if (expandedChanged && QAccessible::isActive()) {
        // The flags say which states changed, not their new values. A reader then asks state() for
        // those, so m_swimLane has to be assigned before the event is sent.
        QAccessible::State changed;
        changed.expanded = true;
        changed.collapsed = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
    m_zoom = zoomLevel;
    // The size hint depends on the zoom, so the surrounding layout has to ask for it again.
    updateGeometry();
    refreshAccessibility();
    update();
}

// "25%" gives 25. "12.5%" fails the pattern and gives 0, and so does a number too large for an
// int, which passes the pattern but fails in toInt.
int SwimLaneHeaderView::shareOf(const QString& percentageString) {
    QString text = percentageString;
    text.remove(QLatin1Char('%'));
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    if (!whole.match(text).hasMatch()) return 0;
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

// The bands are 75 and up, 50 to 74, and 25 to 49; below 25 the colour is invalid and paintLayout
// puts the secondary colour in its place. shareSentence repeats these limits, so change both
// together.
QColor SwimLaneHeaderView::shareColour(int share) {
    if (share > 74) return colorFromHex(QStringLiteral("ef4444"));
    if (share >= 50) return colorFromHex(QStringLiteral("f59e0b"));
    if (share >= 25) return colorFromHex(QStringLiteral("22c55e"));
    return {};
}

QString SwimLaneHeaderView::shareSentence(int share) {
    if (share > 74) return QStringLiteral("This is a high concentration of work items and may need attention.");
    if (share >= 50) return QStringLiteral("This is a moderate-to-high concentration of work items.");
    if (share >= 25) return QStringLiteral("This is a balanced concentration of work items.");
    if (share >= 1) return QStringLiteral("This is a low concentration of work items.");
    return QStringLiteral("There are currently no incomplete work items in this swimlane.");
}

QString SwimLaneHeaderView::wipTooltip(int count, const QString& percentageString) {
    return QStringLiteral("This swimlane contains ") + QString::number(count) + QStringLiteral(" incomplete work items, which is ") +
           percentageString + QStringLiteral(" of the total board workload. ") + shareSentence(shareOf(percentageString));
}

double SwimLaneHeaderView::barFillWidth(int share, double zoom) {
    // A share above 100 must not paint past the track.
    const double track = 24.0 * zoom;
    // At zoom 1 the track is 24 wide: a share of 50 fills 12, a share of 10 would fill 2.4 and is
    // raised to 4, and 150 would fill 36 and is cut to 24. A share of 0 still shows the 4.
    return std::min(track, std::max(4.0 * zoom, track * double(share) / 100.0));
}

QString SwimLaneHeaderView::accessibilityLabel() const {
    return tr("Swimlane: ") + m_swimLane.name + tr(" with ") + QString::number(m_incompleteCount) +
           tr(" incomplete tasks, ") + m_percentageString + tr(" of total workload");
}

QString SwimLaneHeaderView::headerTooltip() const {
    const bool isolated = m_board && m_board->isSwimLaneIsolated(m_swimLane.id);
    return isolated ? tr("Ctrl+click to exit isolation mode") : tr("Ctrl+click to focus on just this swimlane");
}

QString SwimLaneHeaderView::tooltipAt(const QPointF& pos) const {
    if (!m_eyeRect.isEmpty() && m_eyeRect.contains(pos))
        return tr("This swimlane is isolated. Ctrl+click to show all swimlanes.");
    // The area reaches 40 x zoom to the left of the bar to take in the count text beside it. At
    // zoom 1 a bar from 200 to 224 answers from 160 to 228.
    if (m_barRect.adjusted(-40 * m_zoom, -4, 4, 4).contains(pos)) return wipTooltip(m_incompleteCount, m_percentageString);
    return headerTooltip();
}

// The chevron's name says what a press will do, so it depends on the expanded state as well as the
// lane's name. Call this after any change to the lane or the counts, since both names are stored
// texts.
void SwimLaneHeaderView::refreshAccessibility() {
    setAccessibleName(accessibilityLabel());
    m_chevron->setAccessibleName((m_swimLane.isExpanded ? tr("Collapse swimlane ") : tr("Expand swimlane ")) +
                                 m_swimLane.name);
}

void SwimLaneHeaderView::updateWIPCounts() {
    // Cleared first, so a direct call also settles a queued one: the timer then finds the flag
    // down and does nothing.
    m_countsQueued = false;
    if (!m_board) return;
    const int count = m_board->calculateSwimLaneIncompleteWorkItems(m_swimLane.id);
    const QString percentage = m_board->calculateSwimLaneIncompletePercentage(m_swimLane.id);
    // Unchanged values end here, so a notification about another lane costs no repaint.
    if (count == m_incompleteCount && percentage == m_percentageString) return;
    m_incompleteCount = count;
    m_percentageString = percentage;
    refreshAccessibility();
    update();
}

void SwimLaneHeaderView::scheduleWIPCounts() {
    if (m_countsQueued) return;
    m_countsQueued = true;
    // With the header as context the timer's call is dropped if the header is destroyed first. The
    // flag is tested again because a show event may have counted in the meantime.
    QTimer::singleShot(0, this, [this] {
        if (m_countsQueued) updateWIPCounts();
    });
}

// Runs at each show. The counts are taken every time, since they may have changed while the header
// was hidden, but the observers are added once; otherwise each further show would add another set
// and repeat the work.
void SwimLaneHeaderView::onAppearSetup() {
    debug(QStringLiteral("SwimLaneHeaderView.onAppearSetup() called for swimlane: ") + m_swimLane.name);
    updateWIPCounts();
    if (m_observersSetUp) {
        debug(QStringLiteral("SwimLaneHeaderView observers already set up for swimlane: %1, skipping").arg(m_swimLane.name));
        return;
    }
    m_observersSetUp = true;
    // Registered with the header as context, so they end with it.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    for (const QString& name : {BoardState::swimLaneWIPCountsChanged(), QString(NotificationNames::taskMoved),
                                QString(NotificationNames::taskBlockingStatusChanged),
                                QString(NotificationNames::taskCompletionAnimation)})
        center.addObserver(name, this, [this](const Notification&) { scheduleWIPCounts(); });
}

void SwimLaneHeaderView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    onAppearSetup();
}

void SwimLaneHeaderView::toggleExpanded() {
    if (m_board) toggleExpanded(*m_board, m_swimLane.id);
}

// The lane is looked up again after the toggle so that the announcement gives the state it ended
// in. An id that matches no lane announces nothing.
void SwimLaneHeaderView::toggleExpanded(BoardState& board, const QUuid& laneId) {
    SwimLaneManager& lanes = board.swimLaneManager();
    lanes.toggleSwimLaneExpanded(laneId);
    // The screen reader hears the change wherever the keyboard is: its
    // state alone reaches only a reader on the header.
    for (const SwimLane& lane : lanes.swimLanes())
        if (lane.id == laneId)
            announce(tr("Swimlane %1 %2").arg(lane.name, lane.isExpanded ? tr("expanded") : tr("collapsed")));
}

void SwimLaneHeaderView::toggleIsolation() {
    if (!m_board) return;
    m_board->isolateSwimLane(m_swimLane.id);
    // The board is asked again after the call, because the same call both starts and ends
    // isolation. The repaint below is needed for the eye mark, which is no part of m_swimLane.
    announce(m_board->isSwimLaneIsolated(m_swimLane.id) ? tr("Swimlane %1 isolated").arg(m_swimLane.name)
                                                        : tr("Showing all swimlanes"));
    update();
}

QSize SwimLaneHeaderView::sizeHint() const {
    QFont nameFont = font();
    nameFont.setPointSizeF(15.0 * m_zoom);
    // The row is at least as high as the 14 x zoom icon. The 8 and 16 added below are the margins
    // paintEvent takes off again: at zoom 1 a line of 18 gives a height of 42.
    const double line = std::max(QFontMetricsF(nameFont).height(), 14.0 * m_zoom);
    return QSize(int(300 * m_zoom), int(std::ceil(line + 8.0 * m_zoom + 16.0 * m_zoom)));
}

void SwimLaneHeaderView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // Tested before the chevron, so Ctrl-click isolates wherever it lands. Presses handled here
    // skip the base class, which would ignore the event and let it travel on to the parent.
    if (event->modifiers() & Qt::ControlModifier) {
        toggleIsolation();
        return;
    }
    if (m_chevronRect.contains(event->position())) {
        toggleExpanded();
        return;
    }
    QWidget::mousePressEvent(event);
}

// Qt sends the second press of a double-click here instead of to mousePressEvent, so two quick
// clicks on the chevron toggle twice. With Ctrl held the base class hands the event to
// mousePressEvent, and isolation is toggled again.
void SwimLaneHeaderView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !(event->modifiers() & Qt::ControlModifier)) {
        toggleExpanded();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

bool SwimLaneHeaderView::event(QEvent* event) {
    // The text depends on the point and on the board's present isolation, so it is worked out on
    // request rather than set once as the widget's tooltip.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(), tooltipAt(help->pos()), this);
        return true;
    }
    return QWidget::event(event);
}

// Everything paintLayout reads has to be gathered here; a value left out could change without the
// kept layout being rebuilt. Isolation is asked from the board each time because no setter reports
// it.
SwimLaneHeaderView::LayoutKey SwimLaneHeaderView::layoutKey() const {
    const QPalette& pal = palette();
    LayoutKey key;
    key.width = width();
    key.zoom = m_zoom;
    key.font = font();
    key.dpi = logicalDpiY();
    key.primary = pal.color(QPalette::WindowText);
    key.secondary = EditorStyle::secondaryText(pal);
    key.highlight = pal.color(QPalette::Highlight);
    key.dpr = devicePixelRatioF();
    key.name = m_swimLane.name;
    key.icon = m_swimLane.icon;
    key.colorHex = m_swimLane.colorHex;
    key.expanded = m_swimLane.isExpanded;
    key.isolated = m_board && m_board->isSwimLaneIsolated(m_swimLane.id);
    key.count = m_incompleteCount;
    key.percentage = m_percentageString;
    return key;
}

const SwimLaneHeaderView::PaintLayout& SwimLaneHeaderView::paintLayout() {
    LayoutKey key = layoutKey();
    if (m_layout && m_layout->key == key) return *m_layout;
    PaintLayout l;
    l.key = std::move(key);
    // From here on the inputs are read through the key and not from the members, which keeps the
    // layout and its key in step.
    const LayoutKey& k = l.key;
    const double z = k.zoom;
    l.strip = k.colorHex ? colorFromHex(*k.colorHex) : k.secondary;

    // Isolation mark, chevron and icon stand in a row from the leading edge.
    double x = 12 * z;
    // Loads one symbol, returns its left edge and moves x past it and a gap. At zoom 1 without
    // isolation the chevron stands at 12, the icon at 29 and the name at 47; without an icon the
    // name starts at 29. An eye mark pushes all of them 16 further.
    auto symbol = [&](const QString& name, double size, const QColor& colour, QPixmap& pixmap) {
        const QSize s(int(std::ceil(size)), int(std::ceil(size)));
        pixmap = IconMap::shared().pixmap(name, s, colour, k.dpr);
        const double at = x;
        x += size + 4 * z;
        return at;
    };
    if (k.isolated) l.eyeX = symbol(QStringLiteral("eye.circle.fill"), 12 * z, k.highlight, l.eye);
    l.chevronX = symbol(k.expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), 13 * z,
                        k.secondary, l.chevron);
    if (k.icon) l.iconX = symbol(*k.icon, 14 * z, k.colorHex ? colorFromHex(*k.colorHex) : k.primary, l.icon);

    // The name, shown verbatim, shrinking to 0.7 of its size before it is elided.
    l.nameFont = k.font;
    l.nameFont.setWeight(QFont::DemiBold);
    l.nameFont.setPointSizeF(15.0 * z);
    l.countFont = k.font;
    l.countFont.setPointSizeF(12.0 * z);
    l.countText = QStringLiteral("(") + QString::number(k.count) + QStringLiteral(")");
    l.countWidth = QFontMetricsF(l.countFont).horizontalAdvance(l.countText);
    const double wipWidth = l.countWidth + 4 + 24 * z;
    // What remains for the name after the trailing margin, the gap and the count with its bar. At
    // zoom 1, with width 300, x at 47 and a count 20 wide, that is 300 - 12 - 47 - 4 - 48 = 189.
    const double room = std::max(0.0, k.width - 12 * z - x - 4 * z - wipWidth);
    double nameWidth = QFontMetricsF(l.nameFont).horizontalAdvance(k.name);
    if (nameWidth > room) {
        // With room for 189, a name 210 wide gets 15 x 189 / 210 = 13.5 points. One 400 wide would
        // need about 7.1, so it stops at 10.5 and is elided below.
        l.nameFont.setPointSizeF(std::max(15.0 * z * 0.7, 15.0 * z * room / std::max(1.0, nameWidth)));
        nameWidth = QFontMetricsF(l.nameFont).horizontalAdvance(k.name);
    }
    l.shownName = QFontMetricsF(l.nameFont).elidedText(k.name, Qt::ElideRight, room);
    // A short name takes only its own width, so the count follows it directly; a long one ends at
    // the room and keeps the bar inside the header.
    l.nameWidth = std::min(nameWidth, room);
    l.nameX = x;
    x += l.nameWidth + 4 * z;
    l.countX = x;
    x += l.countWidth + 4;

    // The share bar: a track and a fill in the share's colour.
    const int share = shareOf(k.percentage);
    l.barX = x;
    l.fillWidth = barFillWidth(share, z);
    l.fill = shareColour(share).isValid() ? shareColour(share) : k.secondary;
    // k refers into l, so it must not be used after this move.
    m_layout = std::move(l);
    return *m_layout;
}

void SwimLaneHeaderView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const PaintLayout& l = paintLayout();
    const double z = m_zoom;
    const QColor& secondary = l.key.secondary;

    // Background: a rounded, faintly tinted rectangle clear of the bottom
    // edge, and the lane's colour strip along the whole leading edge.
    QPainterPath bg;
    bg.addRoundedRect(QRectF(0, 0, width(), height() - 2 * z), 6 * z, 6 * z);
    QColor wash = secondary;
    wash.setAlphaF(0.15);
    p.fillPath(bg, wash);
    p.fillRect(QRectF(0, 0, 5 * z, height()), l.strip);

    const double top = 8 * z;
    // Takes off the same margins that sizeHint added: a height of 42 at zoom 1 leaves a row of 18
    // centred on 17. Vertical places are worked out here, which is why the height is not in the
    // layout key.
    const double rowHeight = height() - 8 * z - 16 * z;
    const double centreY = top + rowHeight / 2;
    auto symbol = [&](double x, double size, const QPixmap& pixmap) {
        const QRectF r(x, centreY - size / 2, size, size);
        p.drawPixmap(r.toRect(), pixmap);
        return r;
    };
    // Emptied first, so that the mark's tooltip area does not outlive the isolation.
    m_eyeRect = QRectF();
    if (l.eyeX) m_eyeRect = symbol(*l.eyeX, 12 * z, l.eye);
    // The clickable area is 3 x zoom larger than the symbol on each side: 19 across for a symbol
    // of 13 at zoom 1.
    m_chevronRect = symbol(l.chevronX, 13 * z, l.chevron).adjusted(-3 * z, -3 * z, 3 * z, 3 * z);
    // Keeps the accessible button over the painted chevron. Moving a child can ask for another
    // paint, so it is moved only when its place differs.
    if (m_chevron->geometry() != m_chevronRect.toAlignedRect()) m_chevron->setGeometry(m_chevronRect.toAlignedRect());
    if (l.iconX) symbol(*l.iconX, 14 * z, l.icon);

    p.setFont(l.nameFont);
    p.setPen(l.key.primary);
    p.drawText(QRectF(l.nameX, top, l.nameWidth + 1, rowHeight), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               l.shownName);
    p.setFont(l.countFont);
    p.setPen(secondary);
    p.drawText(QRectF(l.countX, top, l.countWidth + 1, rowHeight), Qt::AlignVCenter | Qt::AlignLeft, l.countText);

    // Kept for tooltipAt, which tests the pointer against it.
    m_barRect = QRectF(l.barX, centreY - 3 * z, 24 * z, 6 * z);
    QColor track = secondary;
    track.setAlphaF(0.2);
    QPainterPath trackPath;
    trackPath.addRoundedRect(m_barRect, 3 * z, 3 * z);
    p.fillPath(trackPath, track);
    QPainterPath fillPath;
    fillPath.addRoundedRect(QRectF(m_barRect.topLeft(), QSizeF(l.fillWidth, 6 * z)), 3 * z, 3 * z);
    p.fillPath(fillPath, l.fill);

    // The keyboard on the header: a ring in the focus colour around its background.
    if (hasFocus()) {
        const double pen = std::max(2.0, 2.0 * z);
        QPainterPath ring;
        // The outline is drawn centred on its path, so the path is set in by half the pen. The
        // outer edge then meets the background's edge instead of being clipped by the widget.
        ring.addRoundedRect(QRectF(pen / 2, pen / 2, width() - pen, height() - 2 * z - pen), 6 * z, 6 * z);
        p.setPen(QPen(palette().color(QPalette::Highlight), pen));
        p.setBrush(Qt::NoBrush);
        p.drawPath(ring);
    }
}
