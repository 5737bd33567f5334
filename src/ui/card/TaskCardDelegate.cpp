/*
 * Draws a task's card as a row of an item view, and answers the row's height, its tooltips and its
 * accessible texts. Painting looks up the task, takes its layout from a cache, turns selection,
 * flag, hover and drag into levels, and wraps the plain card in shadows, tilt, scale and blur
 * before laying the overlays on top. Layouts, heights, shadows, frames, symbols and finished card
 * images sit in separate caches, and a layout's generation number ties the finished images to it.
 * Sizing has its own path through cardHeight(); once m_heightChangesReported is set, beginLayout()
 * must have noted the current font before heights are asked for.
 */
#include "ui/card/TaskCardDelegate.h"

#include "core/app/TimeManager.h"
#include "core/board/BoardState.h"
#include "core/model/ReminderWorkItem.h"
#include "core/model/WorkItem.h"
#include "core/services/NotificationNames.h"
#include "core/services/Preferences.h"
#include "core/services/TaskHelper.h"
#include "core/services/UserDefaultsDateSettings.h"
#include "platform/Clock.h"
#include "platform/IconMap.h"
#include "platform/NotificationCenter.h"
#include "platform/ReducedMotion.h"
#include "platform/Scheduler.h"
#include "platform/StartupTimeline.h"
#include "platform/UserDefaults.h"
#include "ui/card/CardEffects.h"
#include "ui/card/CardRoles.h"
#include "ui/card/CardStyle.h"
#include "ui/card/TaskRowsModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEasingCurve>
#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QtMath>

#include <algorithm>
#include <cmath>

// Everything a card's layout depends on; a cached layout is reused while
// its signature stays the same.
struct TaskCardDelegate::Signature {
    // The order of the members matters: cachedLayout() fills this struct by position, so a member
    // added or moved here has to be added or moved there too.
    QString name;
    bool hasNote = false;
    bool blocked = false;
    OptionalText blockReason;
    OptionalText projectName, projectId, tagName, tagId;
    bool repeating = false;
    std::optional<RepeatFrequency> frequency;
    std::optional<qint64> interval;
    OptionalDate due, completion, creation, defer;
    bool complete = false;
    bool flagged = false;
    // Stays -1 for a task that is not a ReminderWorkItem.
    qint64 reminderPriority = -1;
    bool showProjectInfo = true;
    // Whole minutes since the epoch, so texts that depend on the time are laid out again at most
    // once a minute.
    qint64 minute = 0;
    int width = 0;
    double zoom = 0.0;
    QString family;
    // The pixel size where the font has one, otherwise the point size times 100: a font of 10.5
    // points gives 1050.
    int fontPixels = 0;

    // The defaulted comparison takes in each member, so a new one counts towards reuse without
    // further code.
    bool operator==(const Signature&) const = default;
};

// A layout with the signature it was computed for. Generation 0 means not numbered yet;
// cachedLayout() gives the entry a number before storing it.
struct TaskCardDelegate::CachedLayout {
    Signature signature;
    CardLayout layout;
    // Tells layouts apart for the caches of painted layers.
    quint64 generation = 0;
};

namespace {

// Files `key` among the cached keys of its card and drops from `cache` the
// card's entries of another layout or size: a card gets a new layout with
// every change of its look (a move's status comes and goes), and the
// layers of the old ones would never be drawn again, yet stayed until the
// cache was full, tens of megabytes later.
template <typename Key, typename Value, typename LayerOf>
void fileReplacingStale(QCache<Key, Value>& cache, QHash<QString, QList<Key>>& keysOf, const Key& key,
                        LayerOf layerOf) {
    const auto& layer = layerOf(key);
    // The first image of a card creates its empty list here.
    QList<Key>& keys = keysOf[layer.taskId];
    // This pass also forgets keys whose image the cache has evicted by itself, so the list does
    // not outgrow what is really cached.
    keys.removeIf([&](const Key& filed) {
        const auto& old = layerOf(filed);
        // Keys that differ in something else, such as selection or hover, are not stale: the
        // selected and the plain image of one layout stay side by side.
        const bool stale = old.generation != layer.generation || old.card != layer.card;
        if (stale) cache.remove(filed);
        return stale || !cache.contains(filed);
    });
    // A key can still be listed when its image was evicted and has just been made again, hence the
    // check for a duplicate.
    if (!keys.contains(key)) keys.append(key);
}


// A change of one of these makes preferencesChanged() drop the layouts. A new preference that
// alters a card's look belongs in this list, or the cards keep their old look after it changes.
const QStringList watchedPreferences{Preferences::showProjectInfo.name(), Preferences::workAgeWarningDays.name(),
                                     Preferences::dueSoonDays.name(), Preferences::dueSoonTime.name(),
                                     Preferences::showFlaggedEffects.name()};

// Picks the ink of the status icon by its symbol name. The exact names come before the prefix
// test, because "exclamationmark.triangle.fill" also begins with "exclamationmark" and would turn
// blue instead of red.
QColor statusColor(const QString& symbol, const QPalette& palette) {
    if (symbol == QLatin1String("xmark.circle") || symbol == QLatin1String("exclamationmark.triangle.fill"))
        return CardStyle::red();
    if (symbol == QLatin1String("clock.badge.exclamationmark") || symbol == QLatin1String("flag.fill"))
        return CardStyle::orange();
    if (symbol.startsWith(QLatin1String("exclamationmark")))
        return CardStyle::blue();
    return palette.color(QPalette::Text);
}

// The colour `level` of the way from `from` to `to` (0 and 1 answer them as they are).
QColor colourBetween(const QColor& from, const QColor& to, double level) {
    if (level <= 0.0)
        return from;
    if (level >= 1.0)
        return to;
    // Alpha is mixed like the colour channels: half-way between an alpha of 0.2 and one of 0.3 the
    // result has 0.25.
    const auto mix = [level](float a, float b) { return a + (b - a) * float(level); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                            mix(from.blueF(), to.blueF()), mix(from.alphaF(), to.alphaF()));
}

// Fills without touching the painter's pen or brush, so callers need not restore them.
void fillRounded(QPainter* painter, const QRectF& rect, double radius, const QColor& color) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter->fillPath(path, color);
}

// Leaves its pen and the last text's font set on the painter; whatever is drawn afterwards has to
// choose its own.
void drawTexts(QPainter* painter, const QList<CardLayout::Text>& texts, const QColor& color) {
    painter->setPen(color);
    for (const CardLayout::Text& text : texts) {
        painter->setFont(text.font);
        painter->drawStaticText(text.origin, text.staticText);
    }
}

}  // namespace

// The animator and the motion tracker are children of the delegate and are deleted with it. Both
// ask for frames by task id, which repaintTask() turns into the place where the card was last
// painted.
TaskCardDelegate::TaskCardDelegate(QObject* parent)
    : QStyledItemDelegate(parent),
      m_showProjectInfo(Preferences::showProjectInfo.value()),
      m_helper(std::make_unique<TaskHelper>(std::make_shared<UserDefaultsDateSettings>())),
      m_animator(new CardAnimator(this)), m_motion(new CardMotion(this)) {
    connect(m_animator, &CardAnimator::frameRequested, this, &TaskCardDelegate::repaintTask);
    connect(m_motion, &CardMotion::frameRequested, this, &TaskCardDelegate::repaintTask);
    // A completed task's card celebrates. Only cards this delegate has
    // painted take part.
    NotificationCenter::defaultCenter().addObserver(
        NotificationNames::taskCompletionAnimation, this, [this](const Notification& n) {
            // A notification whose object is not a string is ignored, since the id is read from
            // it.
            if (n.object.typeId() == QMetaType::QString && m_painted.contains(n.object.toString()))
                m_animator->playCompletion(n.object.toString());
        });
    connect(&UserDefaults::standard(), &UserDefaults::valueChanged, this, [this](const QString& key) {
        if (watchedPreferences.contains(key))
            preferencesChanged();
    });
}

// The completion handler captures this delegate, so it has to leave the notification centre before
// the delegate is gone.
TaskCardDelegate::~TaskCardDelegate() { NotificationCenter::defaultCenter().removeObservers(this); }

