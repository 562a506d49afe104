/*
 * Builds the tray menu in a fixed order: three action items, a "Recent meetings" submenu, a
 * separator, then Settings and Quit. Items are made one at a time through the framework's menu
 * factory and collected by EntryList, and the first item that fails ends the build with that
 * error. The recent meetings are copied out of the shared list before the submenu is made. Each
 * meeting becomes an item whose id is the recent prefix plus the meeting id, with its title cut to
 * a byte budget as the label.
 */
#include "tray/tray_menu.hpp"

#include <utility>
#include <vector>

#include "framework/menu_factory.hpp"

namespace kestrelvane::tray {

namespace {

constexpr std::string_view kRecentTitle = "Recent meetings";
constexpr std::string_view kNoRecentLabel = "No recent meetings";
constexpr std::string_view kEllipsis = "\u2026";

// True for UTF-8 bytes of the form 10xxxxxx, which continue a multi-byte character and never start
// one.
bool is_continuation_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Entries made one at a time; an item that cannot be made is the caller's error.
class EntryList {
public:
    // Holds the factory by reference, so the factory must outlive the list.
    explicit EntryList(const framework::MenuFactory& factory) : factory_(factory) {}

    support::Result<void> item(std::string_view id, std::string label, bool enabled = true) {
        auto made = factory_.item(std::string(id), std::move(label), enabled);
        if (!made) return std::unexpected(made.error());
        entries_.push_back(framework::MenuEntry{std::move(*made)});
        return {};
    }

    void add(framework::MenuEntry entry) { entries_.push_back(std::move(entry)); }
    // Callable only on an rvalue, which marks the list as spent once its entries are moved out.
    std::vector<framework::MenuEntry> take() && { return std::move(entries_); }

private:
    const framework::MenuFactory& factory_;
    std::vector<framework::MenuEntry> entries_;
};

support::Result<framework::Submenu> recent_submenu(const framework::MenuFactory& factory,
                                                   const std::vector<shell::native::RecentMeeting>& meetings) {
    auto submenu = factory.submenu(std::string(kRecentTitle));
    if (!submenu) return std::unexpected(submenu.error());
    EntryList items(factory);
    // An empty list still gets one disabled placeholder item, so the submenu never opens empty.
    if (meetings.empty()) {
        if (auto made = items.item(TRAY_RECENT_EMPTY, std::string(kNoRecentLabel), false); !made) {
            return std::unexpected(made.error());
        }
    }
    for (const auto& meeting : meetings) {
        // For meeting id "m7" the item id is "tray_recent::m7", which the menu handler maps back
        // through meeting_id_of.
        std::string id = std::string(TRAY_RECENT_PREFIX) + meeting.id;
        if (auto made = items.item(id, recent_meeting_label(meeting.title)); !made) return std::unexpected(made.error());
    }
    return factory.finish(std::move(*submenu), std::move(items).take());
}

}  // namespace

std::string recent_meeting_label(std::string_view title) {
    // A title of exactly 40 bytes is kept whole.
    if (title.size() <= RECENT_TITLE_MAX_BYTES) return std::string(title);
    // Starting at byte 39, the cut moves back over continuation bytes to the first byte of a
    // character, which is then excluded. For example, if bytes 38–40 form one three-byte
    // character, cut stops at 38 and 38 bytes are kept; if byte 39 is ASCII, 39 bytes are kept.
    std::size_t cut = RECENT_TITLE_MAX_BYTES - 1;
    while (cut > 0 && is_continuation_byte(title[cut])) --cut;
    return std::string(title.substr(0, cut)) + std::string(kEllipsis);
}

support::Result<framework::Menu> build_tray_menu(const framework::AppHandle& app) {
    return build_tray_menu_from(app, shell::native::recent_meetings());
}

support::Result<framework::Menu> build_tray_menu_from(const framework::AppHandle& app,
                                                      shell::native::RecentMeetingsList& meetings) {
    // One factory serves every EntryList and the submenu, so it lives for the whole build.
    const framework::MenuFactory factory(app);
    EntryList top(factory);
    if (auto made = top.item(TRAY_SHOW_HIDE, "Show / Hide capture panel"); !made) return std::unexpected(made.error());
    if (auto made = top.item(TRAY_START_CAPTURE, "Start capture"); !made) return std::unexpected(made.error());
    if (auto made = top.item(TRAY_VOICE_NOTE, "Voice note"); !made) return std::unexpected(made.error());

    // The lock is held for the copy only.
    const auto copied = shell::native::read_recent_meetings(meetings);
    auto recent = recent_submenu(factory, copied);
    if (!recent) return std::unexpected(recent.error());

    // Settings, Quit and the separator are all made before anything is appended to top, so a
    // failure in any of them returns before the menu is assembled.
    EntryList bottom(factory);
    if (auto made = bottom.item(TRAY_SETTINGS, "Settings\u2026"); !made) return std::unexpected(made.error());
    if (auto made = bottom.item(TRAY_QUIT, "Quit"); !made) return std::unexpected(made.error());
    auto separator = factory.separator();
    if (!separator) return std::unexpected(separator.error());

    // The final order is the three action items already in top, then the submenu, the separator,
    // Settings and Quit.
    top.add(framework::MenuEntry{std::move(*recent)});
    top.add(framework::MenuEntry{*separator});
    for (auto& entry : std::move(bottom).take()) top.add(std::move(entry));
    return factory.menu(std::move(top).take());
}

}  // namespace kestrelvane::tray
