#pragma once

#include <cstdio>
#include <cstdlib>

namespace kobelin::fuzz {

// A broken invariant is a finding: abort, so that libFuzzer keeps the input as a crash.
inline void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

}  // namespace kobelin::fuzz
