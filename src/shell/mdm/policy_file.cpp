#include "shell/mdm/policy_file.hpp"

#include <fstream>
#include <sstream>

#include "support/json_read.hpp"

namespace kestrelvane::shell::mdm {

PolicyFileSource::PolicyFileSource(std::filesystem::path path) : path_(std::move(path)) {}

std::optional<std::string> PolicyFileSource::read(std::string_view name) {
    if (!document_) {
        document_ = support::Json();
        std::ifstream file(path_, std::ios::binary);
        if (file) {
            std::ostringstream text;
            text << file.rdbuf();
            if (auto parsed = support::read_json(text.str()); parsed && parsed->is_object()) {
                document_ = std::move(*parsed);
            }
        }
    }
    if (!document_->is_object()) return std::nullopt;
    auto found = document_->find(name);
    if (found == document_->end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

}  // namespace kestrelvane::shell::mdm
