/*
 * Checks that a failing assertion reports each time while its site is counted once, and that an
 * error-returning site hands back its code whatever the reporter answers. The fixture installs a
 * reporter that notes calls in file-level globals; the tests drive two small functions and then
 * read those globals. The last test stands outside the fixture and so needs the default reporter
 * back in place, whose text it collects through the debug sink.
 */
#include "KwCore/Assert.h"
#include "KwCore/DebugOutput.h"

#include <ZNTErrors.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace {

int g_reports = 0;
bool g_answer = false;
const AssertParams* g_lastRecord = nullptr;

bool CountingReporter(const AssertParams& record, void*)
{
    ++g_reports;
    // Only the address is kept, and the tests read the record after the site has returned.
    g_lastRecord = &record;
    return g_answer;
}

volatile std::sig_atomic_t g_traps = 0;
void CountTrap(int)
{
    g_traps = g_traps + 1;
}

HRESULT FailingSite()
{
    KW_RETURN_ERROR(E_OUTOFMEMORY, u"Cannot attach the path");
}

HRESULT CheckingSite(int count)
{
    KW_ASSERT(count <= 27, u"");
    return count <= 27 ? S_OK : ZNT_E_VALUE_OUT_OF_RANGE;
}

class AssertSites : public testing::Test
{
protected:
    void SetUp() override
    {
        Kw::SetAssertReporter(&CountingReporter);
        g_reports = 0;
        g_answer = false;
        g_lastRecord = nullptr;
    }
    void TearDown() override { Kw::SetAssertReporter(nullptr); }
};

TEST_F(AssertSites, AFailingSiteReportsEachTimeAndRegistersOnce)
{
    // Sites that failed earlier in the process are counted too, so only the difference is checked:
    // 28 and 30 fail at the same site, giving two reports but one new entry.
    const std::size_t before = Kw::FailedAssertSiteCount();
    EXPECT_EQ(CheckingSite(28), ZNT_E_VALUE_OUT_OF_RANGE);
    EXPECT_EQ(CheckingSite(30), ZNT_E_VALUE_OUT_OF_RANGE);
    EXPECT_EQ(CheckingSite(3), S_OK);
    EXPECT_EQ(g_reports, 2);
    EXPECT_EQ(Kw::FailedAssertSiteCount(), before + 1);

    ASSERT_NE(g_lastRecord, nullptr);
    EXPECT_EQ(std::u16string(g_lastRecord->expression), u"count <= 27");
    EXPECT_EQ(g_lastRecord->kind, Kw::AssertKind::Assertion);
    EXPECT_NE(std::u16string(g_lastRecord->file).find(u"AssertTest.cpp"), std::u16string::npos);
    EXPECT_NE(std::string(g_lastRecord->function).find("CheckingSite"), std::string::npos);
    EXPECT_NE(g_lastRecord->siteState, nullptr);
}

TEST_F(AssertSites, AFailureReportReturnsItsCodeWhateverTheReporterAnswers)
{
    // The handler must be set before a true answer raises SIGTRAP, whose default action would end
    // the process.
    const auto previous = std::signal(SIGTRAP, CountTrap);
    for (bool answer : {false, true}) {
        g_answer = answer;
        EXPECT_EQ(FailingSite(), E_OUTOFMEMORY);
    }
    std::signal(SIGTRAP, previous);
    EXPECT_EQ(g_traps, 1); // only the true answer breaks
    ASSERT_NE(g_lastRecord, nullptr);
    EXPECT_EQ(std::u16string(g_lastRecord->expression), u"RETURN_ERROR");
    EXPECT_EQ(std::u16string(g_lastRecord->message), u"Cannot attach the path");
    EXPECT_EQ(g_lastRecord->kind, Kw::AssertKind::FailureReport);
}

std::string g_output;
void Capture(std::string_view text)
{
    g_output += text;
}

TEST(AssertReporter, TheDefaultReportsThroughTheDebugSinkAndAnswersFalse)
{
    g_output.clear();
    Kw::SetDebugSink(&Capture);
    EXPECT_TRUE(IsAssertLoggingEnabled());
    EXPECT_EQ(CheckingSite(99), ZNT_E_VALUE_OUT_OF_RANGE);
    Kw::SetDebugSink(nullptr);
    EXPECT_NE(g_output.find("count <= 27"), std::string::npos);
}

} // namespace
