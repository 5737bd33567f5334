#pragma once

class AppleScriptManagerProtocol;

// Chooses the script bridge of the OmniFocus source: the test double in the
// testing environment, the real runner otherwise.
class AppleScriptManagerFactory {
public:
    AppleScriptManagerFactory() = delete;
    static AppleScriptManagerProtocol& defaultBridge();
};
