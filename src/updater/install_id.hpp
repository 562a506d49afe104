#pragma once

// The installation id in the file `install-id` and the update cohort derived
// from it. Only the cohort ever leaves the machine.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "framework/app_handle.hpp"
#include "support/error.hpp"
#include "support/random.hpp"
#include "updater/update_env.hpp"

namespace kestrelvane::updater {

inline constexpr std::string_view INSTALL_ID_FILE = "install-id";
inline constexpr std::uint8_t FALLBACK_COHORT = 99;

// The id stored in `folder`/install-id (surrounding white space tolerated,
// case kept), or a fresh lower-case one drawn from `random` and written there
// (folder created as needed) when the file is missing or not a valid id.
support::Result<std::string> load_install_id(const std::filesystem::path& folder, support::RandomSource& random);

// The first byte of SHA-256 over the id's characters, modulo 100.
std::uint8_t cohort_of(std::string_view install_id);

// The cohort of this installation; 99 on any failure.
std::uint8_t update_cohort(const framework::AppHandle& app, const UpdaterEnv& env = system_updater_env());

}  // namespace kestrelvane::updater
