#pragma once

#include <QString>

class QWidget;

namespace onboarding {
// A top-aligned row: a symbol in the accent colour in a 30 px frame, then a
// title over a secondary description. `clickable` rows are drawn as cards by
// their owner.
QWidget* featureRow(const QString& symbol, const QString& title, const QString& description, QWidget* parent);
}  // namespace onboarding
