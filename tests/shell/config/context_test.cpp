/*
 * Checks that the context is built on a dedicated thread with a larger stack and comes out
 * complete. The helper current_stack_size reads the running thread's real stack size through the
 * GNU pthread attribute calls. The first two tests use it to confirm that run_on_thread_with_stack
 * applies the requested size and name, and that a refused size is an error that never runs the
 * body. The last test builds the context from the embedded asset table on that thread. It then
 * compares every part with the constants the configuration headers define.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <thread>

#include "config/app_config.hpp"
#include "config/build_settings.hpp"
#include "config/context.hpp"
#include "config/context_thread.hpp"

namespace kestrelvane::config {
namespace {

// Returns 0 when the attributes cannot be read, so the EXPECT_GE in the first test fails instead
// of passing by accident.
std::size_t current_stack_size() {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
    std::size_t size = 0;
    pthread_attr_getstacksize(&attributes, &size);
    // Only reached after pthread_getattr_np succeeded, because the early return above skips the
    // cleanup of attributes that were never initialised.
    pthread_attr_destroy(&attributes);
    return size;
}

TEST(ContextThread, RunsTheBodyOnAThreadWithAnEightMebibyteStack) {
    std::size_t stack = 0;
    std::thread::id body_thread;
    // Linux limits a thread name to 16 bytes including the terminator, and "kv-context" fits in 10
    // characters.
    char name[16] = {};
    // The lambda writes through references that are read only after the call returns, so the
    // checks rely on the call finishing the body first.
    auto ran = run_on_thread_with_stack(CONTEXT_THREAD_STACK_BYTES, "kv-context", [&] {
        stack = current_stack_size();
        body_thread = std::this_thread::get_id();
        pthread_getname_np(pthread_self(), name, sizeof name);
    });
    ASSERT_TRUE(ran) << ran.error().message;
    EXPECT_EQ(CONTEXT_THREAD_STACK_BYTES, 8u * 1024u * 1024u);
    // GE rather than EQ because the system may round the requested stack size up.
    EXPECT_GE(stack, CONTEXT_THREAD_STACK_BYTES);
    EXPECT_NE(body_thread, std::this_thread::get_id());
    EXPECT_STREQ(name, "kv-context");
}

TEST(ContextThread, AStackTheSystemRefusesIsAnError) {
    bool ran_body = false;
    // A 1-byte stack is below the system minimum, so the thread cannot be created and the flag
    // must stay false.
    auto ran = run_on_thread_with_stack(1, "kv-context", [&] { ran_body = true; });
    EXPECT_FALSE(ran);
    EXPECT_FALSE(ran_body);
}

TEST(BuildContext, OnTheContextThreadYieldsTheWholeContext) {
    auto context = build_context_on_thread(AssetTable::embedded());
    ASSERT_TRUE(context) << context.error().message;

    EXPECT_EQ(context->product_name, "Kestrelvane");
    EXPECT_EQ(context->identifier, APP_IDENTIFIER);
    ASSERT_EQ(context->window_records.size(), 2u);
    EXPECT_EQ(context->window_records[0].label, "main");
    EXPECT_EQ(context->window_records[1].label, "capturePanel");
    ASSERT_NE(context->window_record("capturePanel"), nullptr);
    // The lookup is case-sensitive and returns a null pointer for an unknown label.
    EXPECT_FALSE(context->window_record("capturepanel"));
    EXPECT_EQ(context->content_security_policy, CONTENT_SECURITY_POLICY);
    EXPECT_EQ(context->plugin_settings.at("updater"), updater_config());
    EXPECT_EQ(context->plugin_settings.at("deep-link"), deep_link_config());

    ASSERT_TRUE(context->default_window_icon);
    EXPECT_EQ(context->default_window_icon->width, 128u);

    EXPECT_EQ(context->package.display_name, "Kestrelvane");
    EXPECT_EQ(context->package.version, "24.0.2");
    EXPECT_EQ(context->package.package_name, "kestrelvane-desktop");
    EXPECT_EQ(context->package.authors, AUTHORS);
    EXPECT_EQ(context->package.description, DESCRIPTION);

    ASSERT_TRUE(context->assets);
    EXPECT_EQ(context->assets->keys().size(), 6u);
    EXPECT_TRUE(context->assets->get("/index.html"));

    EXPECT_EQ(context->authority.manifests.size(), 19u);
    // The manifests map is ordered by name, and '_' sorts before lowercase letters in ASCII, so
    // the own manifest comes first.
    EXPECT_EQ(context->authority.manifests.begin()->first, "__app-acl__");
    EXPECT_EQ(context->authority.table.size(), 113u);
    EXPECT_TRUE(context->authority.denied_commands.empty());
    EXPECT_TRUE(context->authority.own_manifest_present);
}

}  // namespace
}  // namespace kestrelvane::config
