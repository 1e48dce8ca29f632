#pragma once

// What only the kobelin_production* libraries define (extraction/production.cpp, compiled once
// per program variant with its own origin and trust store), not kobelin_extraction: link one
// of them to use these.
#include "extraction/run.h"

#include <string>

namespace kobelin {

// The fixed values of the finished program: the built-in origin and trust store, real waits,
// the local clock, the working directory, standard output and error.
RunEnvironment production_environment();

// The run as the finished program's workers execute it: search with production_environment().
void search(const std::string& keyword, const OutcomeReceiver& receiver);

}  // namespace kobelin
