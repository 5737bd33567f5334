#pragma once

#include "core/services/LogManager.h"
#include "support/MessageCapture.h"

// A message capture that also lets debug lines through the app's log while
// alive, restoring the level it found afterwards.
class DebugMessageCapture : public MessageCapture {
public:
    DebugMessageCapture() : m_previousLevel(LogManager::shared().minimumLogLevel()) {
        LogManager::shared().setMinimumLogLevel(LogLevel::debug);
    }
    ~DebugMessageCapture() { LogManager::shared().setMinimumLogLevel(m_previousLevel); }
    DebugMessageCapture(const DebugMessageCapture&) = delete;
    DebugMessageCapture& operator=(const DebugMessageCapture&) = delete;

private:
    LogLevel m_previousLevel;
};
