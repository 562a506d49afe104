#pragma once

// The quick-ask shortcut Ctrl+Shift+Space and the new-chat action it shares
// with the window menu's `new_ask`.

#include <string>
#include <string_view>

#include "framework/app_handle.hpp"
#include "os/accelerator.hpp"
#include "os/global_shortcut.hpp"
#include "support/random.hpp"

namespace kestrelvane::shell::native {

inline constexpr std::string_view QUICK_ASK_SHORTCUT = "Ctrl+Shift+Space";
inline constexpr std::string_view NEW_CHAT_PATH = "/chat?cid=";
inline constexpr std::string_view NATIVE_LOG_TARGET = "kestrelvane_desktop_lib::shell::native";

// Registers the shortcut with the global-shortcut plug-in; a failure is
// logged at Warn and nothing else happens. Event-loop thread, once.
void register_quick_ask_hotkey(const framework::AppHandle& app);

// The shortcut's handler: a press opens a new chat, a release nothing.
void on_quick_ask(const framework::AppHandle& app, const os::Accelerator& shortcut, os::ShortcutState state);

// Opens "/chat?cid=" and a fresh identifier in `main`.
void open_new_chat(const framework::AppHandle& app);
// The same with the identifier drawn from `random`; stops the process when
// it fails.
void open_new_chat(const framework::AppHandle& app, support::RandomSource& random);

// A version-4 UUID from the system's generator; stops the process with
// "system randomness is available" when the generator fails.
std::string random_uuid_v4();
std::string random_uuid_v4(support::RandomSource& random);

}  // namespace kestrelvane::shell::native
