#pragma once

#include <functional>
#include <string>

// What a caller that only starts runs needs of them (the window shell): the outcome, the
// receiver it goes to, and the shape of a run; the run itself is in run.h.
namespace kobelin {

enum class Outcome { done, failed };
using OutcomeReceiver = std::function<void(Outcome)>;

// One run from keyword to outcome on the calling worker thread; never throws. The finished
// program passes search; tests pass runs they drive themselves.
using RunFunction =
    std::function<void(const std::string& keyword, const OutcomeReceiver& receiver)>;

}  // namespace kobelin
