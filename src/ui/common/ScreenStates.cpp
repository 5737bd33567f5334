/*
 * Builds the widgets a screen shows in its different states and switches between them. The
 * constructor lays a scroll area over the screen and prepares the page; the screen then puts its
 * header into the column, makes its state views and hands them to addStates(), which closes the
 * column and puts the page into the scroll area. From then on show() picks the visible view. The
 * static builders need no ScreenStates object: they share centredColumn(), addPart() and
 * endColumn(), which have to be called in that order.
 */
#include "ui/common/ScreenStates.h"

#include "ui/common/AccessibleElement.h"
#include "ui/common/AnalyticsStyle.h"
#include "ui/common/BusySpinner.h"
#include "ui/common/CardFrame.h"
#include "ui/common/PaletteLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using AnalyticsStyle::TextStyle;

// The screen must not have a layout yet, as Qt refuses a second one. The widgets made here belong
// to the screen through their parents, while this object keeps plain pointers to them, so it must
// not be used once the screen is gone.
ScreenStates::ScreenStates(QWidget* screen, const QString& name) : m_screen(screen) {
    auto* outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(screen);
    m_scroll->setObjectName(name + QStringLiteral("ScrollArea"));
    // The page follows the viewport's width. With the horizontal bar off, a part whose minimum
    // width is larger would reach past the edge with no bar to bring it in.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Not a Tab stop of its own, unnamed: the keyboard goes to the page's
    // controls, and the area scrolls to the one that has it.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(m_scroll);

    m_page = new QWidget(m_scroll);
    m_page->setObjectName(name + QStringLiteral("Page"));
    m_page->setBackgroundRole(QPalette::Window);
    m_page->setAutoFillBackground(true);
    m_column = new QVBoxLayout(m_page);
    m_column->setContentsMargins(20, 20, 20, 20);
    m_column->setSpacing(24);
}

// Meant for one call, after the header is in the column: a second would add another stretch, and
// show() would no longer know the views of the first.
void ScreenStates::addStates(const QList<QWidget*>& views) {
    for (QWidget* view : views) {
        view->setParent(m_page);
        // Hidden explicitly, because Qt shows a child that was not when its parent is shown.
        view->hide();
        m_column->addWidget(view);
    }
    m_states = views;
    // Takes the spare height below the current view, so header and view stay at the top of a tall
    // window.
    m_column->addStretch(1);
    m_scroll->setWidget(m_page);
}

// Views are compared by pointer: null, or a widget not given to addStates(), hides them all.
void ScreenStates::show(const QWidget* current) {
    for (QWidget* view : m_states) view->setVisible(view == current);
}

// The timer runs `work` on the screen's thread, so anything slow has to be moved to another thread
// by `work` itself.
void ScreenStates::startWork(std::function<void()> work) { QTimer::singleShot(0, m_screen, std::move(work)); }

QWidget* ScreenStates::header(QWidget* parent, const QString& name, const QString& title, const QString& subtitle) {
    auto* header = new QWidget(parent);
    header->setObjectName(name);
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // A layout of its own keeps the subtitle 8 below the title, while what the screen adds to the
    // outer column stands 16 apart.
    auto* titles = new QVBoxLayout;
    titles->setSpacing(8);
    titles->addWidget(AnalyticsStyle::label(title, TextStyle::largeTitle, header));
    auto* sub = AnalyticsStyle::label(subtitle, TextStyle::subheadline, header, true);
    sub->setWordWrap(true);
    titles->addWidget(sub);
    column->addLayout(titles);
    return header;
}

QWidget* ScreenStates::loadingView(QWidget* parent, const QString& name, const QString& text,
                                   const QString& accessibleName, const QString& accessibleValue) {
    auto* view = new QWidget(parent);
    view->setObjectName(name);
    view->setFixedHeight(200);
    auto* column = centredColumn(view, 16);
    auto* spinner = new BusySpinner(29, view);
    spinner->setAccessibleName(QObject::tr("Loading progress indicator"));
    addPart(column, spinner);
    addPart(column, AnalyticsStyle::label(text, TextStyle::headline, view, true));
    endColumn(column);
    // One element for the screen reader: the spinner and text are read as one.
    AccessibleElement::install(view, QAccessible::StaticText, true);
    view->setAccessibleName(accessibleName);
    AccessibleElement::setValue(view, accessibleValue);
    return view;
}

