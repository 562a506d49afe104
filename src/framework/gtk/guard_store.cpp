#include "framework/gtk/guard_store.hpp"

#include <memory>
#include <optional>
#include <utility>

#include "framework/gtk/glib_ptr.hpp"
#include "framework/gtk/guard_cache.hpp"
#include "framework/gtk/log_target.hpp"
#include "support/crypto_digest.hpp"
#include "support/hex.hpp"
#include "support/log.hpp"

namespace framework::gtk {

namespace {

constexpr std::string_view kIdentifierPrefix = "local-host-guard-";
constexpr std::string_view kFreshFolderPrefix = "webview-filters-";

// One load-or-compile, kept alive by the pending WebKit call or file work.
struct GuardJob {
    ObjectRef<WebKitUserContentFilterStore> store;
    std::filesystem::path folder;
    std::string identifier;
    bool kept = true;  // checked before loading, recorded once compiled
    std::string rules;
    GuardReady done;
    // Handed to the file worker and back; only one side at a time.
    void (*work)(GuardJob&) = nullptr;
    void (*then)(std::unique_ptr<GuardJob>) = nullptr;
    GMainContext* loop = nullptr;
    KeptList found;
    std::string record_error;
};

using JobPtr = std::unique_ptr<GuardJob>;

// All file work of kept guards runs on one worker thread, in the order it
// was asked for: a start's check never overtakes an earlier record.
GThreadPool* file_worker() {
    static GThreadPool* const pool = g_thread_pool_new(
        [](void* data, void*) {
            auto* job = static_cast<GuardJob*>(data);
            job->work(*job);
            // A source of its own: invoking could run `then` right here.
            GSource* back = g_idle_source_new();
            g_source_set_priority(back, G_PRIORITY_DEFAULT);
            g_source_set_callback(
                back,
                [](void* data) {
                    JobPtr job(static_cast<GuardJob*>(data));
                    g_main_context_unref(std::exchange(job->loop, nullptr));
                    auto then = job->then;
                    then(std::move(job));
                    return G_SOURCE_REMOVE;
                },
                job, nullptr);
            g_source_attach(back, job->loop);
            g_source_unref(back);
        },
        nullptr, 1, FALSE, nullptr);
    return pool;
}

// Runs `work` on the file worker, then `then` back on the calling loop.
void off_loop(JobPtr job, void (*work)(GuardJob&), void (*then)(JobPtr)) {
    job->work = work;
    job->then = then;
    job->loop = g_main_context_ref_thread_default();
    // Without a new thread the job waits in the queue for one.
    (void)g_thread_pool_push(file_worker(), job.release(), nullptr);
}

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

void record(GuardJob& job) {
    auto written = record_kept_list(job.folder, job.identifier, kIdentifierPrefix);
    if (!written) job.record_error = written.error().message;
}

void recorded(JobPtr job) {
    if (!job->record_error.empty()) {
        // Only the next start pays: it compiles again.
        support::log::warn(kLogTarget, "could not record the digest of the network guard compiled in " +
                                           job->folder.string() + ": " + job->record_error);
    }
    remove_others(std::move(job));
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
            if (filter && job->kept) {
                // Recorded (with its flushes to disk) while the guard is
                // already in use; asked for first, so a later start sees it.
                off_loop(std::move(job), &record, &recorded);
            } else if (filter) {
                remove_others(std::move(job));
            }
            done(filter, error ? error->message : "");
        },
        job.release());
}

void load(JobPtr job) {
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

void check(GuardJob& job) { job.found = check_kept_list(job.folder, job.identifier); }

void checked(JobPtr job) {
    switch (job->found.state) {
        case KeptList::State::Sound:
            load(std::move(job));
            return;
        case KeptList::State::Damaged:
            support::log::warn(kLogTarget, "discarded the network guard kept in " + job->folder.string() + " (" +
                                               job->found.reason + "); compiling it again");
            break;
        case KeptList::State::Unrecorded:
            support::log::info(kLogTarget, "the network guard kept in " + job->folder.string() +
                                               " has no digest record; compiling it again");
            break;
        case KeptList::State::Missing:
            break;
    }
    compile(std::move(job));
}

}  // namespace

support::Result<os::HeldFolder> make_fresh_guard_folder() {
    return os::HeldFolder::make(g_get_tmp_dir(), kFreshFolderPrefix);
}

void remove_left_fresh_guard_folders() {
    // A job of file work alone, in the temporary folder.
    auto job = std::make_unique<GuardJob>();
    job->folder = g_get_tmp_dir();
    off_loop(
        std::move(job), [](GuardJob& job) { os::remove_left_held_folders(job.folder, kFreshFolderPrefix); },
        [](JobPtr) {});
}

std::optional<std::string> guard_identifier(std::string_view rules) {
    auto digest = support::sha256(rules);
    if (!digest) return std::nullopt;
    return std::string(kIdentifierPrefix) + support::lower_hex(*digest);
}

void load_or_compile_guard(const std::filesystem::path& folder, GuardFolder kind, std::string rules,
                           GuardReady done) {
    auto job = std::make_unique<GuardJob>();
    job->store = ObjectRef<WebKitUserContentFilterStore>::adopt(webkit_user_content_filter_store_new(folder.c_str()));
    job->folder = folder;
    auto identifier = guard_identifier(rules);
    job->rules = std::move(rules);
    job->done = std::move(done);
    // Without a digest nothing stored can be trusted to match: compile.
    job->identifier = identifier ? std::move(*identifier) : std::string(kIdentifierPrefix) + "unkeyed";
    job->kept = identifier && kind == GuardFolder::Kept;
    if (!job->kept) {
        compile(std::move(job));
        return;
    }
    // WebKit would load whatever lies there: only a list checked against
    // its record is loaded.
    off_loop(std::move(job), &check, &checked);
}

}  // namespace framework::gtk
