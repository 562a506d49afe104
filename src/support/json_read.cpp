#include "support/json_read.hpp"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "support/json_message.hpp"

namespace support {
namespace {

using json_detail::without_exception_tag;

// Builds the value from SAX events so that depth and duplicate keys are
// checked while reading, before a deep or hostile document is materialised.
class StrictDomBuilder {
public:
    StrictDomBuilder(Json& root, const JsonReadOptions& options) : root_(root), options_(options) {}

    const std::string& error() const { return error_; }

    bool null() { return scalar(nullptr); }
    bool boolean(bool value) { return scalar(value); }
    bool number_integer(Json::number_integer_t value) { return scalar(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return scalar(value); }
    bool number_float(Json::number_float_t value, const Json::string_t& text) {
        // nlohmann turns 1e400 into infinity, which no JSON text can carry back.
        if (!std::isfinite(value)) {
            return refuse(fmt::format("number out of range: {}", text));
        }
        return scalar(value);
    }
    bool string(Json::string_t& value) { return scalar(std::move(value)); }
    bool binary(Json::binary_t&) { return refuse("binary values are not JSON"); }

    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(Json::string_t& name) {
        auto& members = stack_.back()->get_ref<Json::object_t&>();
        auto [slot, inserted] = members.try_emplace(name);
        if (!inserted) {
            if (options_.refuse_duplicate_keys) {
                return refuse(fmt::format("duplicate key \"{}\"", name));
            }
            slot->second = nullptr;
        }
        member_ = &slot->second;
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
        return refuse(without_exception_tag(error.what()));
    }

private:
    bool refuse(std::string message) {
        error_ = std::move(message);
        return false;
    }

    template <class Value>
    bool scalar(Value&& value) {
        put(std::forward<Value>(value));
        return true;
    }

    // Places a value where the parser stands and answers where it went.
    template <class Value>
    Json* put(Value&& value) {
        if (stack_.empty()) {
            root_ = Json(std::forward<Value>(value));
            return &root_;
        }
        Json& parent = *stack_.back();
        if (parent.is_array()) {
            parent.push_back(Json(std::forward<Value>(value)));
            return &parent.back();
        }
        *member_ = Json(std::forward<Value>(value));
        return member_;
    }

    bool open(Json container) {
        if (stack_.size() >= options_.max_depth) {
            return refuse(fmt::format("nesting deeper than {} levels", options_.max_depth));
        }
        stack_.push_back(put(std::move(container)));
        return true;
    }

    bool close() {
        stack_.pop_back();
        return true;
    }

    Json& root_;
    const JsonReadOptions& options_;
    std::vector<Json*> stack_;
    Json* member_ = nullptr;
    std::string error_;
};

}  // namespace

Result<Json> read_json(std::string_view text, const JsonReadOptions& options) {
    // nlohmann skips a leading byte order mark; it is not white space here.
    if (text.starts_with("\xEF\xBB\xBF")) {
        return fail("unexpected byte order mark");
    }
    // nlohmann ends its input at a NUL byte; JSON allows none anywhere.
    if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
        return fail(fmt::format("unexpected NUL byte at offset {}", nul));
    }
    Json root;
    StrictDomBuilder builder(root, options);
    const bool ok = Json::sax_parse(text.begin(), text.end(), &builder, Json::input_format_t::json,
                                    /*strict=*/true, /*ignore_comments=*/false);
    if (!ok) {
        return fail(builder.error());
    }
    return root;
}

}  // namespace support