void TaskCardDelegate::preferencesChanged() {
    // A copy is kept so that sizing and painting do not read the preference for each row.
    m_showProjectInfo = Preferences::showProjectInfo.value();
    // The signature holds showProjectInfo but none of the day, time or effect preferences. Without
    // clearing, layouts made under the old values would still match until the minute changed.
    m_layouts.clear();
    // An invalid index: every view using the delegate lays out and repaints.
    emit sizeHintChanged(QModelIndex());
}

void TaskCardDelegate::setZoomLevel(double zoom) {
    // The comparison is relative, so a rounding difference in the zoom does not throw the layouts
    // away.
    if (qFuzzyCompare(zoom, m_zoom))
        return;
    m_zoom = zoom;
    m_layouts.clear();
    emit zoomLevelChanged(zoom);
}

void TaskCardDelegate::setTimeManager(TimeManager* timeManager) {
    // Dropping the old connection first also covers setting the same manager again, which would
    // otherwise leave two connections and two signals for each change of time.
    if (m_timeManager)
        disconnect(m_timeManager, nullptr, this, nullptr);
    m_timeManager = timeManager;
    // The layouts are not cleared here: the minute in their signature decides whether a row has to
    // be laid out again.
    if (timeManager)
        connect(timeManager, &TimeManager::currentTimeChanged, this, [this] { emit sizeHintChanged(QModelIndex()); });
}

// Without a time manager the shared clock gives the time, so layouts and accessible texts have a
// time to work with either way.
QDateTime TaskCardDelegate::currentTime() const {
    return m_timeManager ? m_timeManager->currentTime() : Clock::shared().now();
}

QMargins TaskCardDelegate::rowMargins(double zoom) {
    // Rounded to whole pixels: at zoom 1 the margins are 20 at the sides and 8 above and below, at
    // zoom 1.5 they are 30 and 12, and at 0.9 the vertical 7.2 becomes 7.
    const int side = int(std::lround(20.0 * zoom));
    const int vertical = int(std::lround(2.0 * zoom + 6.0 * zoom));
    return {side, vertical, side, vertical};
}

// The inverse of what rowHeight() adds: a row of 300 by 100 at zoom 1 holds a card of 260 by 84,
// placed 20 to the right and 8 down.
QRect TaskCardDelegate::cardRect(const QRect& rowRect) const {
    return rowRect.marginsRemoved(rowMargins(m_zoom));
}

// Finds the task of a row, or null where there is none: another column of a TaskRowsModel, or a
// model whose task role holds no task pointer. Callers have to check the result.
std::shared_ptr<WorkItem> TaskCardDelegate::taskAt(const QModelIndex& index) {
    // The card lists answer the task role with their row's task: read it
    // without a variant for each of thousands of rows sized.
    if (const auto* rows = qobject_cast<const TaskRowsModel*>(index.model()))
        return index.column() == 0 ? rows->taskAt(index.row()) : nullptr;
    return index.data(CardRoles::task).value<WorkItemPtr>();
}

// Returns a copy, so the caller may keep it while the cache changes. A row without a task gives an
// empty layout.
CardLayout TaskCardDelegate::layoutFor(const QModelIndex& index, int rowWidth) const {
    const WorkItemPtr task = taskAt(index);
    if (!task)
        return {};
    return cachedLayout(index, task, rowWidth);
}

// Returns the stored layout while the task's signature matches, and computes a new one otherwise.
// The reference points into m_layouts and holds until the task's entry is replaced or the map is
// cleared, so don't keep it beyond the current call.
const CardLayout& TaskCardDelegate::cachedLayout(const QModelIndex&, const WorkItemPtr& task, int rowWidth) const {
    const QMargins margins = rowMargins(m_zoom);
    // The width of the card, not of the row: a row of 300 at zoom 1 leaves 260.
    const int width = rowWidth - margins.left() - margins.right();
    const QDateTime now = currentTime();
    const QFont font = QApplication::font();
    const auto* reminder = qobject_cast<const ReminderWorkItem*>(task.get());
    // Filled by position, in the order in which Signature declares its members.
    Signature signature{task->name(),
                        task->note().has_value(),
                        task->isBlocked(),
                        task->blockReason(),
                        task->projectName(),
                        task->projectID(),
                        task->tagName(),
                        task->tagID(),
                        task->isRepeating(),
                        task->repeatFrequency(),
                        task->repeatInterval(),
                        task->dueDate(),
                        task->completionDate(),
                        task->creationDate(),
                        task->deferDate(),
                        task->isComplete(),
                        task->isFlagged(),
                        reminder ? reminder->reminderPriority() : -1,
                        m_showProjectInfo,
                        now.toSecsSinceEpoch() / 60,
                        width,
                        m_zoom,
                        font.family(),
                        font.pixelSize() > 0 ? font.pixelSize() : int(font.pointSizeF() * 100)};
    // The map is keyed by the task's address. Should another task come to live at that address,
    // the signature comparison lets it take over the layout only when everything the layout
    // depends on is equal.
    auto it = m_layouts.find(task.get());
    if (it != m_layouts.end() && (*it)->signature == signature)
        return (*it)->layout;
    // Taken as a shared pointer before the map may be cleared below, which would invalidate the
    // iterator. It keeps the old layout alive for the comparison further down.
    const std::shared_ptr<CachedLayout> previous = it != m_layouts.end() ? *it : nullptr;
    // A plain upper bound: the whole map is dropped rather than single entries, and the cards on
    // screen are laid out again as they are painted.
    if (m_layouts.size() > 100000)
        m_layouts.clear();
    CardLayout::Options options;
    options.showProjectInfo = m_showProjectInfo;
    options.now = now;
    options.helper = m_helper.get();
    auto entry = std::make_shared<CachedLayout>(CachedLayout{std::move(signature),
                                                             CardLayout::compute(*task, width, m_zoom, font, options)});
    // A new minute mostly leaves the card as it was drawn (its age is in
    // whole days): then it keeps the images made of it.
    static quint64 generations = 0;
    // The old signature is compared with its minute replaced by the new one, and the layouts are
    // compared as well. From 10:00 to 10:01 a card whose texts stay the same keeps its number;
    // when its age text changes it gets a new one and its images are made afresh.
    if (previous) {
        Signature before = previous->signature;
        before.minute = entry->signature.minute;
        if (before == entry->signature && previous->layout == entry->layout)
            entry->generation = previous->generation;
    }
    // Numbers start at 1, because 0 marks an entry without one. The counter is static, so two
    // delegates do not hand out the same number.
    if (entry->generation == 0)
        entry->generation = ++generations;
    m_layouts.insert(task.get(), entry);
    return entry->layout;
}

// Only records the hover and asks for no repaint. The index is persistent so that it follows its
// row when rows are inserted or moved, and a missing part clears it too.
void TaskCardDelegate::setHoveredPart(const QModelIndex& index, std::optional<CardPart> part) {
    m_hoveredIndex = part ? QPersistentModelIndex(index) : QPersistentModelIndex();
    m_hoveredPart = part;
}

// Answers nothing for rows other than the hovered one, and also once the hovered row has been
// removed and its persistent index has become invalid.
std::optional<CardPart> TaskCardDelegate::hoveredPart(const QModelIndex& index) const {
    if (!m_hoveredPart || !m_hoveredIndex.isValid() || m_hoveredIndex != index)
        return std::nullopt;
    return m_hoveredPart;
}

// While a view is asking for sizes the row's rectangle is not settled, so the viewport's width
// stands in for it. Painting uses the width of option.rect, so the measured height fits when rows
// span the whole viewport.
int TaskCardDelegate::rowWidthFor(const QStyleOptionViewItem& option) const {
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
        return view->viewport()->width();
    return option.rect.width();
}

QSize TaskCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int rowWidth = rowWidthFor(option);
    const int height = rowHeight(index, rowWidth);
    // A row without a task takes no space at all.
    return height > 0 ? QSize(rowWidth, height) : QSize(0, 0);
}

