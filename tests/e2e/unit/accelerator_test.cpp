/*
 * Checks parse_accelerator against readable and unreadable accelerator texts, one parameterised
 * case per text. Readable texts must give a GDK keysym and a modifier mask; unreadable ones must
 * give an empty optional. Both suites name each case after its text through param_names, so a
 * failing case shows which spelling broke.
 */
#include "framework/gtk/accelerator.hpp"

#include <gtest/gtest.h>

#include "testing/param_names.hpp"

namespace framework::gtk {
namespace {

// One text the parser must accept, with the keysym and GDK modifier mask it must give; modifiers
// is an int so the table can combine masks with |.
struct Readable {
    const char* text;
    guint key;
    int modifiers;
};

class ReadableAccelerator : public testing::TestWithParam<Readable> {};

TEST_P(ReadableAccelerator, GivesKeyAndModifiers) {
    auto parsed = parse_accelerator(GetParam().text);
    ASSERT_TRUE(parsed.has_value()) << GetParam().text;
    EXPECT_EQ(parsed->key, GetParam().key) << GetParam().text;
    // The parsed mask is cast to int because the expected value is an int built from GDK mask
    // bits.
    EXPECT_EQ(static_cast<int>(parsed->modifiers), GetParam().modifiers) << GetParam().text;
}

// The rows show modifier names read case-insensitively, CmdOrCtrl and CommandOrControl giving
// Control, Option giving Mod1, Super and Meta both giving the super mask, a final '+' in 'Ctrl++'
// read as the plus key, named keys such as Plus, Minus, ArrowUp and PageDown, and spaces around
// '+' ignored.
INSTANTIATE_TEST_SUITE_P(Texts, ReadableAccelerator,
                         testing::Values(Readable{"CmdOrCtrl+N", GDK_KEY_n, GDK_CONTROL_MASK},
                                         Readable{"cmdorctrl+n", GDK_KEY_n, GDK_CONTROL_MASK},
                                         Readable{"CmdOrCtrl+,", GDK_KEY_comma, GDK_CONTROL_MASK},
                                         Readable{"CmdOrCtrl+[", GDK_KEY_bracketleft, GDK_CONTROL_MASK},
                                         Readable{"CmdOrCtrl+]", GDK_KEY_bracketright, GDK_CONTROL_MASK},
                                         Readable{"CommandOrControl+R", GDK_KEY_r, GDK_CONTROL_MASK},
                                         Readable{"Shift+Alt+F4", GDK_KEY_F4, GDK_SHIFT_MASK | GDK_MOD1_MASK},
                                         Readable{"Ctrl++", GDK_KEY_plus, GDK_CONTROL_MASK},
                                         Readable{"Ctrl+Plus", GDK_KEY_plus, GDK_CONTROL_MASK},
                                         Readable{"Super+Space", GDK_KEY_space, GDK_SUPER_MASK},
                                         Readable{"Option+ArrowUp", GDK_KEY_Up, GDK_MOD1_MASK},
                                         Readable{"F24", GDK_KEY_F24, 0},
                                         Readable{"Ctrl+Shift+7", GDK_KEY_7, GDK_CONTROL_MASK | GDK_SHIFT_MASK},
                                         Readable{"Ctrl+-", GDK_KEY_minus, GDK_CONTROL_MASK},
                                         Readable{"Ctrl+Minus", GDK_KEY_minus, GDK_CONTROL_MASK},
                                         Readable{"Shift + Enter", GDK_KEY_Return, GDK_SHIFT_MASK},
                                         Readable{"Meta+PageDown", GDK_KEY_Page_Down, GDK_SUPER_MASK}),
                         param_names::spelled_by<&Readable::text>);

// Texts the parser must refuse: empty, nothing after the last '+', 'Ctrl++N', an unknown modifier
// or key name, F0 and F25, only modifiers, a modifier after the key, and a tab as the key.
class UnreadableAccelerator : public testing::TestWithParam<const char*> {};

TEST_P(UnreadableAccelerator, GivesNothing) { EXPECT_FALSE(parse_accelerator(GetParam()).has_value()) << GetParam(); }

INSTANTIATE_TEST_SUITE_P(Texts, UnreadableAccelerator,
                         testing::Values("", "Ctrl+", "Ctrl++N", "Hyper+N", "Ctrl+F25", "Ctrl+F0", "Ctrl+NoSuchKey",
                                         "Ctrl+Shift", "N+Ctrl", "Ctrl+\t"),
                         param_names::spelled_text);

}  // namespace
}  // namespace framework::gtk
