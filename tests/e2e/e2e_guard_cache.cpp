// The network guard's compiled rule list is kept in the user's cache folder
// under the digest of its rules: the first start compiles and stores it and
// clears lists of other rules, later starts load it unchanged, and a list
// that cannot be read is compiled again. A kept list that is damaged in any
// way is never loaded: a real page stays guarded and loads as usual. A kept
// folder that is not the user's alone, or that the user cannot write, is
// not used: the guard is compiled elsewhere and the page loads as usual.
//
// The program runs as an ordinary user (harness/ordinary_user.hpp), for
// whom permission bits hold, in a cache folder shared as a temporary folder
// is, where other users can make folders too.

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "framework/gtk/glib_ptr.hpp"
#include "framework/gtk/guard_store.hpp"
#include "framework/gtk/log_target.hpp"
#include "framework/gtk/network_guard.hpp"
#include "framework/gtk/web_context.hpp"
#include "framework/local_pages.hpp"
#include "harness/e2e.hpp"
#include "harness/loopback_listener.hpp"
#include "harness/ordinary_user.hpp"
#include "support/crypto_digest.hpp"
#include "support/hex.hpp"
#include "testing/tls/test_pki.hpp"

namespace {

namespace fs = std::filesystem;
using framework::gtk::WebContext;
using Clock = std::chrono::steady_clock;

constexpr const char* kIdentifier = "org.example.guard-cache";

// One cache folder and one temporary folder for the whole program: GLib
// reads XDG_CACHE_HOME and TMPDIR once.
class CacheHome final : public testing::Environment {
public:
    static const fs::path& path() { return folder_->path(); }
    // Where a guard that cannot be kept is compiled.
    static const fs::path& temporary() { return temporary_->path(); }
    // Gives files to root or another user; nullptr when this process is not
    // root, and so cannot.
    static const e2e::OrdinaryUser* user() { return user_.get(); }

    void SetUp() override {
        // First: only a process with a single thread can enter a namespace.
        auto user = e2e::OrdinaryUser::enter();
        ASSERT_TRUE(user.has_value()) << user.error().message;
        user_ = std::move(*user);
        ::umask(022);
        folder_ = new testing_tls::TempDir();
        temporary_ = new testing_tls::TempDir();
        fs::permissions(folder_->path(), fs::perms(01777));
        ASSERT_EQ(::setenv("XDG_CACHE_HOME", folder_->path().c_str(), 1), 0);
        ASSERT_EQ(::setenv("TMPDIR", temporary_->path().c_str(), 1), 0);
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
        log_ = e2e::LogCapture::install();
    }
    void TearDown() override {
        support::log::install(nullptr);
        // What belongs to others can only be removed by root.
        if (user_) {
            auto removed = user_->remove(folder_->path());
            EXPECT_TRUE(removed.has_value()) << removed.error().message;
        }
        delete folder_;
        delete temporary_;
        user_.reset();
    }

    static const e2e::LogCapture& log() { return *log_; }

private:
    static inline testing_tls::TempDir* folder_ = nullptr;
    static inline testing_tls::TempDir* temporary_ = nullptr;
    static inline std::unique_ptr<e2e::OrdinaryUser> user_;
    static inline std::shared_ptr<e2e::LogCapture> log_;
};
[[maybe_unused]] testing::Environment* const cache_home = testing::AddGlobalTestEnvironment(new CacheHome);

fs::path filters_folder(const std::string& identifier) {
    return CacheHome::path() / identifier / "content-filters";
}

// Runs the loop until `done`; false when `limit` passed first.
bool run_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30)) {
    bool late = false;
    const guint timer = g_timeout_add_seconds(
        static_cast<guint>(limit.count()),
        [](void* data) {
            *static_cast<bool*>(data) = true;
            return G_SOURCE_REMOVE;
        },
        &late);
    while (!done() && !late) g_main_context_iteration(nullptr, TRUE);
    if (!late) g_source_remove(timer);
    return done();
}

// A fresh context's guard, once ready; nullptr when it failed.
std::unique_ptr<WebContext> ready_context(bool& compiled_ok, const std::string& identifier = kIdentifier) {
    auto web = WebContext::create([](std::string_view) { return std::nullopt; }, false);
    EXPECT_TRUE(web.has_value());
    if (!web) return nullptr;
    (*web)->prepare_guard(identifier);
    std::optional<bool> ready;
    (*web)->when_ready([&](WebKitUserContentFilter* guard) { ready = guard != nullptr; });
    EXPECT_TRUE(run_until([&] { return ready.has_value(); })) << "the guard never became ready";
    compiled_ok = ready.value_or(false);
    return std::move(*web);
}