int TaskCardDelegate::rowHeight(const QModelIndex& index, int rowWidth) const {
    // The card lists' rows are read in place: a layout asks for every row.
    const WorkItem* task = nullptr;
    // Owns the task on the slower path, so that the raw pointer stays valid until its height is
    // known.
    WorkItemPtr held;
    if (const auto* rows = qobject_cast<const TaskRowsModel*>(index.model())) {
        // An index outside the list or in another column leaves the task null, and the height
        // comes out as 0.
        if (index.column() == 0 && index.row() >= 0 && index.row() < rows->tasks().size())
            task = rows->tasks().at(index.row()).get();
    } else {
        held = taskAt(index);
        task = held.get();
    }
    if (!task)
        return 0;
    const QMargins margins = rowMargins(m_zoom);
    return cardHeight(*task, rowWidth - margins.left() - margins.right()) + margins.top() + margins.bottom();
}

// Notes the font once for a whole round of sizing, so the quick paths of cardHeight() need not ask
// the application for it row by row. Call it before a round; with an old font here those paths
// would return heights measured for that font.
void TaskCardDelegate::beginLayout() const { m_layoutFont = QApplication::font(); }

// Tries the cheapest source first: the height known by width alone, the stored entry whose frame
// matches, the entry whose key matches, the height of a card of the same shape, and last a full
// layout. The first two are used only when m_heightChangesReported is set, and they do not look at
// the task's contents. They hold only if a changed task's entries leave both m_knownHeights and
// m_heights before the next call.
int TaskCardDelegate::cardHeight(const WorkItem& task, int width) const {
    if (m_heightChangesReported) {
        // These entries store just a width and a height. Zoom, project setting and font are kept
        // once for the whole map, so a change of one of them has to empty it.
        if (m_knownZoom != m_zoom || m_knownShowProjectInfo != m_showProjectInfo || m_knownFont != m_layoutFont) {
            m_knownHeights.clear();
            m_knownZoom = m_zoom;
            m_knownShowProjectInfo = m_showProjectInfo;
            m_knownFont = m_layoutFont;
        }
        const auto known = m_knownHeights.constFind(&task);
        // The width is compared per entry, as the same task may be measured for columns of
        // different widths.
        if (known != m_knownHeights.cend() && known->width == width)
            return known->height;
    }
    auto it = m_heights.find(&task);
    if (m_heightChangesReported && it != m_heights.end() && it->width == width && it->zoom == m_zoom &&
        it->showProjectInfo == m_showProjectInfo && it->font == m_layoutFont) {
        // Copied to the quicker map, so the next request for this task and width ends at the first
        // lookup.
        m_knownHeights.insert(&task, {width, it->height});
        return it->height;
    }
    // From here on the current font is asked for rather than the noted one, since a round without
    // beginLayout() may come this way.
    const QFont font = QApplication::font();
    // The stored height can count only if width, zoom, font and project setting are the same; the
    // task's own contents are compared below through the key.
    const bool sameFrame = it != m_heights.end() && it->width == width && it->zoom == m_zoom && it->font == font &&
                           it->showProjectInfo == m_showProjectInfo;
    CardLayout::Options options;
    options.showProjectInfo = m_showProjectInfo;
    CardLayout::HeightKey key = CardLayout::heightKey(task, options);
    if (sameFrame && it->key == key)
        return it->height;
    // Both maps are emptied together so that they stay in step. The iterator found above is
    // invalid after this and is not used again.
    if (m_heights.size() > 100000) {
        m_heights.clear();
        m_knownHeights.clear();
    }
    // Laying a card out to learn its height costs far more than breaking its
    // name into lines; a card shaped like one measured before takes its height.
    if (m_shapeFont != font || m_shapeHeights.size() > 10000) {
        // The font is not part of a shape, so shapes measured with another font must not survive
        // its change.
        m_shapeHeights.clear();
        m_shapeFont = font;
    }
    // The name's text is replaced by its number of lines: two cards alike in the rest of their
    // key, one named "Buy milk" and one named "Call home", share a height when both names fit on
    // one line.
    Shape shape{key, CardLayout::nameLineCount(task, width, m_zoom, font), width, m_zoom, m_showProjectInfo};
    // Cleared in the shape's copy only; the full key with the name goes into m_heights below,
    // where a changed name must be noticed.
    shape.key.name.clear();
    auto known = m_shapeHeights.constFind(shape);
    if (known == m_shapeHeights.cend()) {
        options.helper = m_helper.get();
        // Only a shape not met before pays for the full layout.
        known = m_shapeHeights.insert(shape, CardLayout::height(task, width, m_zoom, font, options));
    }
    const int height = *known;
    m_heights.insert(&task, {std::move(key), width, m_zoom, font, m_showProjectInfo, height});
    // The quick map stands for m_layoutFont, so a height measured with another font must not enter
    // it.
    if (m_heightChangesReported && font == m_layoutFont)
        m_knownHeights.insert(&task, {width, height});
    return height;
}

// An empty text means that the part has no tooltip, and helpEvent() then hides the one on screen.
// Project and tag explain the link where the chips are links and otherwise give just the name.
QString TaskCardDelegate::toolTipFor(const WorkItem& task, CardPart part, const QString& dueText) {
    switch (part) {
    case CardPart::statusIcon: return CardStyle::statusTooltip(task);
    case CardPart::name: return task.name();
    case CardPart::project:
        if (const auto name = task.projectName())
            return CardStyle::chipsAreLinks(task) ? CardStyle::projectTooltip(*name) : *name;
        return {};
    case CardPart::tag:
        if (const auto name = task.tagName())
            return CardStyle::chipsAreLinks(task) ? CardStyle::tagTooltip(*name) : *name;
        return {};
    case CardPart::recurring: return task.isRepeating() ? CardStyle::recurringTooltip(task) : QString();
    case CardPart::dueDate: return task.dueDate() ? CardStyle::dueLabel(dueText) : QString();
    case CardPart::age:
        if (task.isComplete()) {
            // A completed task shows its lead time in place of its age, and only when both the
            // lead time and the completion date are known.
            const auto lead = task.leadTime();
            const auto completed = task.completionDate();
            return lead && completed ? CardStyle::leadTimeTooltip(*lead, *completed) : QString();
        }
        return CardStyle::ageTooltip(task.age(), task.creationDate());
    case CardPart::blocked: return CardStyle::blockedRowHint();
    default: return {};
    }
}

// Gives a part's label and hint for assistive technology. An empty pair means that there is
// nothing to say, for instance for a project part of a task without a project.
TaskCardDelegate::AccessibleText TaskCardDelegate::accessibleTextFor(const WorkItem& task, CardPart part,
                                                                    const QDateTime& now, const QString& dueText) {
    switch (part) {
    case CardPart::name: return {task.name(), {}};
    case CardPart::noteIcon: return {CardStyle::noteLabel(), CardStyle::noteHint()};
    case CardPart::statusIcon: return {CardStyle::statusAccessibilityLabel(task, now), {}};
    case CardPart::blocked: return {CardStyle::blockedRowLabel(task), CardStyle::blockedRowHint()};
    case CardPart::project:
        if (const auto name = task.projectName())
            return {CardStyle::projectLabel(*name), CardStyle::chipsAreLinks(task) ? CardStyle::projectHint() : QString()};
        return {};
    case CardPart::tag:
        if (const auto name = task.tagName())
            return {CardStyle::tagLabel(*name), CardStyle::chipsAreLinks(task) ? CardStyle::tagHint() : QString()};
        return {};
    case CardPart::recurring:
        if (task.isRepeating())
            return {CardStyle::recurringLabel(task), CardStyle::recurringHint(task)};
        return {};
    case CardPart::dueDate:
        if (const auto due = task.dueDate()) {
            const TaskHelper helper(std::make_shared<UserDefaultsDateSettings>());
            return {CardStyle::dueLabel(dueText), CardStyle::dueHint(CardStyle::dueState(*due, task.isComplete(), now, helper))};
        }
        return {};
    case CardPart::age:
        if (task.isComplete()) {
            const auto lead = task.leadTime();
            if (lead && task.completionDate())
                return {CardStyle::leadTimeLabel(*lead), CardStyle::leadTimeHint(*lead)};
            return {};
        } else {
            // The age in seconds, measured up to the given time so that the text agrees with the
            // caller's clock: 1500 ms give 1.5. A creation date after that time gives a negative
            // age.
            const double age = double(task.creationDate().msecsTo(now)) / 1000.0;
            return {CardStyle::ageLabel(age), CardStyle::ageHint(age)};
        }
    default: return {};
    }
}

