/*
 * Holds one WebKit script-message reply and its JavaScript context. It turns an InvokeValue into a
 * JSC value, or a text into an error message, and settles the reply with it. After the first send,
 * release drops both references and nulls the pointers, so later sends and the destructor do
 * nothing. A reply never sent is released by the destructor, either directly on the default main
 * context's owner thread or through an idle callback queued there.
 */
#include "framework/gtk/message_reply.hpp"

#include <utility>

#include "framework/gtk/glib_ptr.hpp"
#include "framework/ipc_script.hpp"

namespace framework::gtk {

namespace {

// The two references moved out of a MessageReply so they can be dropped on the loop thread.
struct Held {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
};

gboolean release_held(gpointer data) {
    auto* held = static_cast<Held*>(data);
    // Unanswered, WebKit settles the promise with undefined, which the page
    // script reads as a call that ended without an answer.
    if (held->reply) webkit_script_message_reply_unref(held->reply);
    if (held->context) g_object_unref(held->context);
    delete held;
    return G_SOURCE_REMOVE;
}

}  // namespace

MessageReply::MessageReply(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}

MessageReply::~MessageReply() {
    if (!reply_) return;
    auto* held = new Held{reply_, context_};
    // A thread that owns the default main context releases at once; any other thread queues the
    // release with g_idle_add.
    if (g_main_context_is_owner(g_main_context_default())) {
        release_held(held);
    } else {
        g_idle_add(&release_held, held);
    }
}

void MessageReply::send_answer(const InvokeValue& value) {
    if (!reply_) return;
    JSCValue* answer = nullptr;
    if (value.is_null()) {
        answer = jsc_value_new_null(context_);
    } else if (value.is_boolean()) {
        answer = jsc_value_new_boolean(context_, value.get<bool>());
    } else if (value.is_number()) {
        answer = jsc_value_new_number(context_, value.get<double>());
    } else if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        // g_utf8_make_valid replaces broken bytes, so a string with invalid UTF-8 still reaches
        // the page as text.
        GCharPtr valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
        answer = jsc_value_new_string(context_, valid.get());
    } else {
        // Objects and arrays go as their JSON text, which alone keeps the
        // members in the order given; the page script reads it back.
        answer = jsc_value_new_object(context_, nullptr, nullptr);
        const std::string json = ipc_answer_json(value);
        GBytesPtr bytes(g_bytes_new(json.data(), json.size()));
        JSCValue* text = jsc_value_new_string_from_bytes(context_, bytes.get());
        jsc_value_object_set_property(answer, "json", text);
        g_object_unref(text);
    }
    // The value is handed over before release, so reply_ is null afterwards and a second send
    // returns early.
    webkit_script_message_reply_return_value(reply_, answer);
    g_object_unref(answer);
    release();
}

void MessageReply::send_error(std::string_view text) {
    if (!reply_) return;
    GCharPtr valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
    webkit_script_message_reply_return_error_message(reply_, valid.get());
    release();
}

// Reached only with reply_ set, since both sends check it first; std::exchange nulls each pointer
// as its reference is dropped.
void MessageReply::release() {
    webkit_script_message_reply_unref(std::exchange(reply_, nullptr));
    g_object_unref(std::exchange(context_, nullptr));
}

}  // namespace framework::gtk