std::set<std::string> stored_identifiers(const fs::path& folder) {
    auto store = framework::gtk::ObjectRef<WebKitUserContentFilterStore>::adopt(
        webkit_user_content_filter_store_new(folder.c_str()));
    std::optional<std::set<std::string>> found;
    webkit_user_content_filter_store_fetch_identifiers(
        store.get(), nullptr,
        [](GObject* source, GAsyncResult* result, void* data) {
            auto& out = *static_cast<std::optional<std::set<std::string>>*>(data);
            gchar** ids = webkit_user_content_filter_store_fetch_identifiers_finish(
                WEBKIT_USER_CONTENT_FILTER_STORE(source), result);
            out.emplace();
            for (gchar** id = ids; id && *id; ++id) out->insert(*id);
            g_strfreev(ids);
        },
        &found);
    EXPECT_TRUE(run_until([&] { return found.has_value(); }));
    return found.value_or(std::set<std::string>{});
}

void save_list(const fs::path& folder, const std::string& identifier) {
    auto store = framework::gtk::ObjectRef<WebKitUserContentFilterStore>::adopt(
        webkit_user_content_filter_store_new(folder.c_str()));
    const std::string rules = R"([{"trigger":{"url-filter":"^https://old\\.example/"},"action":{"type":"block"}}])";
    framework::gtk::GBytesPtr source(g_bytes_new(rules.data(), rules.size()));
    bool saved = false;
    webkit_user_content_filter_store_save(
        store.get(), identifier.c_str(), source.get(), nullptr,
        [](GObject* store, GAsyncResult* result, void* data) {
            WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(
                WEBKIT_USER_CONTENT_FILTER_STORE(store), result, nullptr);
            if (filter) webkit_user_content_filter_unref(filter);
            *static_cast<bool*>(data) = true;
        },
        &saved);
    ASSERT_TRUE(run_until([&] { return saved; }));
}

std::string current_guard() {
    return framework::gtk::guard_identifier(framework::gtk::network_guard_rules()).value();
}

// Where WebKit keeps the list of `identifier` (its own naming, one file a list).
fs::path list_file(const fs::path& folder, const std::string& identifier) {
    return folder / ("ContentRuleList-" + identifier);
}

std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// The readable files beneath `folder` and their bytes.
std::map<std::string, std::string> readable_files(const fs::path& folder) {
    std::map<std::string, std::string> files;
    std::error_code error;
    for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        if (entry->is_regular_file(error) && ::access(entry->path().c_str(), R_OK) == 0) {
            files[entry->path().lexically_relative(folder)] = read_bytes(entry->path());
        }
    }
    return files;
}

