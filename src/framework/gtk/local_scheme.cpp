/*
 * Turns an AssetResponse into a finished WebKit scheme response. The body becomes a memory stream
 * backed by GBytes, and the status, content type and headers are set on the response before the
 * request is finished with it.
 */
#include "framework/gtk/local_scheme.hpp"

#include <libsoup/soup.h>

#include <string>
#include <utility>

#include "framework/gtk/glib_ptr.hpp"

namespace framework::gtk {

void finish_scheme_request(WebKitURISchemeRequest* request, AssetResponse answer) {
    // The body moves into the GBytes; the stream reads it without a copy.
    auto* body = new std::string(std::move(answer.body));
    // The free function deletes the heap string when the last GBytes reference goes, so the body
    // lives as long as the stream that reads it, even after this function returns.
    GBytesPtr bytes(g_bytes_new_with_free_func(
        body->data(), body->size(), [](void* p) { delete static_cast<std::string*>(p); }, body));
    // The length is read from the bytes themselves, so an empty body gives a response of length 0.
    const auto length = static_cast<gint64>(g_bytes_get_size(bytes.get()));
    auto stream = ObjectRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto response = ObjectRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), length));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), nullptr);
    if (!answer.mime_type.empty())
        webkit_uri_scheme_response_set_content_type(response.get(), answer.mime_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : answer.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace framework::gtk
