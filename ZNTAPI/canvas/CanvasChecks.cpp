#include "canvas/CanvasChecks.h"

#include <cstdio>

namespace ZNT::Canvas {

void ReportCheck(const char* expression, const char* message) noexcept
{
    // Until the check facility of the runtime is linked in, failed preconditions go to
    // the error stream in the facility's format; the status is what callers rely on.
    std::fprintf(stderr, "ZNTAPI check failed: %s: %s\n", expression, message);
}

} // namespace ZNT::Canvas
