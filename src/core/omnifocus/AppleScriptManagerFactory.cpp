/*
 * Reads the current environment on each call and returns a reference to one of two shared bridges;
 * the choice is not remembered here.
 */
#include "core/omnifocus/AppleScriptManagerFactory.h"

#include "core/omnifocus/AppleScriptManager.h"
#include "core/omnifocus/MockAppleScriptManagerProxy.h"
#include "core/services/AppConfig.h"

AppleScriptManagerProtocol& AppleScriptManagerFactory::defaultBridge() {
    if (AppConfig::shared().currentEnvironment() == AppEnvironment::testing) return MockAppleScriptManagerProxy::shared();
    return AppleScriptManager::shared();
}
