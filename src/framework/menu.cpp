#include "framework/menu.hpp"

namespace framework {

// Maps each predefined kind to the snake_case name the backend receives as MenuElement::name.
std::string_view predefined_name(PredefinedKind kind) {
    switch (kind) {
        case PredefinedKind::About: return "about";
        case PredefinedKind::Services: return "services";
        case PredefinedKind::Hide: return "hide";
        case PredefinedKind::HideOthers: return "hide_others";
        case PredefinedKind::ShowAll: return "show_all";
        case PredefinedKind::Quit: return "quit";
        case PredefinedKind::CloseWindow: return "close_window";
        case PredefinedKind::Undo: return "undo";
        case PredefinedKind::Redo: return "redo";
        case PredefinedKind::Cut: return "cut";
        case PredefinedKind::Copy: return "copy";
        case PredefinedKind::Paste: return "paste";
        case PredefinedKind::SelectAll: return "select_all";
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return "unknown";
}

}  // namespace framework