TEST(E2eGuardCache, CompiledOnceKeptUnderTheRulesDigestAndRecompiledWhenUnreadable) {
    e2e::Watchdog watchdog(e2e::kTimeLimit);
    const fs::path folder = filters_folder(kIdentifier);
    const std::string current = current_guard();
    EXPECT_EQ(current.size(), std::string("local-host-guard-").size() + 64);

    // What an earlier version left: its own guard, and a list of someone else.
    fs::create_directories(folder);
    save_list(folder, "local-host-guard-0123456789abcdef");
    save_list(folder, "other-list");

    bool ok = false;
    auto first = ready_context(ok);
    ASSERT_TRUE(ok);
    std::set<std::string> expected{current, "other-list"};
    ASSERT_TRUE(run_until([&] { return stored_identifiers(folder) == expected; }))
        << "the earlier guard was not cleared: " << testing::PrintToString(stored_identifiers(folder));
    const fs::path file = list_file(folder, current);
    ASSERT_TRUE(fs::is_regular_file(file));
    const auto compiled_at = fs::last_write_time(file);
    first.reset();

    // A later start loads what is there.
    auto second = ready_context(ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(fs::last_write_time(file), compiled_at) << "compiled again although it was kept";
    second.reset();

    // A damaged list is compiled again and stored anew.
    write_bytes(file, "not a compiled rule list");
    auto third = ready_context(ok);
    ASSERT_TRUE(ok);
    EXPECT_NE(fs::file_size(file), std::string("not a compiled rule list").size());
    third.reset();
}

// ---- damaged caches under a real page

// What a start finds in place of the kept list (or of its folder).
struct Damage {
    std::string name;
    std::function<void(const fs::path& folder, const fs::path& list)> apply;
    bool damaged = true;  // false: the kept list is sound and loaded as it is
};

void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

Damage flipped_at(std::ptrdiff_t offset) {
    return {fmt::format("ByteFlippedAt{}", offset), [offset](const fs::path&, const fs::path& list) {
                std::string bytes = read_bytes(list);
                ASSERT_LT(offset, static_cast<std::ptrdiff_t>(bytes.size()));
                bytes[static_cast<std::size_t>(offset)] ^= static_cast<char>(0xff);
                write_bytes(list, bytes);
            }};
}

const std::vector<Damage>& damages() {
    static const std::vector<Damage> table = {
        {"Intact", [](const fs::path&, const fs::path&) {}, false},
        flipped_at(8),
        flipped_at(600),
        flipped_at(829),
        flipped_at(925),
        {"LastByteFlipped",
         [](const fs::path&, const fs::path& list) {
             std::string bytes = read_bytes(list);
             bytes.back() ^= static_cast<char>(0xff);
             write_bytes(list, bytes);
         }},
        {"TruncatedToHalf",
         [](const fs::path&, const fs::path& list) { fs::resize_file(list, fs::file_size(list) / 2); }},
        {"AllZeros",
         [](const fs::path&, const fs::path& list) { write_bytes(list, std::string(fs::file_size(list), '\0')); }},
        {"GarbageAppended",
         [](const fs::path&, const fs::path& list) {
             std::ofstream(list, std::ios::binary | std::ios::app) << "appended by a stray tool\n";
         }},
        {"DirectoryInPlace",
         [](const fs::path&, const fs::path& list) {
             fs::remove(list);
             fs::create_directories(list / "inside");
         }},
        {"FifoInPlace",
         [](const fs::path&, const fs::path& list) {
             fs::remove(list);
             ASSERT_EQ(::mkfifo(list.c_str(), 0600), 0);
         }},
        {"SymlinkToDevZero",
         [](const fs::path&, const fs::path& list) {
             fs::remove(list);
             fs::create_symlink("/dev/zero", list);
         }},
        {"FolderIsAFile",
         [](const fs::path& folder, const fs::path&) {
             fs::remove_all(folder);
             write_bytes(folder, "a file where the folder belongs");
         }},
    };
    return table;
}

constexpr const char* kPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>guarded</title></head><body><p>guarded</p></body></html>)";

// Generous: a page that is not up by then hangs (the shell's watchdog took 60 s).
constexpr std::chrono::seconds kPageLimit{20};

// What one start showed: the guard made from the kept cache, the page
// loaded under it, and the page's two requests.
struct PageRun {
    bool guard_ready = false;
    bool guard_missing = false;
    bool loaded = false;
    bool web_process_ended = false;
    std::optional<nlohmann::json> probes;
    std::chrono::milliseconds took{0};
};

// One window and web process for the whole table. Each start makes its
// guard in a context of its own, as the backend does before any page loads;
// the page then takes it in place of the previous one and loads again.
class GuardedPage {
public:
    GuardedPage() {
        auto web = WebContext::create(
            [](std::string_view) -> std::optional<framework::AssetResponse> {
                return framework::AssetResponse{200, "text/html", kPage, {}};
            },
            false);
        EXPECT_TRUE(web.has_value());
        if (web) context_ = std::move(*web);
        content_ = framework::gtk::ObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_ ? context_->get() : nullptr,
                                             "user-content-manager", content_.get(), nullptr));
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
        gtk_widget_show_all(window_);
        g_signal_connect(view_, "web-process-terminated",
                         G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, GuardedPage* self) {
                             if (self->run_) self->run_->web_process_ended = true;
                         }),
                         this);
        g_signal_connect(view_, "load-changed",
                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, GuardedPage* self) {
                             if (event == WEBKIT_LOAD_FINISHED && self->run_) self->run_->loaded = true;
                         }),
                         this);
    }

    ~GuardedPage() {
        g_signal_handlers_disconnect_by_data(view_, this);
        gtk_widget_destroy(window_);
    }

    GuardedPage(const GuardedPage&) = delete;
    GuardedPage& operator=(const GuardedPage&) = delete;

    PageRun start(const std::string& identifier, std::uint16_t guarded_port, std::uint16_t control_port) {
        PageRun run;
        run_ = &run;
        auto guard_context = WebContext::create([](std::string_view) { return std::nullopt; }, false);
        EXPECT_TRUE(guard_context.has_value());
        if (!guard_context) return run;

        const auto started = Clock::now();
        (*guard_context)->prepare_guard(identifier);
        (*guard_context)->when_ready([&](WebKitUserContentFilter* guard) {
            run.guard_ready = true;
            run.guard_missing = guard == nullptr;
            if (!guard) return;
            webkit_user_content_manager_remove_all_filters(content_.get());
            webkit_user_content_manager_add_filter(content_.get(), guard);
            webkit_web_view_load_uri(view_, framework::local_page_url("/index.html").c_str());
        });
        const bool page_up =
            run_until([&] { return run.loaded || run.guard_missing || run.web_process_ended; }, kPageLimit);
        if (page_up && run.loaded && !run.web_process_ended) run.probes = probe(run, guarded_port, control_port);
        run.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
        run_ = nullptr;
        return run;
    }

