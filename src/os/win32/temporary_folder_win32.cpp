#include "os/temporary_folder.hpp"

namespace os {

// TMPDIR means nothing here: the temporary folder comes from GetTempPath.
std::optional<ReplacedTemporaryFolder> replace_unusable_temporary_folder() { return std::nullopt; }

}  // namespace os