bool TaskCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) {
    // Other kinds of help, and requests without a view, go to the base class.
    if (event->type() != QEvent::ToolTip || !view)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const WorkItemPtr task = taskAt(index);
    if (!task)
        return false;
    const CardLayout layout = layoutFor(index, option.rect.width());
    const QRect card = cardRect(option.rect);
    // The layout counts from the card's top-left corner. For a row at (0, 200) at zoom 1 the card
    // begins at (20, 208), so a pointer at (50, 230) is looked up at (30, 22).
    const auto part = layout.partAt(event->pos() - card.topLeft());
    const QString tip = part ? toolTipFor(*task, *part, layout.dueText()) : QString();
    // Returning true after hiding marks the event as handled, so a tip from the part left behind
    // does not linger over an empty place.
    if (tip.isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    // The rectangle is the part's place in the viewport; Qt hides the tip when the pointer leaves
    // it. A text that is not empty implies that a part was found, so the part can be read here.
    QToolTip::showText(event->globalPos(), tip, view->viewport(), layout.rect(*part).translated(card.topLeft()));
    return true;
}

// Gathers what the card's look depends on, notes where the card is drawn, and passes both on. A
// row without a task is left blank.
void TaskCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const WorkItemPtr task = taskAt(index);
    if (!task)
        return;
    // The first card painted on screen (not into an image of a hidden page).
    if (option.widget && option.widget->isVisible()) {
        StartupTimeline::markOnce("cards-painted");
        StartupTimeline::markOnceDisplayed("cards-displayed");
    }
    const CardLayout& layout = cachedLayout(index, task, option.rect.width());
    const QRect card = cardRect(option.rect);
    const QVariant partFocus = index.data(CardRoles::focusedPart);
    std::optional<CardPart> focusedPart;
    // An invalid variant means that no part has the focus; a valid one holds the part's number.
    if (partFocus.isValid())
        focusedPart = CardPart(partFocus.toInt());
    if (option.widget) {
        QWidget* widget = const_cast<QWidget*>(option.widget);
        // The row's rectangle, kept by task id, is what repaintTask() later updates. Scrolling
        // needs no correction, because a row painted at a new place overwrites its entry.
        m_painted.insert(task->id(), {widget, option.rect});
        if (m_painted.size() > 20000)
            m_painted.clear();
        if (!m_viewports.contains(widget)) {
            // Widgets destroyed in the meantime have become null pointers and are dropped before a
            // new one is added.
            m_viewports.removeAll(nullptr);
            m_viewports.append(widget);
        }
    }
    // A change of selection, flag, a hover or the drag moves from how the
    // card was painted last.
    const std::optional<CardPart> hovered = hoveredPart(index);
    // Each channel is told its target state and answers how far the card has moved towards it: 0
    // is the plain look, 1 the full one. Values in between mark the card as being in change.
    Levels levels;
    levels.selection =
        m_motion->level(task->id(), CardMotion::Channel::selection, index.data(CardRoles::selected).toBool());
    levels.flag = m_motion->level(task->id(), CardMotion::Channel::flag, task->isFlagged());
    levels.sourceDot =
        m_motion->level(task->id(), CardMotion::Channel::sourceDotHover, hovered == CardPart::sourceDot);
    // Only chips that are links answer the pointer.
    const bool chipsAreLinks = CardStyle::chipsAreLinks(*task);
    levels.projectChip = m_motion->level(task->id(), CardMotion::Channel::projectChipHover,
                                         chipsAreLinks && hovered == CardPart::project);
    levels.tagChip =
        m_motion->level(task->id(), CardMotion::Channel::tagChipHover, chipsAreLinks && hovered == CardPart::tag);
    levels.drag = m_motion->level(task->id(), CardMotion::Channel::drag, m_dragging == task->id());
    // The name's highlight comes and goes at once when the desktop asks for stillness.
    levels.nameHover = m_motion->level(task->id(), CardMotion::Channel::nameHover, hovered == CardPart::name,
                                       !ReducedMotion::shared().isOn());
    paintEffectsAndCard(painter, option, *task, layout, card, levels, index.data(CardRoles::focused).toBool(),
                        focusedPart, hovered);
}

