// Writes the shell's local pages, exactly as the shell serves them, into a
// folder for the other programs of the comparison: each file's bytes under
// its key, and the content security policy sent with index.html in csp.txt.
// Usage: bench_page_export FOLDER

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "config/app_config.hpp"
#include "config/asset_table.hpp"
#include "framework/local_pages.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::filesystem::create_directories(folder);
    const auto assets = kestrelvane::config::AssetTable::embedded();
    const std::string policy(kestrelvane::config::CONTENT_SECURITY_POLICY);
    for (const auto& key : assets.keys()) {
        auto answer = framework::serve_local_page(&assets, policy, framework::local_page_url(key));
        if (answer.status != 200) {
            std::fprintf(stderr, "%s: status %d\n", key.c_str(), answer.status);
            return 1;
        }
        std::ofstream(folder / key.substr(1), std::ios::binary) << answer.body;
        if (key == "/index.html") std::ofstream(folder / "csp.txt") << answer.headers.at("Content-Security-Policy");
    }
    return 0;
}
