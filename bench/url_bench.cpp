// Parse rate of the URL parser over the corpus of URLs the shell sees (bench/url_corpus.txt).
// scripts/bench-url.sh runs the same corpus through Node's URL for comparison.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/url/url.hpp"

namespace {

struct Entry {
    std::string input;
    std::string base;  // empty: parsed on its own
};

std::vector<Entry> load_corpus() {
    const std::filesystem::path path = KV_URL_CORPUS;
    std::ifstream file(path);
    std::vector<Entry> entries;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line.front() == '#') continue;
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) {
            entries.push_back({line, {}});
        } else {
            entries.push_back({line.substr(0, tab), line.substr(tab + 1)});
        }
    }
    return entries;
}

// Like `new URL(input, base)`, the base text is parsed for every entry that has one.
std::size_t parse_entry(const Entry& entry) {
    if (entry.base.empty()) {
        const auto url = support::url::parse(entry.input);
        return url ? url->href().size() : 0;
    }
    const auto base = support::url::parse(entry.base);
    if (!base) return 0;
    const auto url = support::url::parse(entry.input, &*base);
    return url ? url->href().size() : 0;
}

void BM_ParseCorpus(benchmark::State& state) {
    const auto corpus = load_corpus();
    if (corpus.empty()) {
        state.SkipWithError("url_corpus.txt is missing or empty");
        return;
    }
    for (const auto& entry : corpus) {
        if (parse_entry(entry) == 0) {
            state.SkipWithError(("corpus URL does not parse: " + entry.input).c_str());
            return;
        }
    }
    for (auto _ : state) {
        std::size_t total = 0;
        for (const auto& entry : corpus) total += parse_entry(entry);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * corpus.size()));
    state.counters["corpus_urls"] = static_cast<double>(corpus.size());
}
BENCHMARK(BM_ParseCorpus);

}  // namespace

BENCHMARK_MAIN();
