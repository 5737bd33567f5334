#pragma once

// The compiled-in resources (icons, string tables, sounds) live in a static
// library, so the linker would drop them unless something refers to them.
// Every reader of ":/..." calls ensureLoaded() first; it is cheap after the
// first call and safe from any thread.
class PlatformResources {
public:
    static void ensureLoaded();
};
