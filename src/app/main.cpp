#include "lib/run.hpp"

int main(int argc, char** argv) { return kestrelvane::run(argc, argv); }
