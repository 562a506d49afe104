/*
 * Checks os::parse_accelerator by comparing its whole result, a modifier mask and a key name, with
 * an expected optional Accelerator for each text. Key names come back in one spelling: letters
 * upper-cased, F12 for f12, Plus for both '+' and 'plus', Down for ArrowDown, while minus and
 * comma come back as the character.
 */
#include <gtest/gtest.h>

#include "os/accelerator.hpp"
#include "testing/param_names.hpp"

namespace {

// expected is nullopt for a text the parser must refuse.
struct AcceleratorCase {
    const char* text;
    std::optional<os::Accelerator> expected;
};

class AcceleratorTest : public testing::TestWithParam<AcceleratorCase> {};

TEST_P(AcceleratorTest, Parses) {
    EXPECT_EQ(os::parse_accelerator(GetParam().text), GetParam().expected) << GetParam().text;
}

using os::Accelerator;
// Accepted rows show aliases folding into one modifier, a lone letter taken with kNoModifier, and
// spaces around '+' ignored; refused rows include two keys, a modifier as the last part, a
// modifier after the key, F0, F25 and F05, 'Ctrl+++', 'A++', and a tab or space as the key.
INSTANTIATE_TEST_SUITE_P(
    Texts, AcceleratorTest,
    testing::Values(AcceleratorCase{"CmdOrCtrl+N", Accelerator{os::kControl, "N"}},
                    AcceleratorCase{"cmdorctrl+,", Accelerator{os::kControl, ","}},
                    AcceleratorCase{"CmdOrCtrl+[", Accelerator{os::kControl, "["}},
                    AcceleratorCase{"CommandOrControl+]", Accelerator{os::kControl, "]"}},
                    AcceleratorCase{"Ctrl+Shift+Space", Accelerator{os::kControl | os::kShift, "Space"}},
                    AcceleratorCase{"Alt+F4", Accelerator{os::kAlt, "F4"}},
                    AcceleratorCase{"Super+f12", Accelerator{os::kSuper, "F12"}},
                    AcceleratorCase{"r", Accelerator{os::kNoModifier, "R"}},
                    AcceleratorCase{"Shift + Enter", Accelerator{os::kShift, "Enter"}},
                    AcceleratorCase{"", std::nullopt}, AcceleratorCase{"Ctrl+", std::nullopt},
                    AcceleratorCase{"Ctrl+Shift", std::nullopt}, AcceleratorCase{"Ctrl+A+B", std::nullopt},
                    AcceleratorCase{"Hyper+A", std::nullopt}, AcceleratorCase{"Ctrl+F25", std::nullopt},
                    AcceleratorCase{"Ctrl+F0", std::nullopt}, AcceleratorCase{"A+Ctrl", std::nullopt},
                    // The menu bar reads the same texts: a final "++" is the plus key.
                    AcceleratorCase{"Ctrl++", Accelerator{os::kControl, "Plus"}},
                    AcceleratorCase{"Ctrl+plus", Accelerator{os::kControl, "Plus"}},
                    AcceleratorCase{"+", Accelerator{os::kNoModifier, "Plus"}},
                    AcceleratorCase{"Ctrl+Minus", Accelerator{os::kControl, "-"}},
                    AcceleratorCase{"Ctrl+Comma", Accelerator{os::kControl, ","}},
                    AcceleratorCase{"Option+ArrowDown", Accelerator{os::kAlt, "Down"}},
                    AcceleratorCase{"CmdOrCtrl+!", Accelerator{os::kControl, "!"}},
                    AcceleratorCase{"Ctrl++N", std::nullopt}, AcceleratorCase{"Ctrl+++", std::nullopt},
                    AcceleratorCase{"A++", std::nullopt}, AcceleratorCase{"Ctrl+F05", std::nullopt},
                    AcceleratorCase{"Ctrl+\t", std::nullopt}, AcceleratorCase{"Ctrl+ ", std::nullopt}),
    param_names::spelled_by<&AcceleratorCase::text>);

}  // namespace
