/*
 * Builds the bridge's page init script from a JavaScript template. Each value is first serialized
 * with write_json, so strings arrive as quoted, escaped JSON literals and the capability list
 * arrives as a JSON array. fill_template then swaps each @NAME@ marker for its literal in one
 * left-to-right pass. The script exposes the frozen info object and marks the document when the
 * page's origin, protocol or host matches the inserted values.
 */
#include "shell/bridge/bridge_script.hpp"

#include <map>
#include <string>

#include "framework/local_pages.hpp"
#include "shell/bridge/bridge_info.hpp"
#include "support/fatal.hpp"
#include "support/json_write.hpp"

namespace kestrelvane::shell::bridge {
namespace {

// The @NAME@ markers are replaced by JSON literals.
constexpr std::string_view kScript = R"JS((function () {
  try {
    if (location.origin !== @ORIGIN@ && location.protocol !== @LOCAL_PROTOCOL@ && location.hostname !== @LOCAL_HOST@) {
      return;
    }
    var info = Object.freeze({
      bridgeVersion: @BRIDGE_VERSION@,
      appVersion: @VERSION@,
      capabilities: Object.freeze(@CAPABILITIES@)
    });
    Object.defineProperty(window, "__KV_DESKTOP__", {
      value: info,
      configurable: false,
      enumerable: false,
      writable: false
    });
    var mark = function () {
      if (document.documentElement) {
        document.documentElement.setAttribute("data-surface", "desktop");
      }
    };
    mark();
    document.addEventListener("readystatechange", mark);
    document.addEventListener("DOMContentLoaded", mark);
  } catch (error) {
    // detection is best effort
  }
})();
)JS";

// A write_json failure on these values breaks an invariant, so the process stops with the given
// invariant text instead of returning an error.
std::string serialize_or_stop(const support::Json& value, std::string_view invariant) {
    auto text = support::write_json(value);
    if (!text) support::fatal_stop(invariant);
    return std::move(*text);
}

// One pass over the template, so an inserted value is never searched again.
std::string fill_template(std::string_view text, const std::map<std::string_view, std::string>& values) {
    std::string out;
    // The extra 512 bytes are only a capacity hint; larger output simply grows.
    out.reserve(text.size() + 512);
    std::size_t at = 0;
    while (at < text.size()) {
        const auto open = text.find('@', at);
        if (open == std::string_view::npos) break;
        const auto close = text.find('@', open + 1);
        if (close == std::string_view::npos) break;
        // The key includes both @ signs, e.g. "@VERSION@".
        auto value = values.find(text.substr(open, close + 1 - open));
        if (value == values.end()) {
            // Text between @ signs that is not a marker is copied up to the closing @, which then
            // becomes the next opening candidate: in "a@b@ORIGIN@" the pair "@b@" misses, "a@b" is
            // copied, and "@ORIGIN@" is matched next.
            out.append(text.substr(at, close - at));
            at = close;
            continue;
        }
        out.append(text.substr(at, open - at));
        out.append(value->second);
        at = close + 1;
    }
    // Whatever follows the last replaced marker, including an unmatched @, is copied unchanged.
    out.append(text.substr(at));
    return out;
}

}  // namespace

std::string bridge_init_script(std::string_view origin, std::string_view version) {
    support::Json capabilities = support::Json::array();
    for (auto name : BRIDGE_CAPABILITIES) capabilities.push_back(std::string(name));
    const std::string capability_list = serialize_or_stop(capabilities, "static capability list serializes");
    // Serializing as a JSON string gives a quoted, escaped JavaScript string literal, so a quote
    // inside the origin cannot end the literal early.
    const std::string origin_literal = serialize_or_stop(std::string(origin), "origin serializes");
    const std::string version_literal = serialize_or_stop(std::string(version), "version serializes");
    // location.protocol includes the trailing colon, so one is appended to the scheme before
    // comparing.
    const std::string local_protocol = serialize_or_stop(std::string(framework::kLocalScheme) + ":", "origin serializes");
    const std::string local_host = serialize_or_stop(std::string(framework::kLocalHost), "origin serializes");
    return fill_template(kScript, {{"@ORIGIN@", origin_literal},
                                   {"@BRIDGE_VERSION@", std::to_string(BRIDGE_VERSION)},
                                   {"@VERSION@", version_literal},
                                   {"@CAPABILITIES@", capability_list},
                                   {"@LOCAL_PROTOCOL@", local_protocol},
                                   {"@LOCAL_HOST@", local_host}});
}

}  // namespace kestrelvane::shell::bridge
