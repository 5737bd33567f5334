#include "ui/card/CardLayout.h"

#include "core/model/ReminderWorkItem.h"
#include "core/model/WorkItem.h"
#include "core/services/TaskHelper.h"
#include "core/services/UserDefaultsDateSettings.h"
#include "platform/Clock.h"
#include "ui/card/CardStyle.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

int scaled(double value, double zoom) {
    return int(std::lround(value * zoom));
}

enum class Fit { surely, surelyNot, unsure };

// Whether a plain Latin, Greek or Cyrillic text surely fits in `width` (the
// sum of its characters' own advances stays well inside it) or surely does
// not (the sum goes well beyond it). Shaping the text (kerning, ligatures)
// moves its width by far less than the room kept either way, so such a text
// is not shaped to learn where it stands; one close to the edge or in
// another script is measured whole.
Fit fitWithRoom(const QString& text, const QFont& font, double width) {
    struct Advances {
        QFont font;
        QHash<char16_t, qreal> byChar;
    };
    // A few fonts in turn (the name's, the blocked row's); never freed, as
    // fonts must not outlive the font database at exit.
    thread_local auto* known = new QList<Advances>;
    auto it = std::find_if(known->begin(), known->end(), [&](const Advances& a) { return a.font == font; });
    if (it == known->end()) {
        if (known->size() >= 8)
            known->removeFirst();
        known->append({font, {}});
        it = known->end() - 1;
    }
    const QFontMetricsF metrics(font);
    const double room = width * 0.8;
    const double beyond = width * 1.25;
    double sum = 0.0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u < 0xa0) || u == 0xad || (u >= 0x250 && u < 0x370) ||
            (u >= 0x483 && u <= 0x489) || u >= 0x530)
            return Fit::unsure;
        auto advance = it->byChar.constFind(u);
        if (advance == it->byChar.cend())
            advance = it->byChar.insert(u, metrics.horizontalAdvance(c));
        sum += *advance;
        if (sum > beyond)
            return Fit::surelyNot;
    }
    return sum <= room ? Fit::surely : Fit::unsure;
}

