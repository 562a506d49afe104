#pragma once

// Opens URLs with the desktop's default handler for their scheme, through
// GIO; no shell is involved.

#include "os/opener.hpp"

namespace kestrelvane {

class GioOpener final : public os::Opener {
public:
    support::Result<void> open_url(std::string_view url) override;
};

}  // namespace kestrelvane