// Paints a row into a throwaway image ahead of time, so that the card's layer and turned image are
// already cached when it comes into view. It does nothing for cards without effects, since those
// are drawn directly and leave no such image.
void TaskCardDelegate::prepareCard(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const WorkItemPtr task = taskAt(index);
    if (!task || option.rect.isEmpty() || !m_turnsFromImages || effectsFor(*task).plain())
        return;
    // Beyond half of either cache, more images made in advance could push out those of the cards
    // on screen.
    if (m_layers.totalCost() > m_layers.maxCost() / 2 || m_turned.totalCost() > m_turned.maxCost() / 2)
        return;
    // The pixel ratio is part of the image keys, so it has to be the one the row will later be
    // painted with.
    const qreal dpr = option.widget ? option.widget->devicePixelRatioF() : 1.0;
    QImage scratch(option.rect.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    scratch.setDevicePixelRatio(dpr);
    scratch.fill(Qt::transparent);
    // No widget: the card is not noted as painted there, and the start-up
    // marks of the first cards on screen stay for those.
    QStyleOptionViewItem out = option;
    out.widget = nullptr;
    // The keys hold the card's size but not its place, so an image made at the origin serves the
    // row wherever it stands.
    out.rect = QRect(QPoint(0, 0), option.rect.size());
    QPainter painter(&scratch);
    paint(&painter, out, index);
}

// Read afresh on each call, so a change of the preference needs no copy to be updated here.
bool TaskCardDelegate::showFlaggedEffects() {
    return Preferences::showFlaggedEffects.value();
}

// Follows the focus mode of a board, or of none when given null. Connections to the previous board
// are cut first, so its changes no longer reach the cards.
void TaskCardDelegate::setBoardState(BoardState* board) {
    if (m_board)
        disconnect(m_board, nullptr, this, nullptr);
    m_board = board;
    if (board) {
        connect(board, &BoardState::isTaskFocusActiveChanged, this, &TaskCardDelegate::focusModeChanged);
        connect(board, &BoardState::focusedTaskIdChanged, this, &TaskCardDelegate::focusModeChanged);
    }
    // The board's state as it is now, without a transition.
    m_focusNow = {board && board->isTaskFocusActive(), board ? board->focusedTaskId() : std::nullopt};
    // With equal states before and after and no time of change, effectsFor() takes the transition
    // as finished.
    m_focusBefore = m_focusNow;
    m_focusChangedAt = QDateTime();
    // The states agree at this point, so the call starts no transition; it sets the breathing
    // task, updates the widgets and reports the change.
    focusModeChanged();
}

// Compares the board's state with the one last seen and starts a transition when they differ. The
// breathing task, the repaints and the signal follow even when nothing differs.
void TaskCardDelegate::focusModeChanged() {
    const FocusState now{m_board && m_board->isTaskFocusActive(), m_board ? m_board->focusedTaskId() : std::nullopt};
    if (now.active != m_focusNow.active || now.taskId != m_focusNow.taskId) {
        // The cards move from how they look now. The board tells a change in
        // two signals; the second one continues the same move.
        const QDateTime at = Clock::shared().now();
        // If the mode turns on and the task id follows 1 ms later, the second call leaves the
        // state from before the first in place. Overwriting it would make the cards start from a
        // half-changed state.
        if (!m_focusChangedAt.isValid() || m_focusChangedAt.msecsTo(at) > 5)
            m_focusBefore = m_focusNow;
        m_focusChangedAt = at;
        m_focusNow = now;
        // A pending frame already keeps the chain going; starting another would run two chains
        // side by side.
        if (!m_focusFrames)
            focusFrame();
    }
    m_animator->setBreathingTask(now.active ? now.taskId : std::nullopt);
    // The pointers become null when a widget is destroyed, so each one is checked before use.
    for (const QPointer<QWidget>& widget : std::as_const(m_viewports))
        if (widget)
            widget->update();
    emit effectsChanged();
}

// Schedules one frame, which repaints the widgets and then schedules the next while the transition
// lasts. Because the repaint comes before the test, the frame that finds the time used up still
// draws the final state.
void TaskCardDelegate::focusFrame() {
    m_focusFrames = Scheduler::shared().schedule(CardAnimator::frameIntervalMs, this, [this] {
        // Set back to zero first: nonzero means that a frame is pending, and focusModeChanged()
        // relies on that.
        m_focusFrames = 0;
        for (const QPointer<QWidget>& widget : std::as_const(m_viewports))
            if (widget)
                widget->update();
        if (m_focusChangedAt.isValid() && m_focusChangedAt.msecsTo(Clock::shared().now()) < focusModeTransitionMs)
            focusFrame();
    });
}

// Both the card that is let go and the one picked up are repainted, so that each can ease its drag
// shadow. The new id is set before the repaints are asked for.
void TaskCardDelegate::setDraggingTask(const std::optional<QString>& taskId) {
    const std::optional<QString> previous = m_dragging;
    m_dragging = taskId;
    if (previous)
        repaintTask(*previous);
    if (taskId)
        repaintTask(*taskId);
}

// Updates the place where the task's card was last painted. A task not painted yet, or whose
// widget is gone, is skipped.
void TaskCardDelegate::repaintTask(const QString& taskId) {
    auto it = m_painted.constFind(taskId);
    if (it == m_painted.cend() || !it->widget)
        return;
    // Room for the glow, the particles and a scaled or turned card.
    const int room = int(std::ceil(70 * std::max(1.0, m_zoom)));
    it->widget->update(it->rect.adjusted(-room, -room, room, room));
}

// For callers that have not taken the flag's level themselves, as in prepareCard(); painting
// passes the level it already holds.
TaskCardDelegate::Effects TaskCardDelegate::effectsFor(const WorkItem& task) const {
    return effectsFor(task, m_motion->shownLevel(task.id(), CardMotion::Channel::flag, task.isFlagged()));
}

// Combines focus mode, flag, drag and the running animation into one set of values for a frame. It
// reads the shared state and the clock without changing them, so two calls during a transition can
// give different results.
TaskCardDelegate::Effects TaskCardDelegate::effectsFor(const WorkItem& task, double flagLevel) const {
    Effects fx;
    const QString& id = task.id();
    const bool focusMode = m_focusNow.active;
    // A focus mode without a task id focuses no card, as an empty optional does not equal an id;
    // the cards are then dimmed.
    const bool isFocused = focusMode && m_focusNow.taskId == id;
    // The flag's scale, tilt and shadow follow its eased level.
    const auto flagScale = [flagLevel](bool active, bool focused) {
        const double off = CardEffects::focusScale(active, focused, false);
        return off + (CardEffects::focusScale(active, focused, true) - off) * flagLevel;
    };
    fx.dimmed = focusMode && !isFocused;
    // Focus mode turning on or off, or moving to another card, eases the
    // cards from their old dimming and scale to the new over 0.4 s.
    const bool wasFocused = m_focusBefore.active && m_focusBefore.taskId == id;
    const bool wasDimmed = m_focusBefore.active && !wasFocused;
    // Without a recorded change the move counts as complete and the new state applies in full.
    double progress = 1.0;
    // The share of time passed is held between 0 and 1 and then eased: a quarter of the way
    // through the time, the progress is 0.125.
    if (m_focusChangedAt.isValid())
        progress = QEasingCurve(QEasingCurve::InOutQuad)
                       .valueForProgress(std::clamp(double(m_focusChangedAt.msecsTo(Clock::shared().now())) /
                                                        double(focusModeTransitionMs),
                                                    0.0, 1.0));
    // Goes from the old dimming to the new one. A dimmed card that becomes the focused one has
    // 0.75 left at a progress of 0.25.
    fx.dimming = double(wasDimmed) + (double(fx.dimmed) - double(wasDimmed)) * progress;
    // The radius does not grow with the dimming; a partly dimmed card is a mix of its sharp and
    // its blurred image.
    fx.blur = fx.dimming > 0 ? CardEffects::focusBlurRadius : 0.0;
    fx.breathing = isFocused && m_animator->breathingTask() == id;
    const double scaleBefore = flagScale(m_focusBefore.active, wasFocused);
    const double scaleNow = flagScale(focusMode, isFocused);
    const double focusScale = scaleBefore + (scaleNow - scaleBefore) * progress;
    fx.flagShadow = flagLevel > 0.0;
    fx.flagLevel = flagLevel;
    fx.dragging = m_dragging == id;
    fx.animation = m_animator->values(id);
    // Steady means that rotation and scale will be the same in the next frame. Only then is a
    // turned image worth keeping; otherwise the cache would fill with images used once.
    fx.steady = progress >= 1.0 && !fx.breathing && fx.animation.atRest() && (flagLevel <= 0.0 || flagLevel >= 1.0);
    const double stateScale = fx.animation.stateScale;
    // The factors multiply, so the breathing and the animation's pulse act on top of the scale
    // from focus and flag.
    fx.scale = focusScale *
               (fx.breathing ? m_animator->breathingScale(id) : 1.0) * fx.animation.pulseScale * stateScale;
    // The preference switches off only the flag's tilt; a rotation from the animation is added
    // either way.
    fx.rotation = (showFlaggedEffects() ? CardEffects::flagTiltDegrees * flagLevel : 0.0) + fx.animation.rotation;
    return fx;
}

// Makes a blurred silhouette of a card in one colour and keeps it by size, corner, radius, colour
// and pixel ratio, so cards of equal size share one.
QPixmap TaskCardDelegate::shadowPixmap(const QSize& size, double cornerRadius, double radius, const QColor& color,
                                       qreal dpr) const {
    const ShadowKey key{size, cornerRadius, radius, color.rgba(), dpr};
    auto it = m_shadows.constFind(key);
    if (it != m_shadows.cend())
        return *it;
    // Room for the blur on each side: a radius of 7.5 gives 10. Whoever places the pixmap
    // subtracts the same sum, so a change here has to be made in paintEffectsAndCard() for both
    // the shadows and the glow.
    const int pad = int(std::ceil(radius)) + 2;
    QImage image((size + QSize(2 * pad, 2 * pad)) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath path;
        path.addRoundedRect(QRectF(pad, pad, size.width(), size.height()), cornerRadius, cornerRadius);
        p.fillPath(path, color);
    }
    // A radius of 0 gives the sharp silhouette without a blur pass. The pixel ratio is set again
    // below, so it does not depend on what the blur returns.
    QPixmap pixmap = QPixmap::fromImage(radius > 0 ? CardEffects::blurred(image, radius) : image);
    pixmap.setDevicePixelRatio(dpr);
    if (m_shadows.size() > 512)
        m_shadows.clear();
    m_shadows.insert(key, pixmap);
    return pixmap;
}

// Draws the card with everything around it: the animation's tint, the glow, the card with its
// shadows, then the overlays. A card without effects is drawn directly; the others go through
// cached layers and, when at rest, through an image already turned.
void TaskCardDelegate::paintEffectsAndCard(QPainter* painter, const QStyleOptionViewItem& option, const WorkItem& task,
                                           const CardLayout& layout, const QRect& card, const Levels& levels,
                                           bool focused, std::optional<CardPart> focusedPart,
                                           std::optional<CardPart> hovered) const {
    const Effects fx = effectsFor(task, levels.flag);
    // Only a finished selection counts as selected in the cache key; a card on its way there is
    // transient and is not stored.
    const bool selected = levels.selection >= 1.0;
    // A card half-way through a change is drawn afresh each frame, never
    // kept in the caches of whole cards.
    const bool transient = levels.moving();
    const double zoom = m_zoom;
    const double corner = CardLayout::cornerRadius * zoom;
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);

    // The animation's tint fills the card's place, untouched by its transforms.
    if (fx.animation.background.alpha() > 0)
        fillRounded(painter, card, corner, fx.animation.background);

    const auto drawShadow = [&](QPainter* p, const QPointF& at, const CardEffects::Shadow& shadow) {
        // The opacity becomes an alpha between 0 and 255, cut to a whole number: 0.2 gives 51.
        const QPixmap pix = shadowPixmap(card.size(), corner, shadow.radius, QColor(0, 0, 0, int(255 * shadow.opacity)), dpr);
        const int pad = int(std::ceil(shadow.radius)) + 2;
        p->drawPixmap(at + shadow.offset - QPointF(pad, pad), pix);
    };
    const auto drawCardAt = [&](QPainter* p, const QPointF& at) {
        drawShadow(p, at, CardEffects::dragShadow(zoom, levels.drag));
        if (fx.flagShadow) {
            // The flag's shadow fades in and out with its level.
            const double opacity = p->opacity();
            // Multiplied with the painter's own opacity instead of replacing it, then put back
            // before the card itself is drawn.
            p->setOpacity(opacity * std::min(1.0, fx.flagLevel));
            drawShadow(p, at, CardEffects::flagShadow(zoom));
            p->setOpacity(opacity);
        }
        p->save();
        // paintCard() draws from the origin, so the painter moves to the card's corner. The same
        // code thus serves both the screen and a layer.
        p->translate(at);
        paintCard(p, option, task, layout, levels, focused, focusedPart, hovered);
        p->restore();
    };

    // Taken in floating point, because the centre of an integer rectangle is rounded and the card
    // would wobble by a pixel as it turns.
    const QPointF centre = QRectF(card).center();
    // The flag's tilt keeps the turned card within its row, so no corner
    // crosses the column's edge or is cut off at the list's ends.
    double scale = fx.scale;
    // Applies to the flag's tilt alone; while the animation turns the card, the scale is left as
    // it is.
    if (fx.rotation != 0.0 && fx.animation.rotation == 0.0) {
        const double turn = qDegreesToRadians(std::abs(fx.rotation));
        const double c = std::cos(turn), s = std::sin(turn);
        // The size of the upright box around the turned card. A card of 260 by 84 turned by 2
        // degrees spans about 262.8 by 93.0, so in a row of 300 by 100 its scale is held to the
        // smaller of 296 / 262.8 and 98 / 93.0, about 1.05.
        const double spanX = card.width() * c + card.height() * s;
        const double spanY = card.width() * s + card.height() * c;
        if (spanX > 0.0 && spanY > 0.0)
            scale = std::min({scale, (option.rect.width() - 4.0) / spanX, (option.rect.height() - 2.0) / spanY});
    }
    // Turns and scales about the card's centre: the painter moves there, transforms, and moves
    // back.
    const auto turnAndScale = [&] {
        painter->translate(centre);
        painter->rotate(fx.rotation);
        painter->scale(scale, scale);
        painter->translate(-centre);
    };
    if (fx.animation.glowIntensity > 0) {
        // The glow: a blue blurred silhouette behind the card, turned with it.
        const double r = std::round(fx.animation.glowIntensity);
        const QPixmap glow = shadowPixmap(card.size(), corner, r, QColor(0, 122, 255), dpr);
        const int pad = int(std::ceil(r)) + 2;
        painter->save();
        turnAndScale();
        painter->drawPixmap(QPointF(card.topLeft()) - QPointF(pad, pad), glow);
        painter->restore();
    }
    if (fx.plain()) {
        drawCardAt(painter, card.topLeft());
    } else {
        // A card that is turned, scaled or blurred is drawn once per look into
        // a layer (blurred when dimmed by focus mode), which each frame then
        // places with the painter's transform.
        const int margin = int(std::ceil(20 * zoom)) + int(CardEffects::focusBlurRadius);
        // paint() has just stored this task's layout, so its generation is at hand here.
        const auto cached = m_layouts.value(&task);
        const QPalette& pal = option.palette;
        // Holds what is baked into a layer. The flags are packed as bits: selected with a flag
        // shadow is 1 + 8 = 9, and a blurred layer adds 16. The zoom needs no place of its own,
        // since another zoom gives the layout a new generation. The source dot's hover is absent
        // from the levels kept here because the overlays draw it.
        const LayerKey key{task.id(),
                           cached ? cached->generation : 0,
                           int(selected) | int(focused) << 1 | int(fx.dragging) << 2 | int(fx.flagShadow) << 3,
                           focusedPart ? int(*focusedPart) : -1,
                           hovered ? int(*hovered) : -1,
                           pal.color(QPalette::Base).rgba(),
                           pal.color(QPalette::Text).rgba(),
                           pal.color(QPalette::Highlight).rgba(),
                           pal.color(QPalette::Mid).rgba(),
                           dpr,
                           card.size()};
        // Gives the card's layer, sharp or blurred, from the cache or freshly drawn. It returns an
        // image by value, which shares its pixels, so the result outlives an eviction from the
        // cache.
        const auto layerFor = [&](bool blurred) {
            LayerKey layerKey = key;
            layerKey.flags |= int(blurred) << 4;
            // A card in change looks different in each frame, so it is neither looked up nor,
            // further down, stored.
            if (const QImage* cachedLayer = transient ? nullptr : m_layers.object(layerKey))
                return *cachedLayer;
            ++m_cardImagesMade;
            QImage layer((card.size() + QSize(2 * margin, 2 * margin)) * dpr, QImage::Format_ARGB32_Premultiplied);
            layer.setDevicePixelRatio(dpr);
            layer.fill(Qt::transparent);
            {
                QPainter p(&layer);
                p.setRenderHint(QPainter::Antialiasing, true);
                drawCardAt(&p, QPointF(margin, margin));
            }
            // The blur runs over the finished layer, so shadows and card soften together.
            if (blurred)
                layer = CardEffects::blurred(layer, CardEffects::focusBlurRadius);
            if (transient)
                return layer;
            // The cost is counted in bytes, so the cache's limit bounds memory and not the number
            // of images.
            const qsizetype bytes = layer.sizeInBytes();
            m_layers.insert(layerKey, new QImage(layer), bytes);
            fileReplacingStale(m_layers, m_layerKeysOf, layerKey,
                               [](const LayerKey& k) -> const LayerKey& { return k; });
            return layer;
        };
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        // A steady card on a painter that moves by whole device pixels is
        // turned into an image once and then placed as it is, without
        // resampling the layer every frame. Only anti-aliased edge pixels
        // differ from turning it in place, by a few levels.
        const QTransform device = painter->deviceTransform();
        // An image placed as it is cannot carry a scale, a fractional shift, an opacity or a mix
        // of sharp and blurred, so each of these sends the card to the general way below. A shift
        // of 12.0 passes, one of 12.5 does not.
        if (m_turnsFromImages && fx.steady && !transient && (fx.dimming <= 0.0 || fx.dimming >= 1.0) && painter->opacity() == 1.0 &&
            painter->compositionMode() == QPainter::CompositionMode_SourceOver &&
            device.type() <= QTransform::TxTranslate && device.dx() == std::floor(device.dx()) &&
            device.dy() == std::floor(device.dy())) {
            const bool blurred = fx.dimming >= 1.0;
            // Adds the rotation and the limited scale to the layer's key, since both are baked
            // into the turned image.
            TurnedKey turnedKey{key, fx.rotation, scale};
            turnedKey.layer.flags |= int(blurred) << 4;
            const Turned* turned = m_turned.object(turnedKey);
            if (!turned) {
                const QImage layer = layerFor(blurred);
                // The same turn about the card's centre, with the card's
                // top-left at the origin.
                const QPointF half = centre - QPointF(card.topLeft());
                QTransform turn;
                turn.translate(half.x(), half.y());
                turn.rotate(fx.rotation);
                turn.scale(scale, scale);
                turn.translate(-half.x(), -half.y());
                // The layer's place in the same coordinates: the card begins at the origin and the
                // margin lies on the negative side.
                const QRectF source(QPointF(-margin, -margin), layer.deviceIndependentSize());
                // Rounded outwards to whole pixels and widened by one on each side, so the
                // smoothed edges of the turned layer are not cut off.
                const QRect bounds = turn.mapRect(source).toAlignedRect().adjusted(-1, -1, 1, 1);
                ++m_cardImagesMade;
                auto* made = new Turned{QImage(bounds.size() * dpr, QImage::Format_ARGB32_Premultiplied),
                                        bounds.topLeft()};
                made->image.setDevicePixelRatio(dpr);
                made->image.fill(Qt::transparent);
                {
                    QPainter p(&made->image);
                    p.setRenderHints(painter->renderHints());
                    // The shift is set first and the turn combined onto it, so a point is turned
                    // first and then moved into the image.
                    p.translate(-bounds.left(), -bounds.top());
                    p.setTransform(turn, true);
                    p.drawImage(source.topLeft(), layer);
                }
                turned = made;
                m_turned.insert(turnedKey, made, made->image.sizeInBytes());
                fileReplacingStale(m_turned, m_turnedKeysOf, turnedKey,
                                   [](const TurnedKey& k) -> const LayerKey& { return k.layer; });
            }
            // Placed at whole pixels, the image needs no smoothing; with the
            // hint on, the raster engine blends it span by span on its thread
            // pool, ten times the cost of a plain blit.
            painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
            // The offset is where the image begins relative to the card's corner, negative where
            // the margin reaches beyond it. Both are whole numbers, which keeps the image on the
            // pixel grid.
            painter->drawImage(QPointF(card.topLeft() + turned->offset), turned->image);
            // Restoring and saving again gives the overlays the painter as the caller passed it,
            // free of the settings made for the card.
            painter->restore();
            painter->save();
            paintOverlays(painter, task, card, fx, levels.sourceDot);
            painter->restore();
            return;
        }
        // The general way: the layer is turned by the painter itself, in each frame.
        turnAndScale();
        const QPointF at = QPointF(card.topLeft()) - QPointF(margin, margin);
        if (fx.dimming <= 0.0) {
            painter->drawImage(at, layerFor(false));
        } else if (fx.dimming >= 1.0) {
            painter->drawImage(at, layerFor(true));
        } else {
            // Mid-way: the blurred card fades in under the sharp one fading out.
            painter->setOpacity(std::min(1.0, 2.0 * fx.dimming));
            painter->drawImage(at, layerFor(true));
            painter->setOpacity(1.0 - fx.dimming);
            painter->drawImage(at, layerFor(false));
            painter->setOpacity(1.0);
        }
    }
    painter->restore();
    painter->save();
    paintOverlays(painter, task, card, fx, levels.sourceDot);
    painter->restore();
}

