/*
 * Implements GlobalShortcuts on X11 through keybinder. Each registered shortcut becomes a Binding
 * owned by bindings_, holding its keybinder key string, its lower-case keyval and its handler.
 * keybinder reports presses to on_press with the Binding as user data, and the held flag drops
 * repeated presses. A GDK filter on the root window, added with the first binding and removed with
 * the last, reports releases: it watches KeyRelease events and clears held on each binding whose
 * keyval matches.
 */
#include "os/linux/gtk/keybinder_shortcuts.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <keybinder.h>

#include <algorithm>
#include <map>

namespace os::linux_keybinder {

// Kept behind a unique_ptr, so the address handed to keybinder as user data stays valid when
// bindings_ grows or shrinks.
struct KeybinderShortcuts::Binding {
    Accelerator shortcut;
    std::string keystring;
    // Lowered like the released keysym in release_filter, so the two compare regardless of case.
    guint keyval = 0;  // lower-case
    Handler handler;
    // Set by on_press and cleared by release_filter; while it is set, further presses are ignored.
    bool held = false;
};

namespace {

// Maps a canonical key to a GDK keyval name. Named keys go through the table, and letters are
// lowered ("N" gives "n"). Other single characters take the name GDK gives their code point's
// keyval, and "F" plus digits passes unchanged.
std::optional<std::string> key_name(const std::string& key) {
    static const std::map<std::string, std::string, std::less<>> kNamed = {
        {"Space", "space"},     {"Enter", "Return"},       {"Tab", "Tab"},        {"Escape", "Escape"},
        {"Backspace", "BackSpace"}, {"Delete", "Delete"},  {"Insert", "Insert"},  {"Home", "Home"},
        {"End", "End"},         {"PageUp", "Page_Up"},     {"PageDown", "Page_Down"}, {"Up", "Up"},
        {"Down", "Down"},       {"Left", "Left"},          {"Right", "Right"},    {"Plus", "plus"},
    };
    if (auto found = kNamed.find(key); found != kNamed.end()) return found->second;
    if (key.size() == 1) {
        const char c = key[0];
        if (c >= 'A' && c <= 'Z') return std::string(1, static_cast<char>(c - 'A' + 'a'));
        const guint keyval = gdk_unicode_to_keyval(static_cast<guint32>(static_cast<unsigned char>(c)));
        if (const char* name = gdk_keyval_name(keyval)) return std::string(name);
        return std::nullopt;
    }
    if (key.size() >= 2 && key[0] == 'F' && std::all_of(key.begin() + 1, key.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return key;
    }
    return std::nullopt;
}

// Every binding that is held comes up when its key is released.
GdkFilterReturn release_filter(GdkXEvent* native, GdkEvent*, gpointer data) {
    auto* event = static_cast<XEvent*>(native);
    if (event->type != KeyRelease) return GDK_FILTER_CONTINUE;
    // Level 0 of group 0 is the key's unshifted symbol, so the release of a Shift+letter shortcut
    // still yields the letter registered.
    const KeySym symbol = XkbKeycodeToKeysym(event->xkey.display, static_cast<KeyCode>(event->xkey.keycode), 0, 0);
    const guint released = gdk_keyval_to_lower(static_cast<guint>(symbol));
    // data is bindings_ itself, passed by address, so bindings added after the filter went in are
    // seen too.
    auto* bindings = static_cast<std::vector<std::unique_ptr<KeybinderShortcuts::Binding>>*>(data);
    for (auto& binding : *bindings) {
        if (!binding->held || binding->keyval != released) continue;
        binding->held = false;
        // Every held binding on that key is released, so shortcuts sharing a key with different
        // modifiers each get their release.
        binding->handler(binding->shortcut, ShortcutState::Released);
    }
    return GDK_FILTER_CONTINUE;
}

// The system repeats a press while the keys are held; only the first counts.
void on_press(const char*, void* data) {
    auto* binding = static_cast<KeybinderShortcuts::Binding*>(data);
    if (binding->held) return;
    binding->held = true;
    binding->handler(binding->shortcut, ShortcutState::Pressed);
}

bool x11_display() {
    GdkDisplay* display = gdk_display_get_default();
    return display && GDK_IS_X11_DISPLAY(display);
}

}  // namespace

// Modifiers are written in a fixed order, Ctrl, Shift, Alt, Super: Control+Shift with "Space"
// gives "<Ctrl><Shift>space".
std::optional<std::string> keybinder_keystring(const Accelerator& shortcut) {
    auto key = key_name(shortcut.key);
    if (!key) return std::nullopt;
    std::string text;
    if (shortcut.modifiers & kControl) text += "<Ctrl>";
    if (shortcut.modifiers & kShift) text += "<Shift>";
    if (shortcut.modifiers & kAlt) text += "<Alt>";
    if (shortcut.modifiers & kSuper) text += "<Super>";
    return text + *key;
}

KeybinderShortcuts::KeybinderShortcuts() = default;

// The filter exists only while bindings exist, so with none there is nothing to undo.
KeybinderShortcuts::~KeybinderShortcuts() {
    if (bindings_.empty()) return;
    for (const auto& binding : bindings_) keybinder_unbind(binding->keystring.c_str(), on_press);
    if (GdkWindow* root = gdk_get_default_root_window()) gdk_window_remove_filter(root, release_filter, &bindings_);
}

support::Result<void> KeybinderShortcuts::register_shortcut(const Accelerator& shortcut, Handler handler) {
    // A shortcut already registered only gets its handler replaced, without a new grab.
    auto same = std::find_if(bindings_.begin(), bindings_.end(), [&](const auto& b) { return b->shortcut == shortcut; });
    if (same != bindings_.end()) {
        (*same)->handler = std::move(handler);
        return {};
    }
    auto keystring = keybinder_keystring(shortcut);
    if (!keystring) return support::fail("the key \"" + shortcut.key + "\" has no name on this system");
    if (!x11_display()) return support::fail("system-wide shortcuts need an X11 display");
    // keybinder_init runs once per process, on the first registration that reaches this point.
    static const bool initialised = [] {
        keybinder_init();
        return true;
    }();
    (void)initialised;

    auto binding = std::make_unique<Binding>();
    binding->shortcut = shortcut;
    binding->keystring = *keystring;
    guint keyval = 0;
    GdkModifierType modifiers{};
    // The keyval is parsed back from the same key string keybinder grabs, so the release
    // comparison uses the grabbed key.
    gtk_accelerator_parse(binding->keystring.c_str(), &keyval, &modifiers);
    binding->keyval = gdk_keyval_to_lower(keyval);
    binding->handler = std::move(handler);
    // On failure the unique_ptr frees the binding and nothing has been added.
    if (!keybinder_bind_full(binding->keystring.c_str(), on_press, binding.get(), nullptr)) {
        return support::fail(*keystring + " is taken by another program or cannot be grabbed");
    }
    // The filter goes in only with the first binding, which matches the empty checks in
    // unregister_shortcut and the destructor.
    if (bindings_.empty()) gdk_window_add_filter(gdk_get_default_root_window(), release_filter, &bindings_);
    bindings_.push_back(std::move(binding));
    return {};
}

support::Result<void> KeybinderShortcuts::unregister_shortcut(const Accelerator& shortcut) {
    auto found = std::find_if(bindings_.begin(), bindings_.end(), [&](const auto& b) { return b->shortcut == shortcut; });
    if (found == bindings_.end()) return support::fail("the shortcut is not registered");
    keybinder_unbind((*found)->keystring.c_str(), on_press);
    bindings_.erase(found);
    // The filter goes with the last binding.
    if (bindings_.empty()) gdk_window_remove_filter(gdk_get_default_root_window(), release_filter, &bindings_);
    return {};
}

bool KeybinderShortcuts::is_registered(const Accelerator& shortcut) const {
    // Compares the whole Accelerator, modifiers and key alike.
    return std::any_of(bindings_.begin(), bindings_.end(), [&](const auto& b) { return b->shortcut == shortcut; });
}

}  // namespace os::linux_keybinder