// `text` with each of its line breaks (CR LF counts as one, blank lines and
// the spaces around a break go with it) as the one break the text layout
// keeps: a plain line feed it would draw as nothing, running the lines
// together.
QString withLineBreaks(const QString& text) {
    static const QRegularExpression breaks(QStringLiteral("\\s*[\\n\\r\\x{85}\\x{2028}\\x{2029}]\\s*"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    QString broken = text.trimmed();
    broken.replace(breaks, QString(QChar::LineSeparator));
    return broken;
}

// Wraps `text` into at most `maxLines` lines of `width`, a line break of the
// text starting a new line; the last line is elided when text remains.
QStringList wrapLines(const QString& given, const QFont& font, double width, int maxLines) {
    const QFontMetricsF metrics(font);
    if (given.isEmpty() || width <= 1.0)
        return {given};
    // A text on one line that fits whole is its own single line; measuring
    // it is much cheaper than breaking it. Breaks and tabs go the long way.
    const bool oneLine = std::none_of(given.cbegin(), given.cend(), [](QChar c) {
        return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t') ||
               c == QChar::LineSeparator || c == QChar::ParagraphSeparator || c == QChar(0x85);
    });
    if (oneLine) {
        const Fit fit = fitWithRoom(given, font, width);
        if (fit == Fit::surely || (fit == Fit::unsure && metrics.horizontalAdvance(given) <= width))
            return {given.trimmed()};
    }
    const QString text = oneLine ? given : withLineBreaks(given);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == maxLines - 1 && line.textStart() + line.textLength() < text.size()) {
            // Last line allowed and text is left: elide the rest into it.
            lines.append(metrics.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    if (lines.isEmpty())
        lines.append(QString());
    return lines;
}

QFont sized(const QFont& base, double pixels, QFont::Weight weight = QFont::Normal) {
    QFont font = base;
    font.setPixelSize(std::max(1, int(std::lround(pixels))));
    font.setWeight(weight);
    return font;
}

// The card's fonts for a base font and zoom. Made once and shared: a copy
// of a font keeps the font engine it found, a new font looks it up again.
struct Fonts {
    double basePixels = 0.0;
    double k = 1.0;
    QFont small, smallSemibold, tiny, caption, body, name;
};

const Fonts& fontsFor(const QFont& baseFont, double zoom) {
    struct Entry {
        QFont base;
        double zoom = 0.0;
        Fonts fonts;
    };
    // Never freed: fonts must not outlive the font database at exit.
    thread_local auto* made = new QList<Entry>;
    for (const Entry& entry : std::as_const(*made))
        if (entry.zoom == zoom && entry.base == baseFont)
            return entry.fonts;
    if (made->size() >= 4)
        made->removeFirst();
    Fonts f;
    // Design sizes are points of a 13-point system font; scale them by the
    // system font actually in use, so the card follows the user's font size.
    f.basePixels = baseFont.pixelSize() > 0 ? baseFont.pixelSize() : QFontInfo(baseFont).pixelSize();
    f.k = std::max(0.5, f.basePixels / 13.0);
    f.small = sized(baseFont, 10.0 * zoom * f.k);
    f.smallSemibold = sized(baseFont, 10.0 * zoom * f.k, QFont::DemiBold);
    f.tiny = sized(baseFont, 8.0 * zoom * f.k);
    f.caption = sized(baseFont, 10.0 * f.k);
    f.body = sized(baseFont, f.basePixels * zoom);
    f.name = baseFont;
    if (f.name.pointSizeF() > 0)
        f.name.setPointSizeF(f.name.pointSizeF() * zoom);
    else
        f.name.setPixelSize(std::max(1, int(std::lround(f.name.pixelSize() * zoom))));
    f.name.setWeight(QFont::Medium);
    made->append({baseFont, zoom, std::move(f)});
    return made->last().fonts;
}

CardLayout::Text makeText(const QString& text, const QFont& font, QPoint origin) {
    CardLayout::Text t;
    t.text = text;
    t.font = font;
    t.origin = origin;
    t.staticText.setText(text);
    t.staticText.setTextFormat(Qt::PlainText);
    t.staticText.setPerformanceHint(QStaticText::AggressiveCaching);
    t.staticText.prepare(QTransform(), font);
    return t;
}

int textWidth(const QString& text, const QFont& font) {
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

int textHeight(const QFont& font) {
    return int(std::ceil(QFontMetricsF(font).height()));
}

// Vertical origin that centres a line of `font` in a band [top, top+height).
int centredTop(int top, int height, const QFont& font) {
    return top + (height - textHeight(font)) / 2;
}

}  // namespace

QString CardLayout::statusSymbolFor(const WorkItem& task) {
    if (task.isBlocked())
        return QStringLiteral("xmark.circle");
    if (!task.isComplete() && task.isOverdue())
        return QStringLiteral("exclamationmark.triangle.fill");
    if (task.isAging())
        return QStringLiteral("clock.badge.exclamationmark");
    if (const auto* reminder = qobject_cast<const ReminderWorkItem*>(&task)) {
        const qint64 priority = reminder->reminderPriority();
        if (priority >= 1 && priority <= 4)
            return QStringLiteral("exclamationmark.3");
        if (priority == 5 || priority == 6)
            return QStringLiteral("exclamationmark.2");
        if (priority >= 7 && priority <= 9)
            return QStringLiteral("exclamationmark");
        return QStringLiteral("info.circle");
    }
    if (task.isFlagged())
        return QStringLiteral("flag.fill");
    return QStringLiteral("info.circle");
}

CardLayout CardLayout::compute(const WorkItem& task, int width, double zoom, const QFont& baseFont) {
    return compute(task, width, zoom, baseFont, Options());
}

CardLayout CardLayout::compute(const WorkItem& task, int width, double zoom, const QFont& baseFont,
                               const Options& options) {
    return build(task, width, zoom, baseFont, options, false);
}

CardLayout::HeightKey CardLayout::heightKey(const WorkItem& task, const Options& options) {
    HeightKey key;
    key.name = task.name();
    if (task.isBlocked())
        key.blockedText = CardStyle::blockedRowText(task);
    key.hasNote = task.note().has_value();
    // A project or tag gives both its name and its id.
    key.hasProject = options.showProjectInfo && task.project() != nullptr;
    key.hasTag = task.tag() != nullptr;
    key.repeating = task.isRepeating();
    key.hasDue = task.dueDate().has_value();
    key.hasAge = !task.isComplete() || (task.leadTime() && task.completionDate());
    return key;
}

CardLayout::Header CardLayout::headerFor(int width, double zoom) {
    Header header;
    header.pad = scaled(padding, zoom);
    header.inset = scaled(headerInset, zoom);
    header.icon = std::max(8, scaled(iconSize + 2.0, zoom));
    header.width = std::max(width, 2 * header.pad + 2 * header.inset + 60);
    header.left = header.pad + header.inset;
    // Without a note an empty place of the note icon's size keeps the status
    // icon where it is on every card.
    header.groupInner = header.icon + 4 + header.icon;
    header.groupWidth = std::max(50, header.groupInner + 8);
    const int spacing = 8;
    const int headerWidth = header.width - 2 * header.pad - 2 * header.inset;
    header.nameWidth = std::max(1, headerWidth - header.groupWidth - spacing);
    return header;
}

int CardLayout::nameLineCount(const WorkItem& task, int width, double zoom, const QFont& baseFont) {
    return int(wrapLines(task.name(), fontsFor(baseFont, zoom).name, headerFor(width, zoom).nameWidth,
                         maximumNameLines)
                   .size());
}

int CardLayout::height(const WorkItem& task, int width, double zoom, const QFont& baseFont, const Options& options) {
    return build(task, width, zoom, baseFont, options, true).m_frame.height();
}

// Lays one card out from the top down: each step places its row at `top`
// and moves `top` below it. With `measureOnly` the rows are measured but
// their texts are not laid out: the frame's height is right, the parts are
// not placed.
struct CardLayout::Builder {
    // An item of the metadata row as measured, before the row is placed.
    struct Item {
        CardPart part;
        int width;
        int height;
        int outer;  // padding around the badge, part of the part's rectangle
    };

    Builder(const WorkItem& task, int width, double zoom, const QFont& baseFont, const Options& options,
            bool measureOnly);

    void placeHeader();
    void placeBlockedRow();
    void placeProjectRow();
    void readTime();
    QList<Item> measureMetadata();
    void placeMetadataRow(QList<Item> items);
    CardLayout finish();

    // Steps of the metadata row.
    void giveWay(QList<Item>& items, int rowWidth) const;
    void placeMetadataItem(const Item& item, int x, int rowTop, int rowH);
    void placeTag(const QRect& badge);
    void placeRecurring(const QRect& badge);
    void placeDueDate(const QRect& badge);
    void placeAge(const QRect& badge);

    const WorkItem& task;
    const Options& options;
    const double zoom;
    const bool measureOnly;
    const Header header;
    const Fonts& fonts;
    const int pad;
    const int spacingY;
    const int width;
    const int contentLeft;
    const int contentWidth;
    // The metadata row's symbols.
    const int smallSymbol;
    const int tagSymbol;
    // "Now" and the due date's writer, for the texts that follow the time.
    QDateTime now;
    const TaskHelper* helper = nullptr;
    std::unique_ptr<TaskHelper> ownHelper;
    QString numberText;  // the recurring indicator's number
    QString ageText;
    int top = 0;
    CardLayout layout;
};

CardLayout::Builder::Builder(const WorkItem& task, int width, double zoom, const QFont& baseFont,
                             const Options& options, bool measureOnly)
    : task(task),
      options(options),
      zoom(zoom),
      measureOnly(measureOnly),
      header(headerFor(width, zoom)),
      fonts(fontsFor(baseFont, zoom)),
      pad(header.pad),
      spacingY(scaled(stackSpacing, zoom)),
      width(header.width),
      contentLeft(pad),
      contentWidth(header.width - 2 * pad),
      smallSymbol(std::max(4, scaled(10.0 * fonts.k, zoom))),
      tagSymbol(std::max(3, scaled(8.0 * fonts.k, zoom))),
      top(pad) {
    layout.m_zoom = zoom;
    layout.m_nameFont = fonts.name;
    layout.m_statusSymbol = statusSymbolFor(task);
}

// Header row: the name on the left, the icon group (note, status) on the
// right. The group's own paddings and minimum width are fixed sizes.
void CardLayout::Builder::placeHeader() {
    const int icon = header.icon;
    const int headerLeft = header.left;
    const int headerWidth = header.width - 2 * pad - 2 * header.inset;
    const int groupHeight = icon + 8;
    const QFont& nameFont = fonts.name;
    const QStringList nameLines = wrapLines(task.name(), nameFont, header.nameWidth, maximumNameLines);
    layout.m_nameText = nameLines.join(QChar::LineSeparator);
    const QFontMetricsF nameMetrics(nameFont);
    const int nameH = int(std::ceil(nameMetrics.lineSpacing() * nameLines.size()));
    const int headerHeight = std::max(nameH, groupHeight);

    layout.m_rects.insert(CardPart::name, QRect(headerLeft, top, header.nameWidth, nameH));
    for (int i = 0; i < nameLines.size() && !measureOnly; ++i)
        layout.m_nameLines.append(
            makeText(nameLines.at(i), nameFont, QPoint(headerLeft, top + int(std::lround(nameMetrics.lineSpacing() * i)))));
    const int groupLeft = headerLeft + headerWidth - header.groupWidth;
    const int iconsLeft = groupLeft + (header.groupWidth - header.groupInner) / 2;
    const int iconTop = top + 4;
    if (task.note().has_value()) {
        const QRect r(iconsLeft, iconTop, icon, icon);
        layout.m_rects.insert(CardPart::noteIcon, r);
        layout.m_symbols.insert(CardPart::noteIcon, {r.adjusted(1, 1, -1, -1), QStringLiteral("note.text")});
    }
    const QRect statusRect(iconsLeft + icon + 4, iconTop, icon, icon);
    layout.m_rects.insert(CardPart::statusIcon, statusRect);
    layout.m_symbols.insert(CardPart::statusIcon, {statusRect.adjusted(1, 1, -1, -1), layout.m_statusSymbol});
    top += headerHeight;
}

// Blocked row: the cross and the reason, wrapping, across the content.
void CardLayout::Builder::placeBlockedRow() {
    if (!task.isBlocked())
        return;
    const QFont& body = fonts.body;
    top += spacingY;
    const int symbol = textHeight(body);
    const int textLeft = contentLeft + 4 + symbol + 8;
    const int textWidthAvail = std::max(1, contentLeft + contentWidth - 4 - textLeft);
    const QStringList lines = wrapLines(CardStyle::blockedRowText(task), body, textWidthAvail, 20);
    const QFontMetricsF metrics(body);
    const int textH = int(std::ceil(metrics.lineSpacing() * lines.size()));
    const int rowH = std::max(symbol, textH) + 8;
    const QRect row(contentLeft, top, contentWidth, rowH);
    layout.m_rects.insert(CardPart::blocked, row);
    layout.m_badges.insert(CardPart::blocked, row);
    layout.m_symbols.insert(CardPart::blocked, {QRect(contentLeft + 4, top + (rowH - symbol) / 2, symbol, symbol),
                                                QStringLiteral("xmark.circle")});
    QList<Text> texts;
    const int textTop = top + (rowH - textH) / 2;
    for (int i = 0; i < lines.size() && !measureOnly; ++i)
        texts.append(
            makeText(lines.at(i), body, QPoint(textLeft, textTop + int(std::lround(metrics.lineSpacing() * i)))));
    layout.m_texts.insert(CardPart::blocked, texts);
    top += rowH;
}

// Project row: the project chip across the row, less its side insets.
void CardLayout::Builder::placeProjectRow() {
    const auto projectName = task.projectName();
    if (!options.showProjectInfo || !projectName || !task.projectID())
        return;
    const QFont& smallSemibold = fonts.smallSemibold;
    top += spacingY;
    const int left = contentLeft + header.inset;
    const int chipWidth = contentWidth - 2 * header.inset;
    const int symbol = textHeight(fonts.caption);
    const int rowH = std::max(symbol, textHeight(smallSemibold)) + 4;
    const QRect chip(left, top, chipWidth, rowH);
    layout.m_rects.insert(CardPart::project, chip);
    layout.m_badges.insert(CardPart::project, chip);
    const QRect folder(left + 4, top + (rowH - symbol) / 2, symbol, symbol);
    layout.m_symbols.insert(CardPart::project, {folder, QStringLiteral("folder")});
    int textRight = chip.right() - 4;
    if (CardStyle::chipsAreLinks(task)) {
        layout.m_arrowRect = QRect(chip.right() - 4 - symbol + 1, folder.top(), symbol, symbol);
        textRight = layout.m_arrowRect.left() - 6;
    }
    const int textLeft = folder.right() + 1 + 6;
    if (!measureOnly) {
        const QString elided =
            QFontMetricsF(smallSemibold).elidedText(*projectName, Qt::ElideRight, std::max(1, textRight - textLeft));
        layout.m_texts.insert(CardPart::project,
                              {makeText(elided, smallSemibold, QPoint(textLeft, centredTop(top, rowH, smallSemibold)))});
    }
    top += rowH;
}

// The time the card's texts and looks follow, and the frame's outline width
// at that time.
void CardLayout::Builder::readTime() {
    now = options.now.isValid() ? options.now : Clock::shared().now();
    helper = options.helper;
    if (!helper) {
        ownHelper = std::make_unique<TaskHelper>(std::make_shared<UserDefaultsDateSettings>());
        helper = ownHelper.get();
    }
    // The widths, texts and looks that follow the time do not change the
    // height; measuring skips them.
    if (!measureOnly)
        layout.m_borderWidth = CardStyle::borderWidth(task, now, *helper);
}

// The metadata row's items in their order (tag, recurring, due date, age or
// lead time), each at the width it would like.
QList<CardLayout::Builder::Item> CardLayout::Builder::measureMetadata() {
    QList<Item> items;
    const QFont& smallSemibold = fonts.smallSemibold;
    const auto tagName = task.tagName();
    if (tagName && task.tagID()) {
        const int w = 10 + tagSymbol + scaled(4.0, zoom) + textWidth(*tagName, smallSemibold) + 10;
        items.append({CardPart::tag, w, 4 + std::max(tagSymbol, textHeight(smallSemibold)) + 4, 0});
    }
    if (task.isRepeating()) {
        const auto number = CardStyle::recurringNumber(task, zoom, true);
        numberText = number ? QString::number(*number) : QString();
        const int w = scaled(4.0, zoom) + smallSymbol +
                      (numberText.isEmpty() ? 0 : scaled(2.0, zoom) + textWidth(numberText, fonts.tiny)) +
                      scaled(4.0, zoom);
        items.append({CardPart::recurring, w, std::max(scaled(16.0, zoom), smallSymbol), 2});
    }
    readTime();
    if (const auto due = task.dueDate()) {
        int w = 0;
        if (!measureOnly) {
            layout.m_dueText = helper->formattedDueString(*due);
            layout.m_dueState = int(CardStyle::dueState(*due, task.isComplete(), now, *helper));
            const bool symbol = !CardStyle::dueSymbol(CardStyle::DueState(layout.m_dueState)).isEmpty();
            w = 4 + (symbol ? smallSymbol + scaled(4.0, zoom) : 0) + textWidth(layout.m_dueText, fonts.small) + 4;
        }
        items.append({CardPart::dueDate, w, 4 + std::max(smallSymbol, textHeight(fonts.small)) + 4, 2});
    }
    if (task.isComplete()) {
        const auto lead = task.leadTime();
        if (lead && task.completionDate())
            ageText = compactLeadTime(*lead);
    } else {
        const double age = double(task.creationDate().msecsTo(now)) / 1000.0;
        ageText = compactLeadTime(age);
        if (!measureOnly)
            layout.m_ageing = CardStyle::isAgeing(age, CardStyle::workAgeWarningDays());
    }
    if (!ageText.isEmpty()) {
        const int w = measureOnly ? 0 : 4 + smallSymbol + 4 + textWidth(ageText, fonts.caption) + 4;
        items.append({CardPart::age, w, 4 + std::max(smallSymbol, textHeight(fonts.caption)) + 4, 2});
    }
    return items;
}

// Narrows the items to `rowWidth`, giving way from the end: the age badge,
// then the due-date label. The tag and the recurring indicator keep their
// width.
void CardLayout::Builder::giveWay(QList<Item>& items, int rowWidth) const {
    int total = 0;
    for (const Item& item : items)
        total += item.width + 2 * item.outer;
    total += metadataSpacing * int(items.size() - 1);
    int excess = total - rowWidth;
    for (int i = int(items.size()) - 1; i >= 0 && excess > 0; --i) {
        Item& item = items[i];
        if (item.part != CardPart::dueDate && item.part != CardPart::age)
            continue;
        const int minimum = 4 + smallSymbol + 4 + 12 + 4;
        const int give = std::min(excess, std::max(0, item.width - minimum));
        item.width -= give;
        excess -= give;
    }
}

// Metadata row: the measured items from the leading edge, one line; an item
// that finds no room even given way is left out.
void CardLayout::Builder::placeMetadataRow(QList<Item> items) {
    if (items.isEmpty())
        return;
    top += spacingY;
    const int rowLeft = contentLeft + scaled(1.0, zoom);
    const int rowWidth = contentWidth - 2 * scaled(1.0, zoom);
    int rowH = 0;
    for (const Item& item : std::as_const(items))
        rowH = std::max(rowH, item.height + 2 * item.outer);
    if (!measureOnly) {
        giveWay(items, rowWidth);
        int x = rowLeft;
        const int rowRight = rowLeft + rowWidth;
        for (const Item& item : std::as_const(items)) {
            const int outerW = item.width + 2 * item.outer;
            if (x + outerW > rowRight && item.part != CardPart::tag)
                break;  // no room left, even given way
            placeMetadataItem(item, x, top, rowH);
            x += outerW + metadataSpacing;
        }
    }
    top += rowH;
}

void CardLayout::Builder::placeMetadataItem(const Item& item, int x, int rowTop, int rowH) {
    const int partH = item.height + 2 * item.outer;
    const QRect part(x, rowTop + (rowH - partH) / 2, item.width + 2 * item.outer, partH);
    const QRect badge = part.adjusted(item.outer, item.outer, -item.outer, -item.outer);
    layout.m_rects.insert(item.part, part);
    layout.m_badges.insert(item.part, badge);
    switch (item.part) {
    case CardPart::tag: placeTag(badge); break;
    case CardPart::recurring: placeRecurring(badge); break;
    case CardPart::dueDate: placeDueDate(badge); break;
    case CardPart::age: placeAge(badge); break;
    default: break;
    }
}

void CardLayout::Builder::placeTag(const QRect& badge) {
    const QFont& font = fonts.smallSemibold;
    const QRect sym(badge.left() + 10, badge.top() + (badge.height() - tagSymbol) / 2, tagSymbol, tagSymbol);
    layout.m_symbols.insert(CardPart::tag, {sym, QStringLiteral("tag.fill")});
    const int textLeft = sym.right() + 1 + scaled(4.0, zoom);
    const QString elided =
        QFontMetricsF(font).elidedText(task.tagName().value_or(QString()), Qt::ElideRight,
                                       std::max(1, badge.right() - 9 - textLeft));
    layout.m_texts.insert(CardPart::tag,
                          {makeText(elided, font, QPoint(textLeft, centredTop(badge.top(), badge.height(), font)))});
}

void CardLayout::Builder::placeRecurring(const QRect& badge) {
    const int left = badge.left() + scaled(4.0, zoom);
    const QRect sym(left, badge.top() + (badge.height() - smallSymbol) / 2, smallSymbol, smallSymbol);
    layout.m_symbols.insert(CardPart::recurring, {sym, CardStyle::recurringSymbol(task)});
    if (!numberText.isEmpty())
        layout.m_texts.insert(CardPart::recurring,
                              {makeText(numberText, fonts.tiny,
                                        QPoint(sym.right() + 1 + scaled(2.0, zoom),
                                               centredTop(badge.top(), badge.height(), fonts.tiny)))});
}

void CardLayout::Builder::placeDueDate(const QRect& badge) {
    const QFont& font = fonts.small;
    const QString symbolName = CardStyle::dueSymbol(CardStyle::DueState(layout.m_dueState));
    int textLeft = badge.left() + 4;
    if (!symbolName.isEmpty()) {
        const QRect sym(badge.left() + 4, badge.top() + (badge.height() - smallSymbol) / 2, smallSymbol, smallSymbol);
        layout.m_symbols.insert(CardPart::dueDate, {sym, symbolName});
        textLeft = sym.right() + 1 + scaled(4.0, zoom);
    }
    const QString elided = QFontMetricsF(font).elidedText(layout.m_dueText, Qt::ElideRight,
                                                          std::max(1, badge.right() - 3 - textLeft));
    layout.m_texts.insert(CardPart::dueDate,
                          {makeText(elided, font, QPoint(textLeft, centredTop(badge.top(), badge.height(), font)))});
}

void CardLayout::Builder::placeAge(const QRect& badge) {
    const QFont& font = fonts.caption;
    const QRect sym(badge.left() + 4, badge.top() + (badge.height() - smallSymbol) / 2, smallSymbol, smallSymbol);
    layout.m_symbols.insert(CardPart::age, {sym, task.isComplete() ? QStringLiteral("checkmark.seal")
                                                                   : QStringLiteral("clock.badge.exclamationmark.fill")});
    const int textLeft = sym.right() + 1 + 4;
    const QString elided =
        QFontMetricsF(font).elidedText(ageText, Qt::ElideRight, std::max(1, badge.right() - 3 - textLeft));
    layout.m_texts.insert(CardPart::age,
                          {makeText(elided, font, QPoint(textLeft, centredTop(badge.top(), badge.height(), font)))});
}

// The frame round the rows placed, and the content inside its padding.
CardLayout CardLayout::Builder::finish() {
    const int height = top + pad;
    layout.m_frame = QRect(0, 0, width, height);
    layout.m_rects.insert(CardPart::frame, layout.m_frame);
    layout.m_rects.insert(CardPart::content, QRect(contentLeft, pad, contentWidth, height - 2 * pad));
    return std::move(layout);
}

CardLayout CardLayout::build(const WorkItem& task, int width, double zoom, const QFont& baseFont,
                             const Options& options, bool measureOnly) {
    Builder builder(task, width, zoom, baseFont, options, measureOnly);
    builder.placeHeader();
    builder.placeBlockedRow();
    builder.placeProjectRow();
    builder.placeMetadataRow(builder.measureMetadata());
    return builder.finish();
}

const QList<CardLayout::Text>& CardLayout::texts(CardPart part) const {
    static const QList<Text> none;
    auto it = m_texts.constFind(part);
    return it == m_texts.cend() ? none : *it;
}

QList<CardPart> CardLayout::parts() const {
    QList<CardPart> out;
    for (CardPart part : {CardPart::name, CardPart::noteIcon, CardPart::statusIcon, CardPart::blocked, CardPart::project,
                          CardPart::tag, CardPart::recurring, CardPart::dueDate, CardPart::age, CardPart::sourceDot})
        if (m_rects.contains(part))
            out.append(part);
    return out;
}

std::optional<CardPart> CardLayout::partAt(const QPoint& point) const {
    for (auto it = m_rects.cbegin(); it != m_rects.cend(); ++it) {
        if (it.key() == CardPart::frame || it.key() == CardPart::content)
            continue;
        if (it.value().contains(point))
            return it.key();
    }
    if (rect(CardPart::content).contains(point))
        return CardPart::content;
    if (m_frame.contains(point))
        return CardPart::frame;
    return std::nullopt;
}
