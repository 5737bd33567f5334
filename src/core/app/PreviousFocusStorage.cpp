/*
 * Holds one shared focus stack and removes every entry with a given view ID, wherever it sits.
 */
#include "core/app/PreviousFocusStorage.h"

PreviousFocusStorage& PreviousFocusStorage::shared() {
    static PreviousFocusStorage storage;
    return storage;
}

void PreviousFocusStorage::removeFocus(const QString& viewID) {
    m_focusStack.removeIf([&](const Entry& e) { return e.viewID == viewID; });
}
