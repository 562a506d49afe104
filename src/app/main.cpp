/*
 * Entry point that hands the whole program to kestrelvane::run.
 */
#include "lib/run.hpp"

int main() { kestrelvane::run(); }
