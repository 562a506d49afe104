#include "shell/native/offline_keys.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "support/base64.hpp"

namespace kestrelvane::shell::native {
namespace {

constexpr std::size_t kProfileIdLength = 32;
constexpr std::size_t kKeyBytes = 32;

std::string key_entry(std::string_view profile_id) {
    std::string name(OFFLINE_KEY_PREFIX);
    name.append(profile_id);
    return name;
}

std::string join_ids(const std::vector<std::string>& ids) {
    std::string text;
    for (const auto& id : ids) {
        if (!text.empty()) text.push_back(',');
        text.append(id);
    }
    return text;
}

// The valid ids of an index text, in order; every other piece is dropped.
std::vector<std::string> listed_ids(std::string_view text) {
    std::vector<std::string> ids;
    if (text.empty()) return ids;
    while (true) {
        const auto comma = text.find(',');
        const auto piece = text.substr(0, comma);
        if (is_valid_profile_id(piece)) ids.emplace_back(piece);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return ids;
}

support::Result<void> delete_keys(os::KeyStore& store, const std::vector<std::string>& ids) {
    for (const auto& id : ids) {
        if (auto deleted = store.delete_entry(key_entry(id)); !deleted) return deleted;
    }
    return {};
}

bool lists(const std::vector<std::string>& ids, std::string_view profile_id) {
    return std::find(ids.begin(), ids.end(), profile_id) != ids.end();
}

// Lists the profile in the index unless it is listed already, so that
// destroy-all, which works from the index alone, reaches its key. An index
// that is not text cannot be added to without losing what it holds; a profile
// its readable part lists is reached all the same.
support::Result<void> index_profile(os::KeyStore& store, std::string_view profile_id) {
    auto ids = read_key_index(store);
    if (!ids) {
        if (ids.error().message != os::KEYSTORE_DATA_NOT_TEXT) return std::unexpected(ids.error());
        auto salvaged = store.get_lossy(OFFLINE_KEY_INDEX);
        if (!salvaged) return std::unexpected(salvaged.error());
        if (lists(listed_ids(salvaged->value_or("")), profile_id)) return {};
        return std::unexpected(ids.error());
    }
    if (lists(*ids, profile_id)) return {};
    ids->emplace_back(profile_id);
    return write_key_index(store, *ids);
}

}  // namespace

bool is_valid_profile_id(std::string_view text) {
    if (text.size() != kProfileIdLength) return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

support::Result<std::vector<std::string>> read_key_index(os::KeyStore& store) {
    auto text = store.get(OFFLINE_KEY_INDEX);
    if (!text) return std::unexpected(text.error());
    return listed_ids(text->value_or(""));
}

support::Result<void> write_key_index(os::KeyStore& store, const std::vector<std::string>& ids) {
    if (ids.empty()) return store.delete_entry(OFFLINE_KEY_INDEX);
    return store.set(OFFLINE_KEY_INDEX, join_ids(ids));
}

support::Result<std::string> offline_key_get(os::KeyStore& store, support::RandomSource& random,
                                             std::string_view profile_id) {
    if (!is_valid_profile_id(profile_id)) return support::fail("invalid profile id");
    const std::string entry = key_entry(profile_id);
    auto existing = store.get(entry);
    if (!existing) return std::unexpected(existing.error());
    if (*existing) {
        // A key whose indexing and removal both failed is still stored: it is
        // listed before it is handed out.
        if (auto indexed = index_profile(store, profile_id); !indexed) return std::unexpected(indexed.error());
        return std::move(**existing);
    }

    std::array<std::uint8_t, kKeyBytes> bytes{};
    if (!random.fill(bytes)) return support::fail("system randomness unavailable");
    std::string key = support::base64_encode(bytes);
    if (auto stored = store.set(entry, key); !stored) return std::unexpected(stored.error());

    if (auto indexed = index_profile(store, profile_id); !indexed) {
        // A key the index does not list would outlive offline_key_destroy_all.
        (void)store.delete_entry(entry);
        return std::unexpected(indexed.error());
    }
    return key;
}

support::Result<void> offline_key_destroy(os::KeyStore& store, std::string_view profile_id) {
    if (!is_valid_profile_id(profile_id)) return support::fail("invalid profile id");
    if (auto deleted = store.delete_entry(key_entry(profile_id)); !deleted) return deleted;
    auto ids = read_key_index(store);
    if (!ids) return std::unexpected(ids.error());
    std::erase(*ids, profile_id);
    // Written back in every case, so ids dropped while reading leave the text.
    return write_key_index(store, *ids);
}

support::Result<void> offline_key_destroy_all(os::KeyStore& store) {
    auto ids = read_key_index(store);
    if (ids) {
        if (auto deleted = delete_keys(store, *ids); !deleted) return deleted;
        return store.delete_entry(OFFLINE_KEY_INDEX);
    }
    if (ids.error().message != os::KEYSTORE_DATA_NOT_TEXT) return std::unexpected(ids.error());

    // An index that is not text would refuse every later call too, and every
    // new key with it: delete the keys it still lists, then the index itself,
    // and answer why keys listed in its damaged part may be left.
    auto salvaged = store.get_lossy(OFFLINE_KEY_INDEX);
    if (!salvaged) return std::unexpected(salvaged.error());
    if (auto deleted = delete_keys(store, listed_ids(salvaged->value_or(""))); !deleted) return deleted;
    if (auto deleted = store.delete_entry(OFFLINE_KEY_INDEX); !deleted) return deleted;
    return std::unexpected(ids.error());
}

}  // namespace kestrelvane::shell::native
