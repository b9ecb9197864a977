#pragma once
// The fuzzers' one oracle: a property that does not hold stops the run with libFuzzer's crash
// report and the input that broke it.

#include <cstdlib>

inline void Check(bool condition) {
    if (!condition) std::abort();
}
