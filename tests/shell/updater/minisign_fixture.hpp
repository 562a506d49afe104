#pragma once

// A minisign key made in a temporary folder with the real tool, and
// signatures of test artifacts made with it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/base64.hpp"
#include "testing/tls/test_pki.hpp"

namespace updatertest {

inline std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string shell_quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

class MinisignKey {
public:
    MinisignKey() {
        const auto command = "minisign -G -W -p " + shell_quoted(pub()) + " -s " + shell_quoted(sec()) + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) ADD_FAILURE() << "minisign -G failed";
    }

    // Base64 of the public-key file, as the configuration holds it.
    std::string pubkey_base64() const { return support::base64_encode(slurp(pub())); }

    // Base64 of the signature file of `content`, as a feed announces it.
    std::string sign(const std::string& content, const std::string& trusted_comment, bool legacy = false) const {
        const auto file = dir_.path() / ("artifact" + std::to_string(count_++));
        std::ofstream(file, std::ios::binary) << content;
        const auto sig = file.string() + ".minisig";
        const auto command = "minisign -S " + std::string(legacy ? "-l " : "") + "-s " + shell_quoted(sec()) + " -m " +
                             shell_quoted(file) + " -x " + shell_quoted(sig) + " -t '" + trusted_comment + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) ADD_FAILURE() << "minisign -S failed";
        return support::base64_encode(slurp(sig));
    }

private:
    std::filesystem::path pub() const { return dir_.path() / "key.pub"; }
    std::filesystem::path sec() const { return dir_.path() / "key.sec"; }

    testing_tls::TempDir dir_;
    mutable int count_ = 0;
};

}  // namespace updatertest
