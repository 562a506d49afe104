#pragma once

// The answer channel of one script message posted with a reply: the page's
// postMessage promise settles with what is sent here. WebKit objects are
// touched on the event-loop thread only, so a reply released on another
// thread is handed back to it.

#include <webkit2/webkit2.h>

#include <string_view>

#include "framework/invoke.hpp"

namespace framework::gtk {

class MessageReply {
public:
    // Takes references of its own to both.
    MessageReply(WebKitScriptMessageReply* reply, JSCContext* context);
    ~MessageReply();

    MessageReply(const MessageReply&) = delete;
    MessageReply& operator=(const MessageReply&) = delete;

    // Settle the page's promise once, with this answer in the form the page
    // script reads (ipc_init_script) or with this error text; event-loop
    // thread. Later calls do nothing.
    void send_answer(const InvokeValue& value);
    void send_error(std::string_view text);

private:
    void release();

    WebKitScriptMessageReply* reply_ = nullptr;
    JSCContext* context_ = nullptr;
};

}  // namespace framework::gtk
