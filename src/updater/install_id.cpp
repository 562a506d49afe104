/*
 * Keeps a per-installation id in a file and maps it to a cohort from 0 to 99. load_install_id
 * reuses the stored id when it is a 32-character hex string; otherwise it draws a new one and
 * replaces the file whole. update_cohort chains the data folder, the random source, the id and the
 * hash, and returns the fallback cohort at the first step that fails.
 */
#include "updater/install_id.hpp"

#include <fstream>
#include <optional>

#include "os/atomic_file.hpp"
#include "support/crypto_digest.hpp"
#include "support/utf8.hpp"
#include "support/white_space.hpp"

namespace kestrelvane::updater {

namespace {

bool is_hex_id(std::string_view text) {
    // Exactly 32 hex digits in either case are accepted; 31 characters or a 'g' are rejected.
    if (text.size() != 32) return false;
    for (char c : text) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return false;
    }
    return true;
}

std::optional<std::string> read_stored_id(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string content;
    char buffer[4096];
    // A read error (a folder in the file's place, say) marks the stream bad.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) content.append(buffer, static_cast<std::size_t>(in.gcount()));
    // A read error or invalid UTF-8 is treated like a missing file, so a fresh id is written in
    // its place.
    if (in.bad() || !support::is_valid_utf8(content)) return std::nullopt;
    const auto trimmed = support::trim_white_space(content);
    if (!is_hex_id(trimmed)) return std::nullopt;
    return std::string(trimmed);
}

}  // namespace

support::Result<std::string> load_install_id(const std::filesystem::path& folder, support::RandomSource& random) {
    const auto file = folder / std::string(INSTALL_ID_FILE);
    if (auto stored = read_stored_id(file)) return *stored;

    auto id = support::random_hex_id(random);
    if (!id) return support::fail("system randomness unavailable");

    std::error_code error;
    // create_directories also succeeds when the folder already exists.
    std::filesystem::create_directories(folder, error);
    if (error) return support::fail(error.message());
    // Replaced whole: a crash while writing must not leave half an id.
    if (auto written = os::replace_file_atomically(file, *id); !written) return std::unexpected(written.error());
    return *id;
}

std::uint8_t cohort_of(std::string_view install_id) {
    auto digest = support::sha256(install_id);
    if (!digest) return FALLBACK_COHORT;
    // A first digest byte of 237 gives cohort 37. Since a byte reaches only 255, cohorts 0–55 each
    // come from three byte values and cohorts 56–99 from two.
    return static_cast<std::uint8_t>((*digest)[0] % 100);
}

std::uint8_t update_cohort(const framework::AppHandle& app, const UpdaterEnv& env) {
    auto folder = env.data_dir(app);
    if (!folder) return FALLBACK_COHORT;
    auto random = env.random();
    if (!random) return FALLBACK_COHORT;
    auto id = load_install_id(*folder, *random);
    if (!id) return FALLBACK_COHORT;
    return cohort_of(*id);
}

}  // namespace kestrelvane::updater
