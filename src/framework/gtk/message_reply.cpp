#include "framework/gtk/message_reply.hpp"

#include <utility>

#include "framework/gtk/glib_ptr.hpp"

namespace framework::gtk {

namespace {

struct Held {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
};

gboolean release(gpointer data) {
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
    if (g_main_context_is_owner(g_main_context_default())) {
        release(held);
    } else {
        g_idle_add(&release, held);
    }
}

void MessageReply::send(std::string_view text) {
    if (!reply_) return;
    GBytesPtr bytes(g_bytes_new(text.data(), text.size()));
    JSCValue* answer = jsc_value_new_string_from_bytes(context_, bytes.get());
    webkit_script_message_reply_return_value(reply_, answer);
    g_object_unref(answer);
    webkit_script_message_reply_unref(std::exchange(reply_, nullptr));
    g_object_unref(std::exchange(context_, nullptr));
}

}  // namespace framework::gtk
