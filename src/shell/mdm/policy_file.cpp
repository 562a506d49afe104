/*
 * Answers string members of the policy file's top-level object by name. The first read parses the
 * file and caches either the object or an empty Json, so a bad file is logged at most once and
 * every value is then absent.
 */
#include "shell/mdm/policy_file.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "shell/mdm/mdm_policy.hpp"
#include "support/json_read.hpp"
#include "support/log.hpp"

namespace kestrelvane::shell::mdm {

namespace {

// The file's object, or nothing when the file is missing (silently) or
// unusable (with one Warn naming the file and what is wrong with it).
std::optional<support::Json> read_policy_document(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        // A missing file or a missing directory on its path is an unmanaged machine, not a fault,
        // so it is not logged.
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        support::log::warn(LOG_TARGET, fmt::format("ignoring the policy file {}: {}", path.string(), std::strerror(errno)));
        return std::nullopt;
    }
    std::ostringstream text;
    text << file.rdbuf();
    std::string problem;
    // bad() reports an I/O error while copying the stream; parse and type checks follow only when
    // the copy succeeded.
    if (file.bad()) {
        problem = "it could not be read";
    } else if (auto parsed = support::read_json(text.str()); !parsed) {
        problem = parsed.error().message;
    } else if (!parsed->is_object()) {
        problem = "it does not hold a JSON object";
    } else {
        return std::move(*parsed);
    }
    support::log::warn(LOG_TARGET, fmt::format("ignoring the policy file {}: {}", path.string(), problem));
    return std::nullopt;
}

}  // namespace

PolicyFileSource::PolicyFileSource(std::filesystem::path path) : path_(std::move(path)) {}

std::optional<std::string> PolicyFileSource::read(std::string_view name) {
    // An unusable file caches a null Json, which the next line turns into absence without reading
    // the file again.
    if (!document_) document_ = read_policy_document(path_).value_or(support::Json());
    if (!document_->is_object()) return std::nullopt;
    auto found = document_->find(name);
    if (found == document_->end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

}  // namespace kestrelvane::shell::mdm
