// The canvas core's precondition checks: each reports its text once through the
// library's check facility and answers its failure status.
#pragma once

#include <KwCore/Status.h>

namespace ZNT::Canvas {

// Reports a failed precondition (expression text and message).
void ReportCheck(const char* expression, const char* message) noexcept;

} // namespace ZNT::Canvas

// Returns hr from the enclosing function when condition is false, after reporting it.
#define CANVAS_CHECK_RETURN(condition, message, hr)                                                                    \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            ::ZNT::Canvas::ReportCheck(#condition, message);                                                           \
            return (hr);                                                                                               \
        }                                                                                                              \
    } while (false)
