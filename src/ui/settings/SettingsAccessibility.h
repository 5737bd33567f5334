#pragma once

// The accessible interfaces of the settings widgets: toggle cards report
// "Enabled"/"Disabled" as their value, press-action buttons run their
// follow-up.
namespace SettingsAccessibility {
void install();
}
