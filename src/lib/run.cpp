#include "lib/run.hpp"

#include <cstdio>

namespace kestrelvane {

int run(int, char**) {
    std::printf("Kestrelvane 24.0.2\n");
    return 0;
}

}  // namespace kestrelvane
