/*
 * Builds the content of the dialog that offers a new version, from the symbol at the top to the
 * two buttons at the bottom. Clicks leave the view only as signals, so its owner decides what to
 * open and when to close. The accent-filled button carries a palette of its own, which has to be
 * rebuilt whenever the view's palette changes.
 */
#include "ui/updates/UpdateAvailableView.h"

#include "ui/updates/DialogColumn.h"
#include "ui/updates/WebAddress.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using namespace DialogColumn;

QString UpdateAvailableView::versionText(const SemVerVersion& version) {
    // The dialog window's accessible description uses this too, so a version reads the same there
    // as in the texts.
    return version.versionString() + QStringLiteral(" (build ") + QString::number(version.build()) +
           QStringLiteral(")");
}

UpdateAvailableView::UpdateAvailableView(const SemVerVersion& currentVersion, const SemVerVersion& latestVersion,
                                         const std::optional<QUrl>& notesUrl, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("updateAvailableView"));
    QVBoxLayout* column = makeColumn(this, 350);
    column->addWidget(makeSymbol(QStringLiteral("arrow.down.circle.fill"), symbolBlue(), this), 0, Qt::AlignHCenter);
    addText(column, this, tr("Update Available"), StyledLabel::Style::headline, false);

    // A nested layout holds the three lines closer together than the column's other items.
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    column->addLayout(texts);
    // Stands in for addText(), which would put the label straight into the column.
    const auto addLine = [&](const QString& text, StyledLabel::Style style, bool secondary) {
        auto* label = new StyledLabel(text, style, secondary, this);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        texts->addWidget(label);
    };
    addLine(tr("Brevant ") + versionText(latestVersion) + tr(" is now available."), StyledLabel::Style::subheadline,
            false);
    addLine(tr("You are currently running ") + versionText(currentVersion), StyledLabel::Style::caption, true);
    addLine(tr("You can download the new version from the Brevant website."), StyledLabel::Style::subheadline, false);

    // Without a web address no button is made and m_notes stays null, so users of
    // releaseNotesButton() must check it.
    if (notesUrl && isWebAddress(*notesUrl)) {
        m_notes = makeButton(tr("View Release Notes"), this);
        m_notes->setFont(StyledLabel::font(StyledLabel::Style::caption, m_notes->font()));
        // The caption does not say where the button leads; the description gives the address to
        // screen readers.
        m_notes->setAccessibleDescription(notesUrl->toString());
        column->addWidget(m_notes, 0, Qt::AlignHCenter);
        connect(m_notes, &QPushButton::clicked, this, &UpdateAvailableView::viewReleaseNotesRequested);
    }

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch();
    m_notNow = makeButton(tr("Not Now"), this);
    m_openWebsite = makeButton(tr("Open Website"), this);
    // Must follow the creation of m_openWebsite, whose palette it sets.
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
    prominent.setColor(QPalette::Button, prominent.color(QPalette::Highlight));
    prominent.setColor(QPalette::ButtonText, prominent.color(QPalette::HighlightedText));
    // Colours set explicitly on the button no longer follow the view's, which is why changeEvent()
    // repeats this call. Only the button's palette changes here, so the view gets no new
    // PaletteChange.
    m_openWebsite->setPalette(prominent);
}

void UpdateAvailableView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The null check covers a palette change that comes before the button exists.
    if (event->type() == QEvent::PaletteChange && m_openWebsite) applyProminentStyle();
}
