#pragma once

// One running instance per user and application: a later start hands its
// command line and working folder to the running one and ends.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "support/error.hpp"

namespace os {

struct SecondStart {
    std::vector<std::string> arguments;  // program path first
    std::string working_directory;

    friend bool operator==(const SecondStart&, const SecondStart&) = default;
};

// Held by the running instance; receives later starts until destroyed.
class InstanceListener {
public:
    virtual ~InstanceListener() = default;
};

// The hand-off went to a running instance: this process should end.
struct HandedOver {};

using InstanceClaim = std::variant<std::unique_ptr<InstanceListener>, HandedOver>;

// Becomes the running instance (listening at what `socket_path` names;
// `on_second_start` runs on the listener's thread), or hands `own` to the
// instance already listening there. Only peers of the same user are heard,
// and spoken to.
support::Result<InstanceClaim> claim_single_instance(const std::filesystem::path& socket_path, const SecondStart& own,
                                                     std::function<void(SecondStart)> on_second_start);

// Where the starts of this user meet, whatever their environment. On Linux
// "instance/<identifier>.sock" in the application's data folder: a link to
// the running instance's socket, which lives in a private folder of its own
// in the temporary folder. Fails when the identifier cannot name a file or
// the data folder is unknown or cannot be made.
support::Result<std::filesystem::path> instance_socket_path(std::string_view identifier);

}  // namespace os
