/*
 * Expands the preference table into a list holding each preference's key, stored type and default,
 * in table order, without reading any stored value.
 */
#include "core/services/Preferences.h"

namespace Preferences {
namespace {
template <typename T>
Entry entry(const Preference<T>& preference) {
    return {preference.name(), Preference<T>::type, QVariant::fromValue(preference.defaultValue())};
}
}  // namespace

QList<Entry> all() {
#define BREVANT_PREFERENCE_ENTRY(Type, variable, key, defaultLiteral) entry(variable),
    return {BREVANT_PREFERENCES(BREVANT_PREFERENCE_ENTRY)};
#undef BREVANT_PREFERENCE_ENTRY
}

}  // namespace Preferences
