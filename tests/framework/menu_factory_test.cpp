// Menus made element by element through the backend, which may refuse any
// element.

#include <gtest/gtest.h>

#include <thread>

#include "fixture.hpp"
#include "framework/menu_factory.hpp"

namespace {

using namespace fwtest;

TEST(MenuFactory, AsksTheBackendForEveryElementAndGivesTheirValues) {
    TestApp test = started(framework::Builder());
    // Drops what starting the app did, so the log below holds only the factory's calls.
    test.backend->clear_operations();
    const framework::MenuFactory factory(test.handle());

    auto item = factory.item("new", "New", false, "CmdOrCtrl+N");
    auto about = factory.predefined(framework::PredefinedKind::About);
    auto separator = factory.separator();
    auto started_file = factory.submenu("File");
    ASSERT_TRUE(item && about && separator && started_file);
    // The started submenu is passed back with its entries; finishing is a separate backend call
    // made after the entries exist.
    auto file = factory.finish(*started_file, {{*item}, {*separator}, {*about}});
    ASSERT_TRUE(file.has_value());
    auto menu = factory.menu({{*file}});
    ASSERT_TRUE(menu.has_value());

    EXPECT_EQ(*item, (framework::MenuItem{"new", "New", false, "CmdOrCtrl+N"}));
    const framework::Submenu expected_file{
        "File", true, {{framework::MenuItem{"new", "New", false, "CmdOrCtrl+N"}}, {framework::Separator{}},
                       {framework::PredefinedItem{framework::PredefinedKind::About}}}};
    EXPECT_EQ(*menu, (framework::Menu{{{expected_file}}}));
    // One backend operation per element, in call order, with create_submenu before finish_submenu.
    EXPECT_EQ(test.backend->operation_names(),
              (std::vector<std::string>{"create_menu_item new", "create_menu_predefined about", "create_menu_separator",
                                        "create_submenu File", "finish_submenu File", "create_menu"}));
}

TEST(MenuFactory, ARefusedElementIsThatCreationsError) {
    TestApp test = started(framework::Builder());
    const framework::MenuFactory factory(test.handle());
    // The third argument limits the failure to the element named bad, so the item good still
    // passes.
    test.backend->fail("create_menu_item", "item refused", "bad");
    // Without that argument, every finish_submenu is refused.
    test.backend->fail("finish_submenu", "finish refused");
    EXPECT_TRUE(factory.item("good", "Good", true).has_value());
    auto bad = factory.item("bad", "Bad", true);
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().message, "item refused");
    auto finished = factory.finish(framework::Submenu{"Edit", true, {}}, {});
    ASSERT_FALSE(finished.has_value());
    EXPECT_EQ(finished.error().message, "finish refused");
}

TEST(MenuFactory, FailsOffTheEventLoopThread) {
    TestApp test = started(framework::Builder());
    const framework::MenuFactory factory(test.handle());
    test.backend->clear_operations();
    // Starts with a value so the test sees that the call from the other thread replaced it.
    support::Result<framework::Separator> made = framework::Separator{};
    std::thread([&] { made = factory.separator(); }).join();
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error().message, "not on the event-loop thread");
    // The refusal happens before the backend is asked for anything.
    EXPECT_TRUE(test.backend->operations().empty());
}

TEST(HeadlessFailures, LetTheGivenNumberOfCallsPassFirst) {
    TestApp test = started(framework::Builder());
    const framework::MenuFactory factory(test.handle());
    // The fourth argument lets 2 calls pass; the third and every later call fail until
    // clear_failures.
    test.backend->fail("create_menu_separator", "third refused", std::nullopt, 2);
    EXPECT_TRUE(factory.separator().has_value());
    EXPECT_TRUE(factory.separator().has_value());
    EXPECT_FALSE(factory.separator().has_value());
    EXPECT_FALSE(factory.separator().has_value());
    test.backend->clear_failures();
    EXPECT_TRUE(factory.separator().has_value());
}

}  // namespace
