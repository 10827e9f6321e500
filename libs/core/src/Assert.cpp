// The assertion reporter and the clean-up of the sites' state.
#include "KwCore/Assert.h"
#include "KwCore/DebugOutput.h"
#include "KwCore/Locks.h"
#include "KwCore/Strings.h"

#include <csignal>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Kw {

namespace {

std::atomic<AssertReporter> g_reporter{nullptr};

// The state slots of every site that failed once. The list itself is never destroyed,
// so a site that fails during exit still finds it; what the slots hold is freed once,
// when this module's statics go.
struct SiteList
{
    Thread::mutex mutex;
    std::vector<AssertSiteState**> slots;
};

SiteList& Sites()
{
    static SiteList* sites = new SiteList;
    return *sites;
}

struct SiteCleanup
{
    ~SiteCleanup()
    {
        SiteList& sites = Sites();
        std::lock_guard lock(sites.mutex);
        for (AssertSiteState** slot : sites.slots)
            delete std::exchange(*slot, nullptr);
    }
} g_siteCleanup;

bool DefaultReporter(const AssertParams& record, void*)
{
    if (!IsDebugOutputEnabled())
        return false;
    std::string line = record.kind == AssertKind::FailureReport ? "Failure reported: " : "Assertion failed: ";
    line += ToUtf8(ViewOf(record.expression));
    if (record.message && *record.message) {
        line += " - ";
        line += ToUtf8(ViewOf(record.message));
    }
    if (!line.empty() && line.back() != '\n')
        line += '\n';
    line += "  at " + ToUtf8(ViewOf(record.file)) + ":" + std::to_string(record.line) + " in "
        + (record.function ? record.function : "?") + "\n";
    WriteDebugOutput(line);
    return false;
}

} // namespace

void RegisterAssertSite(std::atomic<bool>& registered, AssertSiteState** slot) noexcept
{
    if (registered.load(std::memory_order_acquire))
        return;
    SiteList& sites = Sites();
    std::lock_guard lock(sites.mutex);
    if (registered.load(std::memory_order_relaxed))
        return;
    try {
        sites.slots.push_back(slot);
        registered.store(true, std::memory_order_release);
    } catch (...) {
        // Without memory the site is simply tried again at its next failure.
    }
}

std::size_t FailedAssertSiteCount() noexcept
{
    SiteList& sites = Sites();
    std::lock_guard lock(sites.mutex);
    return sites.slots.size();
}

void BreakIntoDebugger() noexcept
{
    std::raise(SIGTRAP);
}

void SetAssertReporter(AssertReporter reporter) noexcept
{
    g_reporter.store(reporter);
}

} // namespace Kw

namespace Detail {

bool ext_assertDlg(const AssertParams& record, void* callerAddress)
{
    const Kw::AssertReporter reporter = Kw::g_reporter.load();
    return reporter ? reporter(record, callerAddress) : Kw::DefaultReporter(record, callerAddress);
}

} // namespace Detail

bool IsAssertLoggingEnabled()
{
    return Kw::g_reporter.load() != nullptr || Kw::IsDebugOutputEnabled();
}
