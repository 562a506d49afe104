#include "support/json_write.hpp"

#include <string_view>

#include <fmt/format.h>

#include "support/json_message.hpp"
#include "support/json_number.hpp"

namespace support {
namespace {

// nlohmann's own string output already escapes exactly as required and, with
// the strict handler, throws on ill-formed UTF-8; objects and numbers are
// written here because its float form is not the shortest one.
class CompactWriter {
public:
    explicit CompactWriter(std::string& out) : out_(out) {}

    void value(const Json& node) {
        switch (node.type()) {
            case Json::value_t::object: object(node); break;
            case Json::value_t::array: array(node); break;
            case Json::value_t::string: string(node); break;
            case Json::value_t::number_float: out_ += shortest_double_text(node.get<double>()); break;
            case Json::value_t::number_integer: out_ += fmt::format_int(node.get<std::int64_t>()).c_str(); break;
            case Json::value_t::number_unsigned: out_ += fmt::format_int(node.get<std::uint64_t>()).c_str(); break;
            case Json::value_t::boolean: out_ += node.get<bool>() ? "true" : "false"; break;
            case Json::value_t::null: out_ += "null"; break;
            case Json::value_t::binary:
            case Json::value_t::discarded: throw Unwritable{"value has no JSON text"};
        }
    }

    struct Unwritable {
        std::string message;
    };

private:
    void object(const Json& node) {
        out_ += '{';
        bool first = true;
        // std::map order: std::string compares bytes as unsigned char.
        for (const auto& [key, member] : node.get_ref<const Json::object_t&>()) {
            if (!first) out_ += ',';
            first = false;
            string(Json(key));
            out_ += ':';
            value(member);
        }
        out_ += '}';
    }

    void array(const Json& node) {
        out_ += '[';
        bool first = true;
        for (const auto& element : node.get_ref<const Json::array_t&>()) {
            if (!first) out_ += ',';
            first = false;
            value(element);
        }
        out_ += ']';
    }

    void string(const Json& node) {
        out_ += node.dump(-1, ' ', /*ensure_ascii=*/false, Json::error_handler_t::strict);
    }

    std::string& out_;
};

}  // namespace

Result<std::string> write_json(const Json& value) {
    std::string out;
    try {
        CompactWriter(out).value(value);
    } catch (const Json::type_error& error) {
        // 316: a string that is not valid UTF-8; never altered or dropped.
        return fail(json_detail::without_exception_tag(error.what()));
    } catch (const CompactWriter::Unwritable& error) {
        return fail(error.message);
    }
    return out;
}

}  // namespace support
