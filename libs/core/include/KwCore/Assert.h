// Check sites: one constant record per site, handed to the assertion reporter when
// its condition fails.
//
//     KW_ASSERT(count <= m_spotColorComponentsMax, u"");           // reports, goes on
//     KW_ASSERT_RETURN(pStream != nullptr, u"No stream", E_POINTER); // reports, returns
//     KW_RETURN_ERROR(E_OUTOFMEMORY, u"Cannot attach the path");     // always reports
//
// The reporter decides what a report does; by default it is silent and answers false,
// and ZNTAPI_DEBUG_OUTPUT=1 sends every report (and all debug output) to stderr. A
// report never changes what the method returns.
#pragma once

#include <ZNTBase.h>

#include <atomic>

namespace Kw {

// What a reporter may keep per site; destroyed (through the virtual destructor) when
// the module unloads.
struct AssertSiteState
{
    virtual ~AssertSiteState() = default;
};

enum class AssertKind : std::uint32_t
{
    FailureReport = 0, // the site returns a failure code
    Assertion = 1, // the site checks a condition and goes on
};

} // namespace Kw

// The record of one check site. Constant; only the state slot changes, and only
// through the reporter.
struct AssertParams
{
    const WCHAR* expression; // as written in the source; "RETURN_ERROR" for a failure report
    const WCHAR* message; // may be empty
    const WCHAR* file;
    const char* function; // the enclosing signature as the compiler spells it (UTF-8)
    std::uint32_t line;
    Kw::AssertKind kind;
    Kw::AssertSiteState** siteState; // owned by the reporter; starts null
};

namespace Detail {
// Reports a failed check. callerAddress is the return address of the enclosing
// function. A true answer asks the site to break into the debugger.
bool ext_assertDlg(const AssertParams& record, void* callerAddress);
} // namespace Detail

// Whether assertion reports are wanted (true when ZNTAPI_DEBUG_OUTPUT is set or a
// sink was installed).
bool IsAssertLoggingEnabled();

namespace Kw {

// Registers the clean-up of a site's state slot, once per site, at its first failure.
void RegisterAssertSite(std::atomic<bool>& registered, AssertSiteState** slot) noexcept;
// How many sites have failed at least once (each is registered once).
std::size_t FailedAssertSiteCount() noexcept;
// The debugger trap taken when the reporter answers true.
void BreakIntoDebugger() noexcept;

// The reporter behind ext_assertDlg; it may log the record. It answers whether to
// break. Null restores the default (silent unless ZNTAPI_DEBUG_OUTPUT is set).
using AssertReporter = bool (*)(const AssertParams& record, void* callerAddress);
void SetAssertReporter(AssertReporter reporter) noexcept;

} // namespace Kw

#define KW_WIDE_(text) u##text
#define KW_WIDE(text) KW_WIDE_(text)

#define KW_REPORT_SITE_(expressionText, messageText, siteKind)                                                         \
    do {                                                                                                               \
        static constinit Kw::AssertSiteState* kwSiteState_ = nullptr;                                                  \
        static constinit std::atomic<bool> kwSiteRegistered_{false};                                                   \
        static constinit const AssertParams kwSite_{                                                                   \
            expressionText, messageText, KW_WIDE(__FILE__), __PRETTY_FUNCTION__, __LINE__, siteKind, &kwSiteState_};   \
        Kw::RegisterAssertSite(kwSiteRegistered_, &kwSiteState_);                                                      \
        if (Detail::ext_assertDlg(kwSite_, __builtin_return_address(0)))                                               \
            Kw::BreakIntoDebugger();                                                                                   \
    } while (false)

// Reports when condition is false and goes on.
#define KW_ASSERT(condition, message)                                                                                  \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            KW_REPORT_SITE_(KW_WIDE(#condition), message, Kw::AssertKind::Assertion);                                  \
    } while (false)

// Reports and returns hr when condition is false.
#define KW_ASSERT_RETURN(condition, message, hr)                                                                       \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            KW_REPORT_SITE_(KW_WIDE(#condition), message, Kw::AssertKind::Assertion);                                  \
            return (hr);                                                                                               \
        }                                                                                                              \
    } while (false)

// Reports a failure and returns hr.
#define KW_RETURN_ERROR(hr, message)                                                                                   \
    do {                                                                                                               \
        KW_REPORT_SITE_(u"RETURN_ERROR", message, Kw::AssertKind::FailureReport);                                      \
        return (hr);                                                                                                   \
    } while (false)