private:
    // Asks for the guarded host and for a control host from the page.
    std::optional<nlohmann::json> probe(const PageRun& run, std::uint16_t guarded_port, std::uint16_t control_port) {
        const std::string script = fmt::format(
            R"JS(
async function reached(url) {{
  try {{ await fetch(url, {{ mode: "no-cors", cache: "no-store" }}); return "loaded"; }}
  catch (error) {{ return "failed"; }}
}}
return JSON.stringify({{ guarded: await reached({}), control: await reached({}) }});
)JS",
            nlohmann::json(fmt::format("http://app.localhost:{}/probe", guarded_port)).dump(),
            nlohmann::json(fmt::format("http://127.0.0.1:{}/control", control_port)).dump());
        std::optional<std::string> answer;
        webkit_web_view_call_async_javascript_function(
            view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, void* data) {
                auto& out = *static_cast<std::optional<std::string>*>(data);
                GError* raw = nullptr;
                JSCValue* value =
                    webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &raw);
                framework::gtk::GErrorPtr error(raw);
                if (value && jsc_value_is_string(value)) {
                    framework::gtk::GCharPtr text(jsc_value_to_string(value));
                    out = text.get();
                } else {
                    out = std::string(error ? error->message : "no answer");
                }
                if (value) g_object_unref(value);
            },
            &answer);
        run_until([&] { return answer.has_value() || run.web_process_ended; }, kPageLimit);
        if (!answer) return std::nullopt;
        auto parsed = nlohmann::json::parse(*answer, nullptr, false);
        if (parsed.is_discarded()) return nlohmann::json{{"error", *answer}};
        return parsed;
    }

    std::unique_ptr<WebContext> context_;
    framework::gtk::ObjectRef<WebKitUserContentManager> content_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    PageRun* run_ = nullptr;  // the start under way
};

// What sound starts leave in a cache folder, file by file: a first start
// compiles and keeps the guard, a second one loads it.
const std::map<std::string, std::string>& pristine() {
    static const std::map<std::string, std::string> files = [] {
        std::map<std::string, std::string> found;
        for (int start = 0; start < 2; ++start) {
            bool ok = false;
            auto web = ready_context(ok, "org.example.guard-cache.pristine");
            EXPECT_TRUE(ok);
        }
        for (const auto& entry : fs::directory_iterator(filters_folder("org.example.guard-cache.pristine"))) {
            if (entry.is_regular_file()) found[entry.path().filename()] = read_bytes(entry.path());
        }
        EXPECT_TRUE(found.contains(list_file({}, current_guard()).filename()));
        return found;
    }();
    return files;
}

// A table of starts, each under one page (GuardedPage) shared by the table.
template <class Row>
class PageTable : public testing::TestWithParam<Row> {
protected:
    static void SetUpTestSuite() {
        ASSERT_FALSE(pristine().empty());
        page = new GuardedPage();
    }

    static void TearDownTestSuite() {
        delete page;
        page = nullptr;
        // A last start comes after the records still being written, so the
        // cache folder can go with nothing writing into it.
        bool ok = false;
        ready_context(ok, "org.example.guard-cache.pristine");
    }

