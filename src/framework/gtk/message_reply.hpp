#pragma once

// The answer channel of one script message posted with a reply: the page's
// postMessage promise settles with what is sent here. WebKit objects are
// touched on the event-loop thread only, so a reply released on another
// thread is handed back to it.

#include <webkit2/webkit2.h>

#include <string_view>

namespace framework::gtk {

class MessageReply {
public:
    // Takes references of its own to both.
    MessageReply(WebKitScriptMessageReply* reply, JSCContext* context);
    ~MessageReply();

    MessageReply(const MessageReply&) = delete;
    MessageReply& operator=(const MessageReply&) = delete;

    // Settles the page's promise with this text, once; event-loop thread.
    // Later calls do nothing.
    void send(std::string_view text);

private:
    WebKitScriptMessageReply* reply_ = nullptr;
    JSCContext* context_ = nullptr;
};

}  // namespace framework::gtk
