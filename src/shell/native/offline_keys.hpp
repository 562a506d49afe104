#pragma once

// Per-profile offline keys kept in the credential store, and the index entry
// that lists the profiles holding one.

#include <string>
#include <string_view>
#include <vector>

#include "os/key_store.hpp"
#include "support/error.hpp"
#include "support/random.hpp"

namespace kestrelvane::shell::native {

inline constexpr std::string_view OFFLINE_KEY_PREFIX = "offline-key:";
inline constexpr std::string_view OFFLINE_KEY_INDEX = "offline-key-index";

// Exactly 32 bytes, each 0-9 or a-f.
bool is_valid_profile_id(std::string_view text);

// The valid ids of the index entry in stored order (repeats kept); a missing
// entry is the empty list.
support::Result<std::vector<std::string>> read_key_index(os::KeyStore& store);

// An empty list deletes the index entry; any other list replaces its text.
support::Result<void> write_key_index(os::KeyStore& store, const std::vector<std::string>& ids);

// The profile's key, created (32 random bytes, standard base64) and indexed
// on the first request. When indexing a new key fails, the key is removed
// again before the error is answered; a key found stored is listed first when
// the index lacks it. So no key is answered that destroy-all would not reach.
support::Result<std::string> offline_key_get(os::KeyStore& store, support::RandomSource& random,
                                             std::string_view profile_id);

// Deletes the profile's key (a missing one is fine) and every mention of it
// in the index.
support::Result<void> offline_key_destroy(os::KeyStore& store, std::string_view profile_id);

// Deletes every indexed key in index order, then the index. The first
// failure is answered and leaves the index as it was. An index whose data is
// not text is read lossily instead: the keys it still lists and the index are
// deleted, and the store's refusal of the index is answered.
support::Result<void> offline_key_destroy_all(os::KeyStore& store);

}  // namespace kestrelvane::shell::native
