/*
 * Composes the symbol, title and wrapped description of one feature from the shared onboarding
 * style helpers, as a passive row with no click handling of its own.
 */
#include "ui/onboarding/FeatureRows.h"

#include "ui/onboarding/OnboardingStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace onboarding {
QWidget* featureRow(const QString& symbol, const QString& title, const QString& description, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // Top alignment keeps the symbol beside the title when a long description wraps and makes the
    // row taller.
    layout->addWidget(symbolLabel(symbol, accent(row->palette()), 20, 30, row), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    QLabel* titleLabel = textLabel(title, TextStyle::headline, row);
    QLabel* descriptionLabel = textLabel(description, TextStyle::subheadline, row, true);
    texts->addWidget(titleLabel);
    texts->addWidget(descriptionLabel);
    layout->addLayout(texts, 1);
    row->setAccessibleName(title);
    row->setAccessibleDescription(description);
    return row;
}
}  // namespace onboarding
