/*
 * Formats debug text and passes it on only while debug output is enabled. Failures such as lack of
 * memory drop the message, since these functions must not throw.
 */
#include "ZNTAPILib/DebugPrint.h"

#include "KwCore/DebugOutput.h"
#include "KwCore/Strings.h"

#include <cstdarg>
#include <cstdio>
#include <string>

void OutputDebugPrintf(const char* format, ...) noexcept
{
    if (!format || !Kw::IsDebugOutputEnabled())
        return;
    char inlineBuffer[512];
    va_list arguments;
    va_start(arguments, format);
    va_list copy;
    // The first vsnprintf uses up arguments, so a second pass needs its own copy.
    va_copy(copy, arguments);
    const int length = std::vsnprintf(inlineBuffer, sizeof inlineBuffer, format, arguments);
    va_end(arguments);
    if (length < 0) {
        va_end(copy);
        return;
    }
    // length excludes the terminator: 511 characters still fit the buffer, while 512 take the heap
    // route.
    if (static_cast<std::size_t>(length) < sizeof inlineBuffer) {
        va_end(copy);
        Kw::WriteDebugOutput({inlineBuffer, static_cast<std::size_t>(length)});
        return;
    }
    try {
        std::string text(static_cast<std::size_t>(length) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, copy);
        // Drops the terminator that vsnprintf needed room for.
        text.pop_back();
        Kw::WriteDebugOutput(text);
    } catch (...) { }
    va_end(copy);
}

void OutputDebugStringW(const WCHAR* text) noexcept
{
    if (!text || !Kw::IsDebugOutputEnabled())
        return;
    try {
        Kw::WriteDebugOutput(Kw::ToUtf8(Kw::ViewOf(text)));
    } catch (...) { }
}
