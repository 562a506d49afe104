#pragma once

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

namespace testing_files {

// The permission bits of a file or folder (e.g. 0600).
inline unsigned mode_bits(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

}  // namespace testing_files
