/*
 * Builds the contents of the three update dialogs from a small set of local helpers for the
 * column, symbols, texts and buttons. Each constructor fixes its width through makeColumn(), fills
 * the column from top to bottom and forwards button clicks as signals. No view closes anything or
 * touches the check itself; the owner connects to the signals and does that. Only the
 * update-available view reacts to palette changes, to refill its accent-coloured button.
 */
#include "ui/updates/UpdateDialogViews.h"

#include "platform/IconMap.h"
#include "platform/PlatformResources.h"
#include "ui/updates/StyledLabel.h"
#include "ui/updates/WebAddress.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace {

constexpr int padding = 30;
constexpr int spacing = 12;

// Colours of the two symbols; dark enough on a light window, bright enough on a dark one.
const QColor symbolGreen(0x34, 0xA8, 0x53);
const QColor symbolBlue(0x1E, 0x7C, 0xF2);

// The fixed width has to be in place before the dialog window measures the view, because the
// height of the wrapped texts depends on it. The padding lies inside: a width of 300 leaves 300 -
// 2 * 30 = 240 for the texts, 350 leaves 290.
QVBoxLayout* makeColumn(QWidget* view, int width) {
    view->setFixedWidth(width);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(spacing);
    return column;
}

QLabel* makeSymbol(const QString& name, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(parent);
    // The colour is drawn into the pixmap, so a symbol keeps it through later palette changes.
    label->setPixmap(IconMap::shared().pixmap(name, QSize(48, 48), color, parent->devicePixelRatioF()));
    label->setFixedSize(48, 48);
    return label;
}

QLabel* makeAppIcon(QWidget* parent) {
    // The renderer below reads the icon from a resource path, so the resources have to be loaded
    // first.
    PlatformResources::ensureLoaded();
    const qreal ratio = parent->devicePixelRatioF();
    // At a ratio of 2 this is 128 × 128 real pixels. Setting the ratio on the pixmap lets the
    // painter go on working in 64 × 64 logical units.
    QPixmap pixmap(QSize(64, 64) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap starts with undefined content, which would show through around the icon.
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/icons/brevant.svg"));
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(0, 0, 64, 64));
    // Painting has to end before the label takes the pixmap.
    painter.end();
    auto* label = new QLabel(parent);
    label->setPixmap(pixmap);
    label->setFixedSize(64, 64);
    return label;
}

StyledLabel* addText(QVBoxLayout* column, QWidget* parent, const QString& text, StyledLabel::Style style,
                     bool secondary) {
    auto* label = new StyledLabel(text, style, secondary, parent);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // No layout alignment here: the label then gets the full column width to wrap in, and the
    // label's own alignment centres the text.
    column->addWidget(label);
    return label;
}

QPushButton* makeButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    // Return goes to the window's default button, whichever button has focus.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

UpdateProgressView::UpdateProgressView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("updateProgressView"));
    QVBoxLayout* column = makeColumn(this, 300);
    column->addWidget(makeAppIcon(this), 0, Qt::AlignHCenter);
    addText(column, this, tr("Checking for Updates..."), StyledLabel::Style::headline, false);
    addText(column, this, tr("Brevant is checking for new versions"), StyledLabel::Style::subheadline, true);

    auto* busy = new QProgressBar(this);
    // Equal limits of 0 make the bar a busy indicator, as the length of a check is not known.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setAccessibleName(tr("Checking for Updates..."));
    // The width becomes 112. A height hint of 20 gives 14, while a hint of 8 would give 6 and
    // anything smaller is held at 6.
    busy->setFixedSize(qRound(160 * 0.7), qMax(6, qRound(busy->sizeHint().height() * 0.7)));
    column->addWidget(busy, 0, Qt::AlignHCenter);

    m_cancel = makeButton(tr("Cancel"), this);
    column->addWidget(m_cancel, 0, Qt::AlignHCenter);
    // The click only asks: UpdateDialogs cancels the check and closes the window in reply.
    connect(m_cancel, &QPushButton::clicked, this, &UpdateProgressView::cancelRequested);
}

