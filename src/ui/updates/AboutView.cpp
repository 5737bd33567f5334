/*
 * Builds a fixed-size page from top to bottom in one constructor and then leaves it alone. The
 * outer column centres its content between two stretches and holds a nested column for the text,
 * the link row and the feature rows. Version text comes from the bundle passed in, feature rows
 * from a static table, and the link's signal leads to the function that opens the web site.
 */
#include "ui/updates/AboutView.h"

#include "core/app/AppLinks.h"
#include "platform/Workspace.h"
#include "ui/updates/AboutLink.h"
#include "ui/updates/AboutLogo.h"
#include "ui/updates/Divider.h"
#include "ui/updates/FeatureRow.h"
#include "ui/updates/GradientTitle.h"
#include "ui/updates/StyledLabel.h"
#include "ui/updates/WebAddress.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
constexpr int defaultPadding = 16;

// The inset is made with margins on a holder widget, because the line would otherwise span the
// full width of the column. The parent owns the holder, and the holder owns the line.
QWidget* divider(int inset, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(inset, 0, inset, 0);
    row->addWidget(new Divider(holder));
    return holder;
}
}  // namespace

// Delegates to the other constructor, which takes the bundle as an argument and so can show the
// version of a different one.
AboutView::AboutView(QWidget* parent) : AboutView(Bundle::main(), parent) {}

AboutView::AboutView(const Bundle& bundle, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("aboutView"));
    setFixedSize(viewWidth, viewHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(defaultPadding, defaultPadding, defaultPadding, defaultPadding);
    column->setSpacing(20);
    // Pairs with the stretch at the end: both have factor 1, so spare height is split evenly above
    // and below the content.
    column->addStretch(1);

    // 1. The logo; its widget holds the 20 points of extra room above it.
    m_logo = new AboutLogo(this);
    column->addWidget(m_logo, 0, Qt::AlignHCenter);

    // 2.-3. The title and the version line (2 points of extra room above it).
    m_title = new GradientTitle(tr("Brevant"), this);
    column->addWidget(m_title);
    m_version = new StyledLabel(versionLine(bundle), StyledLabel::Style::caption, true, this);
    m_version->setAlignment(Qt::AlignHCenter);
    m_version->setContentsMargins(0, 2, 0, 0);
    // Lets the user select the version with the mouse, for instance to copy it.
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_version);

    // 4. A divider inset by 32 points on both sides.
    column->addWidget(divider(32, this));

    // 5. The leading-aligned column.
    auto* details = new QVBoxLayout;
    details->setSpacing(10);
    // Added to the outer column while still empty; this gives the layout its owner and fixes its
    // place below the divider, and the items added later appear there.
    column->addLayout(details);

    auto* tagline = new StyledLabel(tr("Visualize your task management workflow"), StyledLabel::Style::headline,
                                    false, this);
    tagline->setAlignment(Qt::AlignHCenter);
    details->addWidget(tagline);

    auto* intro = new QHBoxLayout;
    intro->setContentsMargins(defaultPadding, 0, defaultPadding, 8);
    intro->setSpacing(6);
    m_intro = new StyledLabel(tr("See and manage your tasks like never before..."), StyledLabel::Style::body, false,
                              this);
    m_intro->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    // Created before the width calculation below, which needs its size hint.
    m_link = new AboutLink(tr("Find out more"), this);
    m_link->setAccessibleDescription(tr("Opens the Brevant website"));
    connect(m_link, &AboutLink::activated, this, &AboutView::openWebsite);
    // The introduction keeps to one line when it fits beside the link.
    const int room = viewWidth - 4 * defaultPadding - intro->spacing() - m_link->sizeHint().width();
    // The minimum is the text's width plus 2 spare, but no more than the room left, so a long
    // translation cannot push the link out of the row.
    m_intro->setMinimumWidth(qMin(room, m_intro->fontMetrics().horizontalAdvance(m_intro->text()) + 2));
    intro->addWidget(m_intro);
    intro->addWidget(m_link, 0, Qt::AlignVCenter);
    // Takes up the remaining width, keeping the link next to the text instead of at the far edge.
    intro->addStretch(1);
    details->addLayout(intro);

    auto* featureList = new QVBoxLayout;
    featureList->setContentsMargins(0, 8, 0, 8);
    featureList->setSpacing(12);
    for (const Feature& feature : features()) {
        // The table holds untranslated text, and tr() looks it up here, so a translator has to be
        // installed before the view is built.
        auto* row = new FeatureRow(QString::fromLatin1(feature.icon), tr(feature.text), this);
        featureList->addWidget(row);
        // Recorded in table order, so featureRows() has the same indexes as features().
        m_features.append(row);
    }
    details->addLayout(featureList);

    details->addWidget(divider(defaultPadding, this));

    auto* trademark = new StyledLabel(tr("OmniFocus\u00AE is a registered trademark of the Omni Group. Brevant is not "
                                         "affiliated with, endorsed by, or sponsored by the Omni Group."),
                                      StyledLabel::Style::caption2, true, this);
    trademark->setAlignment(Qt::AlignHCenter);
    trademark->setContentsMargins(defaultPadding, 0, defaultPadding, 0);
    details->addWidget(trademark);

    column->addStretch(1);
}

// Both numbers are joined first and go in as one argument, so a translation places a single %1;
// the "(build ...)" part is not translated.
QString AboutView::versionLine(const Bundle& bundle) {
    const QString composed = bundle.releaseVersionNumber() + QStringLiteral(" (build ") +
                             bundle.buildVersionNumber() + QStringLiteral(")");
    return tr("Version %1").arg(composed);
}

// Built on the first call and shared afterwards. QT_TR_NOOP only marks the strings for extraction
// and leaves them as they are.
const QList<AboutView::Feature>& AboutView::features() {
    static const QList<Feature> list = {
        {"rectangle.and.text.magnifyingglass", QT_TR_NOOP("See your tasks in a whole new light")},
        {"cursorarrow.and.square.on.square.dashed", QT_TR_NOOP("Drag-and-drop task management")},
        {"exclamationmark.triangle.fill", QT_TR_NOOP("WIP limits and visual indicators")},
        {"arrow.left.and.right.square", QT_TR_NOOP("Seamless OmniFocus integration")},
    };
    return list;
}

void AboutView::openWebsite() {
    const QUrl url = AppLinks::aboutURL();
    // An address that fails the check is dropped without a message.
    if (isWebAddress(url)) Workspace::shared().openUrl(url);
}
