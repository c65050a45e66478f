#pragma once

// How many times the program has called operator new so far. Linking AllocationCount.cpp replaces the global
// operator new of the benchmark with one that counts, so that a benchmark can show a path that allocates nothing.
long allocationCount();
