/*
 * Builds a centred column with icon, texts, busy bar and Cancel, and turns a click on Cancel into
 * cancelRequested. The view stops and closes nothing itself; that is left to whoever connects to
 * the signal.
 */
#include "ui/updates/UpdateProgressView.h"

#include "ui/updates/DialogColumn.h"

#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace DialogColumn;

UpdateProgressView::UpdateProgressView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("updateProgressView"));
    QVBoxLayout* column = makeColumn(this, 300);
    column->addWidget(makeAppIcon(this), 0, Qt::AlignHCenter);
    addText(column, this, tr("Checking for Updates..."), StyledLabel::Style::headline, false);
    addText(column, this, tr("Brevant is checking for new versions"), StyledLabel::Style::subheadline, true);

    auto* busy = new QProgressBar(this);
    // An equal minimum and maximum put QProgressBar into its busy mode, which shows activity
    // without a percentage.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setAccessibleName(tr("Checking for Updates..."));
    // The width comes to 112 (160 × 0.7); the height is 70% of the style's hint, but at least 6.
    busy->setFixedSize(qRound(160 * 0.7), qMax(6, qRound(busy->sizeHint().height() * 0.7)));
    column->addWidget(busy, 0, Qt::AlignHCenter);

    m_cancel = makeButton(tr("Cancel"), this);
    column->addWidget(m_cancel, 0, Qt::AlignHCenter);
    connect(m_cancel, &QPushButton::clicked, this, &UpdateProgressView::cancelRequested);
}
