#include "shell/window/desktop_events.hpp"

#include <utility>

#include "shell/window/labels.hpp"
#include "support/json_read.hpp"
#include "support/json_write.hpp"

namespace kestrelvane::shell::window {

namespace {

// Window operations run on the event loop; from elsewhere the work is posted.
void on_loop(const framework::AppHandle& app, std::function<void()> work) {
    if (app.on_loop_thread()) {
        work();
    } else {
        (void)app.post(std::move(work));
    }
}

void eval_now(const framework::AppHandle& app, const std::string& script) {
    if (auto main = app.window(MAIN_WINDOW)) (void)main->eval(script);
}

}  // namespace

support::Result<std::string> desktop_event_script(std::string_view name, const support::Json& payload) {
    support::Json event = support::Json::object();
    event["name"] = std::string(name);
    event["payload"] = payload;
    auto text = support::write_json(event);
    if (!text) return std::unexpected(text.error());
    return "window.dispatchEvent(new CustomEvent('kv-desktop', { detail: " + *text + " }));";
}

void emit_desktop_event(const framework::AppHandle& app, std::string_view name, support::Json payload) {
    on_loop(app, [app, name = std::string(name), payload = std::move(payload)] {
        if (!app.window(MAIN_WINDOW)) return;
        // A text that is not UTF-8 has no faithful JSON form: not sent.
        if (auto script = desktop_event_script(name, payload)) eval_now(app, *script);
    });
}

support::Json event_payload_value(std::string_view text) {
    auto value = support::read_json(text);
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
