#include "framework/gtk/guard_store.hpp"

#include <memory>
#include <optional>
#include <utility>

#include "framework/gtk/glib_ptr.hpp"
#include "support/crypto_digest.hpp"
#include "support/hex.hpp"

namespace framework::gtk {

namespace {

constexpr std::string_view kIdentifierPrefix = "local-host-guard-";

// One load-or-compile, kept alive by the pending WebKit call.
struct GuardJob {
    ObjectRef<WebKitUserContentFilterStore> store;
    std::string identifier;
    std::string rules;
    GuardReady done;
};

using JobPtr = std::unique_ptr<GuardJob>;

// WebKit takes a removal only with a callback.
void forget_removal(GObject* store, GAsyncResult* result, void*) {
    GError* raw = nullptr;
    (void)webkit_user_content_filter_store_remove_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &raw);
    GErrorPtr error(raw);
}

void remove_others(JobPtr job) {
    WebKitUserContentFilterStore* store = job->store.get();
    webkit_user_content_filter_store_fetch_identifiers(
        store, nullptr,
        [](GObject* source, GAsyncResult* result, void* data) {
            JobPtr job(static_cast<GuardJob*>(data));
            auto* store = WEBKIT_USER_CONTENT_FILTER_STORE(source);
            gchar** identifiers = webkit_user_content_filter_store_fetch_identifiers_finish(store, result);
            for (gchar** id = identifiers; id && *id; ++id) {
                const std::string_view name(*id);
                if (!name.starts_with(kIdentifierPrefix) || name == job->identifier) continue;
                // Nothing waits for the outcome: a list left behind is only space.
                webkit_user_content_filter_store_remove(store, *id, nullptr, &forget_removal, nullptr);
            }
            g_strfreev(identifiers);
        },
        job.release());
}

void compile(JobPtr job) {
    auto* rules = new std::string(job->rules);
    GBytesPtr source(g_bytes_new_with_free_func(
        rules->data(), rules->size(), [](void* p) { delete static_cast<std::string*>(p); }, rules));
    WebKitUserContentFilterStore* store = job->store.get();
    const std::string identifier = job->identifier;
    webkit_user_content_filter_store_save(
        store, identifier.c_str(), source.get(), nullptr,
        [](GObject* source, GAsyncResult* result, void* data) {
            JobPtr job(static_cast<GuardJob*>(data));
            GError* raw = nullptr;
            WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(
                WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &raw);
            GErrorPtr error(raw);
            auto done = std::move(job->done);
            if (filter) remove_others(std::move(job));
            done(filter, error ? error->message : "");
        },
        job.release());
}

}  // namespace

std::optional<std::string> guard_identifier(std::string_view rules) {
    auto digest = support::sha256(rules);
    if (!digest) return std::nullopt;
    return std::string(kIdentifierPrefix) + support::lower_hex(*digest);
}

void load_or_compile_guard(const std::filesystem::path& folder, std::string rules, GuardReady done) {
    auto job = std::make_unique<GuardJob>();
    job->store = ObjectRef<WebKitUserContentFilterStore>::adopt(webkit_user_content_filter_store_new(folder.c_str()));
    auto identifier = guard_identifier(rules);
    job->rules = std::move(rules);
    job->done = std::move(done);
    if (!identifier) {
        // Without a digest nothing stored can be trusted to match: compile.
        job->identifier = std::string(kIdentifierPrefix) + "unkeyed";
        compile(std::move(job));
        return;
    }
    job->identifier = std::move(*identifier);
    WebKitUserContentFilterStore* store = job->store.get();
    const std::string key = job->identifier;
    webkit_user_content_filter_store_load(
        store, key.c_str(), nullptr,
        [](GObject* source, GAsyncResult* result, void* data) {
            JobPtr job(static_cast<GuardJob*>(data));
            GError* raw = nullptr;
            WebKitUserContentFilter* filter = webkit_user_content_filter_store_load_finish(
                WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &raw);
            GErrorPtr error(raw);
            if (!filter) {
                compile(std::move(job));
                return;
            }
            job->done(filter, "");
        },
        job.release());
}

}  // namespace framework::gtk
