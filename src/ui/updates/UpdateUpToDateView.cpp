/*
 * Lays out a checkmark, two texts and OK in one column, and forwards the OK click as
 * dismissRequested. The view does not close its window; that is left to whoever connects to the
 * signal.
 */
#include "ui/updates/UpdateUpToDateView.h"

#include "ui/updates/DialogColumn.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace DialogColumn;

UpdateUpToDateView::UpdateUpToDateView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("updateUpToDateView"));
    QVBoxLayout* column = makeColumn(this, 300);
    QLabel* symbol = makeSymbol(QStringLiteral("checkmark.circle.fill"), symbolGreen(), this);
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    addText(column, this, tr("Brevant is Up to Date!"), StyledLabel::Style::headline, false);
    addText(column, this, tr("You're running the latest version of Brevant."), StyledLabel::Style::subheadline, true);
    m_ok = makeButton(tr("OK"), this);
    // This is a minimum, not a fixed width, so a longer translation can still widen the button.
    m_ok->setMinimumWidth(80);
    column->addWidget(m_ok, 0, Qt::AlignHCenter);
    connect(m_ok, &QPushButton::clicked, this, &UpdateUpToDateView::dismissRequested);
}