    // Starts the page over the kept guard of `identifier`, and checks that
    // the guard held and the page loaded.
    void start_guarded(const std::string& identifier) const {
        e2e::LoopbackListener guarded;
        e2e::LoopbackListener control;
        ASSERT_NE(page, nullptr);
        const PageRun run = page->start(identifier, guarded.port(), control.port());
        // A reader stuck opening a FIFO would hold WebKit's store queue for
        // the rows after this one: a writer that comes and goes releases it.
        const fs::path list = list_file(filters_folder(identifier), current_guard());
        if (struct stat fifo {}; ::lstat(list.c_str(), &fifo) == 0 && S_ISFIFO(fifo.st_mode)) {
            if (const int writer = ::open(list.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); writer >= 0) {
                ::close(writer);
            }
        }
        std::cout << testing::PrintToString(this->GetParam()) << ": the page was up and probed in "
                  << run.took.count() << " ms\n";

        ASSERT_TRUE(run.guard_ready) << "the guard was not ready within " << kPageLimit.count() << " s";
        ASSERT_FALSE(run.guard_missing) << "the guard could not be made, so no page loads";
        ASSERT_FALSE(run.web_process_ended) << "the web process ended";
        ASSERT_TRUE(run.loaded) << "the page did not load within " << kPageLimit.count() << " s";
        ASSERT_TRUE(run.probes.has_value()) << "the page's requests never finished";
        EXPECT_EQ(run.probes->value("guarded", ""), "failed") << run.probes->dump();
        EXPECT_EQ(guarded.connections(), 0) << "a request for the guarded host reached the network";
        EXPECT_GE(control.connections(), 1) << "the control request did not pass: " << run.probes->dump();
    }

    static inline GuardedPage* page = nullptr;
};

using DamagedCache = PageTable<Damage>;