UpdateUpToDateView::UpdateUpToDateView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("updateUpToDateView"));
    QVBoxLayout* column = makeColumn(this, 300);
    QLabel* symbol = makeSymbol(QStringLiteral("checkmark.circle.fill"), symbolGreen, this);
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    addText(column, this, tr("Brevant is Up to Date!"), StyledLabel::Style::headline, false);
    addText(column, this, tr("You're running the latest version of Brevant."), StyledLabel::Style::subheadline, true);
    m_ok = makeButton(tr("OK"), this);
    // Keeps the button from shrinking to its very short caption.
    m_ok->setMinimumWidth(80);
    column->addWidget(m_ok, 0, Qt::AlignHCenter);
    connect(m_ok, &QPushButton::clicked, this, &UpdateUpToDateView::dismissRequested);
}

QString UpdateAvailableView::versionText(const SemVerVersion& version) {
    // Adds the build number to the version string, so two builds of the same version can be told
    // apart.
    return version.versionString() + QStringLiteral(" (build ") + QString::number(version.build()) +
           QStringLiteral(")");
}

UpdateAvailableView::UpdateAvailableView(const SemVerVersion& currentVersion, const SemVerVersion& latestVersion,
                                         const std::optional<QUrl>& notesUrl, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("updateAvailableView"));
    QVBoxLayout* column = makeColumn(this, 350);
    column->addWidget(makeSymbol(QStringLiteral("arrow.down.circle.fill"), symbolBlue, this), 0, Qt::AlignHCenter);
    addText(column, this, tr("Update Available"), StyledLabel::Style::headline, false);

    // The three lines sit 4 apart in a layout of their own, against the 12 between the column's
    // items.
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    column->addLayout(texts);
    // Captures by reference, which holds because the lambda is used only inside this constructor.
    const auto addLine = [&](const QString& text, StyledLabel::Style style, bool secondary) {
        auto* label = new StyledLabel(text, style, secondary, this);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        texts->addWidget(label);
    };
    addLine(tr("Brevant ") + versionText(latestVersion) + tr(" is now available."), StyledLabel::Style::subheadline,
            false);
    addLine(tr("You are currently running ") + versionText(currentVersion), StyledLabel::Style::caption, true);
    addLine(tr("You can download the new version from the Brevant website."), StyledLabel::Style::subheadline, false);

    // A missing or non-web address leaves m_notes null and the column without the button.
    if (notesUrl && isWebAddress(*notesUrl)) {
        m_notes = makeButton(tr("View Release Notes"), this);
        // Scaled from the button's own font, so it keeps the desktop's family and relative size.
        m_notes->setFont(StyledLabel::font(StyledLabel::Style::caption, m_notes->font()));
        m_notes->setAccessibleDescription(notesUrl->toString());
        column->addWidget(m_notes, 0, Qt::AlignHCenter);
        connect(m_notes, &QPushButton::clicked, this, &UpdateAvailableView::viewReleaseNotesRequested);
    }

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    // This stretch and the one at the end share the spare width equally, which centres the pair of
    // buttons.
    row->addStretch();
    m_notNow = makeButton(tr("Not Now"), this);
    m_openWebsite = makeButton(tr("Open Website"), this);
    // Writes to m_openWebsite, so it cannot move above the line that creates it.
    applyProminentStyle();
    row->addWidget(m_notNow);
    row->addWidget(m_openWebsite);
    row->addStretch();
    column->addSpacing(4);
    column->addLayout(row);
    connect(m_notNow, &QPushButton::clicked, this, &UpdateAvailableView::dismissRequested);
    connect(m_openWebsite, &QPushButton::clicked, this, &UpdateAvailableView::openWebsiteRequested);
}

void UpdateAvailableView::applyProminentStyle() {
    // The prominent style: filled with the accent colour of the current palette.
    QPalette prominent = palette();
    // Starts from the view's palette, not the button's, so each call picks up the current accent
    // colour.
    prominent.setColor(QPalette::Button, prominent.color(QPalette::Highlight));
    prominent.setColor(QPalette::ButtonText, prominent.color(QPalette::HighlightedText));
    m_openWebsite->setPalette(prominent);
}

void UpdateAvailableView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The button's explicit colours do not follow a theme change by themselves. The pointer is
    // null until the constructor has made the button.
    if (event->type() == QEvent::PaletteChange && m_openWebsite) applyProminentStyle();
}
