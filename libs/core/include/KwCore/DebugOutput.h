// Debug output: one replaceable sink for debug lines and assertion reports.
//
// Silent by default; ZNTAPI_DEBUG_OUTPUT=1 in the environment sends the lines to stderr.
// Tests install a sink of their own to see what the library reports.
#pragma once

#include <string_view>

namespace Kw {

// Receives one piece of text (UTF-8), usually a line ending in "\n".
using DebugSink = void (*)(std::string_view text);

// Null restores the default sink.
void SetDebugSink(DebugSink sink) noexcept;
// Whether output goes anywhere (a sink was set, or the variable asks for stderr).
bool IsDebugOutputEnabled() noexcept;
void WriteDebugOutput(std::string_view text) noexcept;

} // namespace Kw
