/*
 * Routes debug text to an installed sink, or else to stderr if the environment asks for it. With
 * neither, the text is dropped.
 */
#include "KwCore/DebugOutput.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace Kw {

namespace {

std::atomic<DebugSink> g_sink{nullptr};

bool EnvironmentAsksForOutput() noexcept
{
    // Read once: the answer must not change while the process runs.
    static const bool asks = [] {
        const char* value = secure_getenv("ZNTAPI_DEBUG_OUTPUT");
        // Unset, empty or starting with 0 means off: "1" enables output, "0" and "01" do not.
        return value && *value && *value != '0';
    }();
    return asks;
}

} // namespace

void SetDebugSink(DebugSink sink) noexcept
{
    g_sink.store(sink);
}

bool IsDebugOutputEnabled() noexcept
{
    return g_sink.load() != nullptr || EnvironmentAsksForOutput();
}

void WriteDebugOutput(std::string_view text) noexcept
{
    // Loaded once, so a concurrent SetDebugSink(nullptr) cannot clear the pointer between test and
    // call.
    if (const DebugSink sink = g_sink.load()) {
        sink(text);
        return;
    }
    if (EnvironmentAsksForOutput())
        std::fwrite(text.data(), 1, text.size(), stderr);
}

} // namespace Kw
