/*
 * Checks that fatal_stop writes its message and a newline to standard error, then exits with
 * status 101.
 */
#include "support/fatal.hpp"

#include <gtest/gtest.h>

TEST(FatalStop, WritesMessageAndExitsWith101) {
    EXPECT_EXIT(support::fatal_stop("APP_ORIGIN is a valid URL"), testing::ExitedWithCode(101),
                "^APP_ORIGIN is a valid URL\n$");
}
