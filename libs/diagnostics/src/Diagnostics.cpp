/*
 * Reports trouble to the outside: fatal errors and user warnings go to stderr, while dump comments
 * and event-log lines go through the debug output and vanish when that is off. It also looks up
 * the built-in resource strings and the program's name. The reporting calls that build strings
 * swallow exceptions, so a message may be lost when memory runs out, but the caller carries on.
 */
#include "TOLQLib/Diagnostics.h"

#include "KwCore/DebugOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace TOLQCore {

namespace {

struct ResourceString
{
    unsigned id;
    Kw::StringView text;
};

constexpr ResourceString kStrings[] = {
    {101, u"Custom"},
    {102, u"Disable Color Management"},
    {103, u"Prepress"},
    {104, u"Web Publishing"},
    {105, u"Little CMS (embedded)"},
    {106, u"Microsoft ICM (OS default)"},
    {107,
        u"The color profiles required by %s were not accessible, possibly blocked by security or anti-virus "
        u"software.\r\nIn Windows Settings, in the Apps & features area, Modify the installation with the Repair "
        u"option to repair the installation."},
};

} // namespace

void FailFast(std::string_view message, int code, const void*) noexcept
{
    // The message need not end in a zero, hence the explicit length.
    std::fprintf(stderr, "Fatal error (%d): %.*s\n", code, static_cast<int>(message.size()), message.data());
    // abort need not flush streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

Kw::String GetDisplayName()
{
    // Declared by <cerrno> on this platform; a local extern would name a namespace member.
    return Kw::FromUtf8(program_invocation_short_name ? program_invocation_short_name : "");
}

void WriteDumpComment(std::string_view comment) noexcept
{
    try {
        Kw::WriteDebugOutput(std::string("Dump comment: ").append(comment).append("\n"));
    } catch (...) { }
}

// The view refers to static text and stays valid. String 107 is returned with its %s still in
// place for the caller to fill.
Kw::StringView LoadResourceString(unsigned id) noexcept
{
    for (const auto& entry : kStrings)
        if (entry.id == id)
            return entry.text;
    return {};
}

} // namespace TOLQCore

namespace SystemWarning {

void Show(Kw::StringView text, int, unsigned) noexcept
{
    try {
        std::string line = "Warning: " + Kw::ToUtf8(text);
        // Text that already ends in a line break gets no second one.
        if (line.empty() || line.back() != '\n')
            line += '\n';
        std::fwrite(line.data(), 1, line.size(), stderr);
    } catch (...) { }
}

} // namespace SystemWarning

namespace EventLog {

bool IsEnabled() noexcept
{
    return Kw::IsDebugOutputEnabled();
}

void Write(EventType type, std::string_view text) noexcept
{
    // Indexed by EventType, so the order must follow the enumeration: Warning is 1 and picks
    // "Warning: ". A new type needs an entry here too.
    static constexpr const char* kPrefixes[] = {"Information: ", "Warning: ", "Error: "};
    try {
        // Unlike WriteDumpComment, this adds no line break; the text must bring its own.
        Kw::WriteDebugOutput(std::string(kPrefixes[static_cast<int>(type)]).append(text));
    } catch (...) { }
}

} // namespace EventLog