// Draws the parts that change without the card's layer changing, so they stay out of the cached
// images. They are placed on the card's resting rectangle and are not turned or scaled with it.
void TaskCardDelegate::paintOverlays(QPainter* painter, const WorkItem& task, const QRect& card, const Effects& fx,
                                     double sourceDotLevel) const {
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    const QPointF centre = QRectF(card).center();
    const CardAnimation::Values& v = fx.animation;
    // Particles fly from the centre, shrinking to 0.7 and fading out.
    if (v.showParticles && v.particleLayerOpacity > 0) {
        const double p = v.particleProgress;
        // At half the progress a particle has 0.85 of its size and half of the layer's opacity.
        const double size = CardAnimation::particleSize * (1.0 - 0.3 * p);
        painter->setOpacity(v.particleLayerOpacity * (1.0 - p));
        for (const CardAnimation::Particle& particle : m_animator->particles(task.id())) {
            painter->setBrush(QColor::fromHsvF(float(particle.hue), 0.8f, 1.0f));
            // The target is an offset from the centre, so a progress of 0 puts the particle on the
            // centre and 1 on its target.
            painter->drawEllipse(centre + particle.target * p, size / 2, size / 2);
        }
        painter->setOpacity(1.0);
    }
    // The checkmark grows in over the centre and fades.
    if (v.showCheckmark && v.checkmarkOpacity > 0 && v.checkmarkScale > 0) {
        // At zoom 1 the checkmark is 40 pixels wide when its scale is 1; it grows around the
        // card's centre.
        const double side = 40.0 * m_zoom * v.checkmarkScale;
        painter->setOpacity(v.checkmarkOpacity);
        const QRect box(QPoint(int(centre.x() - side / 2), int(centre.y() - side / 2)), QSize(int(side), int(side)));
        paintSymbol(painter, box, QStringLiteral("checkmark.circle.fill"), QColor(52, 199, 89));
        painter->setOpacity(1.0);
    }
    // The source dot in the bottom-trailing corner, growing to 1.2 under the pointer.
    const QRectF dot = CardEffects::sourceDotRect(card);
    // The dot grows about its own centre: a level of 0.5 gives 1.1 times its width.
    const double d = dot.width() * (1.0 + 0.2 * sourceDotLevel);
    painter->setBrush(CardEffects::sourceColor(task));
    painter->drawEllipse(dot.center(), d / 2, d / 2);
    // The brush is emptied again so that a later shape on this painter is not filled by accident.
    painter->setBrush(Qt::NoBrush);
}