TEST_P(DamagedCache, NeverLoadedTheGuardHoldsAndThePageLoadsAsUsual) {
    e2e::Watchdog watchdog(e2e::kTimeLimit);
    const Damage& damage = GetParam();
    const std::string identifier = "org.example.guard-cache." + damage.name;
    const fs::path folder = filters_folder(identifier);
    const fs::path list = list_file(folder, current_guard());
    fs::create_directories(folder);
    for (const auto& [name, bytes] : pristine()) write_bytes(folder / name, bytes);
    ASSERT_NO_FATAL_FAILURE(damage.apply(folder, list));

    ASSERT_NO_FATAL_FAILURE(start_guarded(identifier));

    // The damage is gone: what is kept now is today's list, as compiled.
    struct stat info {};
    ASSERT_EQ(::lstat(list.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_TRUE(read_bytes(list) == pristine().at(list.filename())) << "the kept list is not today's";
    EXPECT_EQ(CacheHome::log().contains(support::log::Level::Warn, framework::gtk::kLogTarget, folder.string()),
              damage.damaged)
        << "a Warn record naming " << folder;
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedCache, testing::ValuesIn(damages()),
                         [](const testing::TestParamInfo<Damage>& info) { return info.param.name; });

// ---- kept folders that are not the user's alone, or cannot be written

// Where a start of the row's identifier keeps its guard, and what stands around it.
struct Place {
    fs::path app;     // the identifier's folder in the cache folder
    fs::path folder;  // the kept folder in it
    fs::path theirs;  // another user's folder the row makes, beside or in place of the kept one
    const e2e::OrdinaryUser* user = nullptr;
};

struct Refused {
    std::string name;
    std::function<void(const Place&)> make;
    std::string reason;        // told in the last Warn record that names the folder
    bool gives_away = true;    // gives files to root or another user
    std::size_t warnings = 1;  // Warn records that name the folder
};

void PrintTo(const Refused& row, std::ostream* out) { *out << row.name; }

void make_folder(const fs::path& folder, fs::perms mode) {
    ASSERT_TRUE(fs::create_directory(folder)) << folder;
    fs::permissions(folder, mode);
}

// A kept guard as a start of `owner` leaves it, given to them.
void kept_by(const Place& at, e2e::OrdinaryUser::Owner owner) {
    ASSERT_NO_FATAL_FAILURE(make_folder(at.app, fs::perms(0700)));
    ASSERT_NO_FATAL_FAILURE(make_folder(at.folder, fs::perms(0700)));
    for (const auto& [name, bytes] : pristine()) write_bytes(at.folder / name, bytes);
    auto given = at.user->give(at.folder, owner, 0700);
    ASSERT_TRUE(given.has_value()) << given.error().message;
}

// A list of other rules, stored under today's guard with a record that
// matches it, in a folder `top` of another user that anyone can read.
void others_rules_in(const fs::path& folder, const Place& at, const fs::path& top) {
    save_list(folder, current_guard());
    const fs::path list = list_file(folder, current_guard());
    const auto digest = support::sha256(read_bytes(list));
    ASSERT_TRUE(digest.has_value());
    write_bytes(folder / (current_guard() + ".sha256"), support::lower_hex(*digest) + "\n");
    for (const auto& entry : fs::directory_iterator(folder)) fs::permissions(entry.path(), fs::perms(0644));
    auto given = at.user->give(top, e2e::OrdinaryUser::Owner::OtherUser, 0755);
    ASSERT_TRUE(given.has_value()) << given.error().message;
}

const std::vector<Refused>& refused() {
    using Owner = e2e::OrdinaryUser::Owner;
    static const std::vector<Refused> table = {
        // As a start under `sudo -E` leaves it.
        {"RootOwned0700", [](const Place& at) { kept_by(at, Owner::Root); }, "belongs to another user"},
        {"ReadOnlyWithoutTheList",
         [](const Place& at) {
             ASSERT_NO_FATAL_FAILURE(make_folder(at.app, fs::perms(0700)));
             ASSERT_NO_FATAL_FAILURE(make_folder(at.folder, fs::perms(0500)));
         },
         "cannot read and write", false},
        {"OwnedByAnotherUser", [](const Place& at) { kept_by(at, Owner::OtherUser); }, "belongs to another user"},
        // The cache folder is shared, and another user made the identifier's folder first.
        {"AnotherUsersRulesInASharedCache",
         [](const Place& at) {
             ASSERT_NO_FATAL_FAILURE(make_folder(at.app, fs::perms(0755)));
             ASSERT_NO_FATAL_FAILURE(make_folder(at.folder, fs::perms(0755)));
             ASSERT_NO_FATAL_FAILURE(others_rules_in(at.folder, at, at.app));
         },
         "belongs to another user"},
        {"LinkToAnotherUsersFolder",
         [](const Place& at) {
             ASSERT_NO_FATAL_FAILURE(make_folder(at.theirs, fs::perms(0755)));
             ASSERT_NO_FATAL_FAILURE(others_rules_in(at.theirs, at, at.theirs));
             ASSERT_NO_FATAL_FAILURE(make_folder(at.app, fs::perms(0700)));
             fs::create_directory_symlink(at.theirs, at.folder);
         },
         "symbolic link"},
        // Sound to look at, but the guard cannot be compiled there.
        {"RootsFolderInPlaceOfTheList",
         [](const Place& at) {
             ASSERT_NO_FATAL_FAILURE(make_folder(at.app, fs::perms(0700)));
             ASSERT_NO_FATAL_FAILURE(make_folder(at.folder, fs::perms(0700)));
             const fs::path list = list_file(at.folder, current_guard());
             ASSERT_NO_FATAL_FAILURE(make_folder(list, fs::perms(0755)));
             write_bytes(list / "inside", "root's");
             auto given = at.user->give(list, Owner::Root, 0755);
             ASSERT_TRUE(given.has_value()) << given.error().message;
         },
         "could not be compiled there", true, 2},
    };
    return table;
}

using RefusedFolder = PageTable<Refused>;

TEST_P(RefusedFolder, NotUsedTheGuardHoldsAndThePageLoadsAsUsual) {
    e2e::Watchdog watchdog(e2e::kTimeLimit);
    const Refused& row = GetParam();
    if (row.gives_away && !CacheHome::user()) GTEST_SKIP() << "giving files to root or another user needs root";
    const std::string identifier = "org.example.guard-cache." + row.name;
    const Place at{CacheHome::path() / identifier, filters_folder(identifier),
                   CacheHome::path() / ("theirs." + row.name), CacheHome::user()};
    ASSERT_NO_FATAL_FAILURE(row.make(at));
    const fs::path others = fs::exists(at.theirs) ? at.theirs : at.folder;
    const auto theirs = readable_files(others);

    ASSERT_NO_FATAL_FAILURE(start_guarded(identifier));

    const auto warned = CacheHome::log().messages(support::log::Level::Warn, framework::gtk::kLogTarget,
                                                  at.folder.string());
    ASSERT_EQ(warned.size(), row.warnings) << "Warn records naming " << at.folder << ": "
                                           << testing::PrintToString(warned);
    EXPECT_NE(warned.back().find(row.reason), std::string::npos) << warned.back();
    EXPECT_EQ(readable_files(others), theirs) << "another user's folder was changed";
    // The guard compiled for this start alone went with it.
    for (const auto& entry : fs::directory_iterator(CacheHome::temporary())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("webview-filters-")) << entry.path();
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, RefusedFolder, testing::ValuesIn(refused()),
                         [](const testing::TestParamInfo<Refused>& info) { return info.param.name; });

}  // namespace
