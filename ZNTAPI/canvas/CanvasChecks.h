// The canvas core's precondition checks: each reports its text through the
// library's check facility and answers its failure status.
#pragma once

#include <KwCore/Assert.h>
#include <KwCore/Status.h>

// Returns hr from the enclosing function when condition is false, after reporting it.
#define CANVAS_CHECK_RETURN(condition, message, hr) KW_ASSERT_RETURN(condition, KW_WIDE(message), hr)