// Draws an icon from a cache by symbol, width, colour and pixel ratio, and makes it through the
// icon map the first time. An empty rectangle or symbol draws nothing, so callers can pass a part
// without an icon.
void TaskCardDelegate::paintSymbol(QPainter* painter, const QRect& rect, const QString& symbol,
                                   const QColor& color) const {
    if (rect.isEmpty() || symbol.isEmpty())
        return;
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const SymbolKey key{symbol, rect.width(), color.rgba(), dpr};
    auto it = m_symbols.constFind(key);
    if (it == m_symbols.cend()) {
        // Cleared before the insertion, so the iterator to the new pixmap stays valid for the
        // drawing below.
        if (m_symbols.size() > 2000)
            m_symbols.clear();
        it = m_symbols.insert(key, IconMap::shared().pixmap(symbol, rect.size(), color, dpr));
    }
    painter->drawPixmap(rect, *it);
}

// Draws the card itself with its top-left corner at the origin, from back to front: frame,
// highlights, name, icons, then the rows and chips the layout has. Positions come from the layout,
// looks from the task, the palette and the levels.
void TaskCardDelegate::paintCard(QPainter* painter, const QStyleOptionViewItem& option, const WorkItem& task,
                                 const CardLayout& layout, const Levels& levels, bool focused,
                                 std::optional<CardPart> focusedPart, std::optional<CardPart> hovered) const {
    const QPalette& palette = option.palette;
    const double zoom = m_zoom;
    const double radius = CardLayout::cornerRadius * zoom;
    // Moved in by half a pixel, so an outline one pixel wide falls on whole pixels instead of
    // being smeared over two.
    const QRectF frame = QRectF(layout.frame()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor secondary = CardStyle::secondary(palette);
    const QColor text = palette.color(QPalette::Text);
    const QColor accent = palette.color(QPalette::Highlight);
    painter->setRenderHint(QPainter::Antialiasing, true);

    // Frame: fill, then the outline (the accent while selected). Drawn once
    // per look and size into a pixmap: a rounded fill of a whole card is
    // slow in the raster engine, a blit of it is not.
    const double width = layout.borderWidth();
    const QColor fill = CardStyle::backgroundColor(task, palette);
    const QColor border = CardStyle::borderColor(task, palette);
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const auto framePixmap = [&](bool selected) {
        // Has to hold everything the drawing below uses; a value left out would show one card's
        // frame on another.
        const FrameKey frameKey{layout.frame().size(),
                                fill.rgba(),
                                border.rgba(),
                                accent.rgba(),
                                palette.color(QPalette::Mid).rgba(),
                                palette.color(QPalette::Base).rgba(),
                                width,
                                zoom,
                                int(selected) | int(focused) << 1,
                                dpr};
        auto frameIt = m_frames.constFind(frameKey);
        if (frameIt != m_frames.cend())
            return *frameIt;
        if (m_frames.size() > 256)
            m_frames.clear();
        QPixmap pixmap(layout.frame().size() * dpr);
        pixmap.setDevicePixelRatio(dpr);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath path;
        path.addRoundedRect(frame, radius, radius);
        p.fillPath(path, fill);
        // The selected frame keeps the card's own fill and lays a light tint of the accent over
        // it, with an outline that replaces the usual one.
        if (selected) {
            p.fillPath(path, CardStyle::withAlpha(accent, 0.1));
            p.setPen(QPen(accent, 2.0 * zoom));
            p.drawPath(path);
        } else {
            if (width > 0.0) {
                p.setPen(QPen(border, width * zoom));
                p.drawPath(path);
            }
            // A hairline keeps a card whose outline is the base colour apart
            // from its column on every palette.
            if (border == palette.color(QPalette::Base)) {
                p.setPen(QPen(CardStyle::withAlpha(palette.color(QPalette::Mid), 0.6), 1.0));
                p.drawPath(path);
            }
        }
        // The dashed line marks the focus only on an unselected card; on a selected one it would
        // vanish in the accent outline.
        if (focused && !selected) {
            p.setPen(QPen(accent, 1.0, Qt::DashLine));
            p.drawPath(path);
        }
        // Painting ends before the pixmap is shared with the cache, as copying it under an active
        // painter would force a deep copy.
        p.end();
        m_frames.insert(frameKey, pixmap);
        return pixmap;
    };
    // While the selection changes, the selected look fades in over the
    // plain one (or out of it).
    const double selection = levels.selection;
    if (selection <= 0.0) {
        painter->drawPixmap(0, 0, framePixmap(false));
    } else if (selection >= 1.0) {
        painter->drawPixmap(0, 0, framePixmap(true));
    } else {
        painter->drawPixmap(0, 0, framePixmap(false));
        const double opacity = painter->opacity();
        // At a selection level of 0.3 the selected frame lies over the plain one with 0.3 of the
        // painter's opacity, which is put back afterwards.
        painter->setOpacity(opacity * selection);
        painter->drawPixmap(0, 0, framePixmap(true));
        painter->setOpacity(opacity);
    }

    // The name's highlight under the pointer, behind the name with a little room around it.
    if (levels.nameHover > 0.0 && layout.has(CardPart::name)) {
        // At zoom 1 the highlight reaches 4 pixels beyond the name at the sides and 2 above and
        // below. Its strength follows the level, up to an alpha of 0.1.
        const double room = 4.0 * zoom, above = 2.0 * zoom;
        fillRounded(painter, QRectF(layout.rect(CardPart::name)).adjusted(-room, -above, room, above), 4,
                    CardStyle::withAlpha(secondary, 0.1 * levels.nameHover));
    }

    // The focused part's highlight.
    if (focusedPart && layout.has(*focusedPart) && *focusedPart != CardPart::blocked)
        fillRounded(painter, layout.rect(*focusedPart), CardLayout::partCornerRadius, CardStyle::withAlpha(accent, 0.2));

    // Name.
    QColor nameColor = task.isComplete() ? secondary : text;
    painter->setPen(nameColor);
    for (const CardLayout::Text& line : layout.nameLines()) {
        QFont font = line.font;
        // The prepared static text was laid out without the strike-out, so a completed name is
        // drawn as plain text with the changed font.
        if (task.isComplete())
            font.setStrikeOut(true);
        painter->setFont(font);
        // Static text is placed by its top-left corner but plain text by its baseline, so the
        // ascent is added to keep both at the same height.
        if (task.isComplete())
            painter->drawText(line.origin + QPoint(0, QFontMetrics(font).ascent()), line.text);
        else
            painter->drawStaticText(line.origin, line.staticText);
    }

    // Header icons.
    if (layout.has(CardPart::noteIcon))
        paintSymbol(painter, layout.symbolRect(CardPart::noteIcon), QStringLiteral("note.text"), secondary);
    const QString status = layout.statusSymbol();
    const QRect statusRect = layout.symbolRect(CardPart::statusIcon);
    paintSymbol(painter, statusRect, status, statusColor(status, palette));
    if (CardStyle::hasReasonDot(task)) {
        const double d = 6.0 * zoom;
        // Sits up and to the right of the icon's centre, 7 pixels each way at zoom 1.
        const QPointF c = QRectF(statusRect).center() + QPointF(7.0 * zoom, -7.0 * zoom);
        painter->setPen(Qt::NoPen);
        painter->setBrush(CardStyle::yellow());
        painter->drawEllipse(c, d / 2, d / 2);
        painter->setBrush(Qt::NoBrush);
    }

    // Blocked row.
    if (layout.has(CardPart::blocked)) {
        // The row's own fill turns to the accent when it has the focus, which is why the general
        // highlight of the focused part leaves it out.
        const QColor fill = focusedPart == CardPart::blocked ? CardStyle::withAlpha(accent, 0.2)
                                                             : CardStyle::withAlpha(CardStyle::red(), 0.3);
        fillRounded(painter, layout.badgeRect(CardPart::blocked), CardLayout::partCornerRadius, fill);
        paintSymbol(painter, layout.symbolRect(CardPart::blocked), QStringLiteral("xmark.circle"), CardStyle::red());
        drawTexts(painter, layout.texts(CardPart::blocked), secondary);
    }

    // Project chip: its highlight, name and arrow ease in under the pointer.
    if (layout.has(CardPart::project)) {
        // Stays at 0 for chips that are not links, so those keep their plain look under the
        // pointer.
        const double hot = levels.projectChip;
        if (hot > 0.0)
            fillRounded(painter, layout.badgeRect(CardPart::project), 4, CardStyle::withAlpha(secondary, 0.15 * hot));
        paintSymbol(painter, layout.symbolRect(CardPart::project), QStringLiteral("folder"), secondary);
        drawTexts(painter, layout.texts(CardPart::project), colourBetween(secondary, text, hot));
        // An empty arrow rectangle means that the layout has no arrow for this chip.
        if (!layout.arrowRect().isEmpty())
            paintSymbol(painter, layout.arrowRect(), QStringLiteral("arrowshape.turn.up.right"),
                        colourBetween(CardStyle::withAlpha(secondary, 0.7), CardStyle::blue(), hot));
    }

    // Tag chip: its fill and ink ease to the hover look.
    if (layout.has(CardPart::tag)) {
        const double hot = levels.tagChip;
        const QRect badge = layout.badgeRect(CardPart::tag);
        // Half the height makes a capsule, up to a radius of 10: a badge 16 high gets 8, one 30
        // high gets 10.
        fillRounded(painter, badge, std::min(10.0, badge.height() / 2.0),
                    colourBetween(CardStyle::withAlpha(secondary, 0.2), CardStyle::withAlpha(CardStyle::blue(), 0.3),
                                  hot));
        // Icon and text share one ink, so they ease together.
        const QColor ink = colourBetween(CardStyle::withAlpha(text, 0.8), text, hot);
        paintSymbol(painter, layout.symbolRect(CardPart::tag), QStringLiteral("tag.fill"), ink);
        drawTexts(painter, layout.texts(CardPart::tag), ink);
    }

    // Recurring indicator: the capsule shows only under the pointer.
    if (layout.has(CardPart::recurring)) {
        // Switches at once instead of easing. This look depends on the hovered part and not on a
        // level, so the layer key has to include that part.
        const bool hot = hovered == CardPart::recurring;
        const QRect badge = layout.badgeRect(CardPart::recurring);
        if (hot)
            fillRounded(painter, badge, badge.height() / 2.0, CardStyle::withAlpha(accent, 0.2));
        paintSymbol(painter, layout.symbolRect(CardPart::recurring), CardStyle::recurringSymbol(task), secondary);
        // The texts are drawn only when the style gives a number for this task at this zoom and
        // hover state; otherwise the symbol stands alone.
        if (CardStyle::recurringNumber(task, zoom, hot))
            drawTexts(painter, layout.texts(CardPart::recurring), secondary);
    }

    // Due-date label.
    if (layout.has(CardPart::dueDate)) {
        const auto state = CardStyle::DueState(layout.dueState());
        const QRect badge = layout.badgeRect(CardPart::dueDate);
        // Only these two states have a background; in the others the label stands directly on the
        // card.
        if (state == CardStyle::DueState::overdue || state == CardStyle::DueState::dueSoon)
            painter->fillRect(badge, CardStyle::dueBackground(state, palette));
        paintSymbol(painter, layout.symbolRect(CardPart::dueDate), layout.symbolName(CardPart::dueDate), secondary);
        drawTexts(painter, layout.texts(CardPart::dueDate), secondary);
    }

    // Age or lead-time badge.
    if (layout.has(CardPart::age)) {
        // The ageing flag comes from the layout, so the orange appears or goes when the layout is
        // computed anew and not in between.
        const QColor ink = layout.isAgeing() ? CardStyle::orange() : secondary;
        paintSymbol(painter, layout.symbolRect(CardPart::age), layout.symbolName(CardPart::age), ink);
        drawTexts(painter, layout.texts(CardPart::age), ink);
    }
}
