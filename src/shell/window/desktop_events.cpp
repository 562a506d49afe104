/*
 * Delivers named events to the page in `main` by evaluating a script that dispatches a DOM
 * CustomEvent. Every public route runs its window work on the event loop, and posts that work when
 * it is called from another thread. Texts and object keys in the payload are repaired to valid
 * UTF-8 before the event is written. Framework events become desktop events by parsing their
 * payload text as JSON.
 */
#include "shell/window/desktop_events.hpp"

#include <utility>

#include "shell/window/labels.hpp"
#include "support/json_read.hpp"
#include "support/json_write.hpp"
#include "support/utf8.hpp"

namespace kestrelvane::shell::window {

namespace {

// Window operations run on the event loop; from elsewhere the work is posted.
void on_loop(const framework::AppHandle& app, std::function<void()> work) {
    // The result of `post` is discarded, so work that cannot be posted is dropped without a trace.
    if (app.on_loop_thread()) {
        work();
    } else {
        (void)app.post(std::move(work));
    }
}

void eval_now(const framework::AppHandle& app, const std::string& script) {
    if (auto main = app.window(MAIN_WINDOW)) (void)main->eval(script);
}

// Each bad UTF-8 sequence replaced by U+FFFD.
std::string repaired(std::string_view text) {
    std::string out;
    support::append_utf8_replacing_invalid(out, text);
    return out;
}

// Every text of `value`, object keys included, as valid UTF-8.
support::Json with_repaired_texts(const support::Json& value) {
    if (value.is_string()) return repaired(value.get_ref<const std::string&>());
    if (value.is_array()) {
        support::Json out = support::Json::array();
        for (const auto& element : value) out.push_back(with_repaired_texts(element));
        return out;
    }
    if (value.is_object()) {
        support::Json out = support::Json::object();
        // Two keys that differ only in their bad bytes can repair to the same text; the later
        // assignment overwrites the earlier member.
        for (const auto& [key, member] : value.items()) out[repaired(key)] = with_repaired_texts(member);
        return out;
    }
    // Numbers, booleans and null pass through unchanged.
    return value;
}

std::string dispatch_script(const std::string& detail) {
    return "window.dispatchEvent(new CustomEvent('kv-desktop', { detail: " + detail + " }));";
}

}  // namespace

std::string desktop_event_script(std::string_view name, const support::Json& payload) {
    support::Json event = support::Json::object();
    event["name"] = repaired(name);
    event["payload"] = with_repaired_texts(payload);
    // When the event has no JSON text, it is written again with a null payload. The second write's
    // `value()` is taken without a check.
    if (auto text = support::write_json(event)) return dispatch_script(*text);
    event["payload"] = nullptr;
    return dispatch_script(support::write_json(event).value());
}

void emit_desktop_event(const framework::AppHandle& app, std::string_view name, support::Json payload) {
    // The name is copied into a `std::string` because the work may run after the caller's view has
    // gone.
    on_loop(app, [app, name = std::string(name), payload = std::move(payload)] {
        // The check runs at delivery time on the loop, and it skips building the script when
        // `main` is absent.
        if (!app.window(MAIN_WINDOW)) return;
        eval_now(app, desktop_event_script(name, payload));
    });
}

support::Json event_payload_value(std::string_view text) {
    auto value = support::read_json(text);
    // A payload that does not parse becomes null, so the forwarded event still reaches the page.
    return value ? std::move(*value) : support::Json(nullptr);
}

framework::EventHandler forward_capture_event(const framework::AppHandle& app, std::string name) {
    return [app, name = std::move(name)](const framework::Event& event) {
        emit_desktop_event(app, name, event_payload_value(event.payload));
    };
}

void eval_in_main(const framework::AppHandle& app, std::string script) {
    on_loop(app, [app, script = std::move(script)] { eval_now(app, script); });
}

void show_main_window(const framework::AppHandle& app) {
    on_loop(app, [app] {
        auto main = app.window(MAIN_WINDOW);
        if (!main) return;
        (void)main->show();
        (void)main->set_focus();
    });
}

}  // namespace kestrelvane::shell::window
