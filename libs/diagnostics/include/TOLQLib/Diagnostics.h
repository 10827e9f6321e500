// Diagnostics: the event log, system warnings, fail-fast and the compiled-in
// resource strings.
//
// The event log and dump comments go to the debug sink (KwCore/DebugOutput.h) and so
// are silent by default; a system warning goes to stderr; fail-fast aborts.
#pragma once

#include "KwCore/Strings.h"

#include <ZNTBase.h>

#include <string_view>

namespace TOLQCore {

// Ends the process at once (abort) after writing message to stderr. Never returns.
[[noreturn]] void FailFast(std::string_view message, int code, const void* exceptionRecord) noexcept;
// The host application's display name (the program's file name).
Kw::String GetDisplayName();
// A comment for a crash dump; written to the debug sink.
void WriteDumpComment(std::string_view comment) noexcept;

// Resource strings 101 to 107; empty for any other number.
Kw::StringView LoadResourceString(unsigned id) noexcept;

} // namespace TOLQCore

namespace SystemWarning {

// Shows a warning to the user: on stderr, one line per line of text.
// severity and flags are kept for the caller's sake and change nothing here.
void Show(Kw::StringView text, int severity, unsigned flags) noexcept;

} // namespace SystemWarning

namespace EventLog {

enum class EventType
{
    Information,
    Warning,
    Error,
};

// Whether event-log lines go anywhere (the debug sink is enabled).
bool IsEnabled() noexcept;
void Write(EventType type, std::string_view text) noexcept;

} // namespace EventLog