// The widget is a child of the page but in no layout yet; it gets its place when it is passed to
// addStates().
QWidget* ScreenStates::sections(const QString& name, int gap) const {
    auto* sections = new QWidget(m_page);
    sections->setObjectName(name);
    auto* column = new QVBoxLayout(sections);
    column->setContentsMargins(-CardFrame::shadowRoom, 0, -CardFrame::shadowRoom, 0);
    // Each card carries shadow room on its facing side, so two neighbours already add twice that.
    // Were the room 8, a gap of 24 would leave a spacing of 8. `gap` must not be less than twice
    // the room: Qt takes a negative spacing as a request for the style's default.
    column->setSpacing(gap - CardFrame::shadowRoom * 2);
    return sections;
}

// `makeButton` is called once, after the texts are in place, and must hold a function: calling an
// empty std::function throws.
QWidget* ScreenStates::emptyView(QWidget* parent, const QString& name, const QString& symbol, const QString& title,
                                 const QString& text, const std::function<QPushButton*(QWidget* view)>& makeButton,
                                 bool readableWidth) {
    auto* view = new QWidget(parent);
    view->setObjectName(name);
    view->setFixedHeight(300);
    auto* column = centredColumn(view, 20);
    // Qualified because the parameter `symbol` hides the method of that name.
    addPart(column, ScreenStates::symbol(symbol, 40, view));
    auto* heading = AnalyticsStyle::label(title, TextStyle::title, view);
    heading->setFont(AnalyticsStyle::font(TextStyle::title, view->font(), QFont::DemiBold));
    addPart(column, heading);
    auto* body = AnalyticsStyle::label(text, TextStyle::body, view, true);
    // The margins lie inside the label, so at the 560 limit of addWrappedText() the lines get 560
    // - 40 - 40 = 480.
    body->setContentsMargins(40, 0, 40, 0);
    if (readableWidth) {
        addWrappedText(column, body);
    } else {
        // Has to come before addPart(), which looks at the wrap setting to choose the placing.
        body->setWordWrap(true);
        addPart(column, body);
    }
    addPart(column, makeButton(view));
    endColumn(column);
    return view;
}

QWidget* ScreenStates::statePage(QWidget* parent, const QString& name, int spacing, const QList<QWidget*>& parts) {
    auto* page = new QWidget(parent);
    page->setObjectName(name);
    QVBoxLayout* column = centredColumn(page, spacing);
    for (QWidget* part : parts) addPart(column, part);
    endColumn(column);
    return page;
}

// The stretch added here and the one from endColumn() have the same factor and halve the spare
// height. Without endColumn() the parts would sink to the bottom.
QVBoxLayout* ScreenStates::centredColumn(QWidget* widget, int spacing) {
    auto* column = new QVBoxLayout(widget);
    column->setSpacing(spacing);
    column->addStretch(1);
    return column;
}

void ScreenStates::addPart(QVBoxLayout* column, QWidget* part) {
    // A wrapped text laid out at its own width would keep a single line's
    // width and be cut; over the column's width its lines wrap there.
    if (auto* text = qobject_cast<QLabel*>(part); text && text->wordWrap()) {
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
    } else {
        column->addWidget(part, 0, Qt::AlignHCenter);
    }
}

void ScreenStates::endColumn(QVBoxLayout* column) { column->addStretch(1); }

void ScreenStates::addWrappedText(QVBoxLayout* column, QLabel* text) {
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setMaximumWidth(560);
    text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto* row = new QHBoxLayout;
    // The side stretches have factor 0 and the text 1, so the text grows first and the sides share
    // what its maximum leaves: in a row of 800 the text gets 560 and each side 120, in a row of
    // 400 the text gets it all.
    row->addStretch(0);
    row->addWidget(text, 1);
    row->addStretch(0);
    column->addLayout(row);
}

QLabel* ScreenStates::symbol(const QString& name, int size, QWidget* parent, PaletteLabel::Tone tone) {
    PaletteLabel* label = PaletteLabel::symbol(name, size, parent, std::move(tone));
    label->setFixedSize(size, size);
    return label;
}
