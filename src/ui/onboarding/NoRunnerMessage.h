#pragma once

#include "core/onboarding/OnboardingPermissionHandler.h"

#include <QMessageBox>

// The note shown where the guide would open the script runner's folder but
// no runner is installed: window-modal over `parent`, gone once closed.
namespace NoRunnerMessage {

inline void show(QWidget* parent) {
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("OmniFocus"),
                                OnboardingPermissionHandler::noRunnerMessage(), QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("noRunnerMessage"));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

}  // namespace NoRunnerMessage
