/*
 * Checks the diagnostic outputs: built-in resource strings, warnings on standard error, the event
 * log through the debug sink, and the fatal exit. Each test captures the channel it checks and
 * compares the text that arrives there.
 */
#include "TOLQLib/Diagnostics.h"

#include "KwCore/DebugOutput.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Diagnostics, ResourceStringsAreCompiledIn)
{
    EXPECT_EQ(TOLQCore::LoadResourceString(101), u"Custom");
    EXPECT_EQ(TOLQCore::LoadResourceString(105), u"Little CMS (embedded)");
    const Kw::StringView warning = TOLQCore::LoadResourceString(107);
    EXPECT_EQ(warning.substr(0, 31), u"The color profiles required by ");
    EXPECT_NE(warning.find(u"%s"), Kw::StringView::npos);
    // Numbers without a string, here 100 and 108 on either side of those used above, give an empty
    // text and no error.
    EXPECT_TRUE(TOLQCore::LoadResourceString(100).empty());
    EXPECT_TRUE(TOLQCore::LoadResourceString(108).empty());
}

TEST(Diagnostics, WarningsGoToStandardError)
{
    testing::internal::CaptureStderr();
    SystemWarning::Show(u"Profiles missing", 3, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: Profiles missing\n");
    EXPECT_FALSE(TOLQCore::GetDisplayName().empty());
}

std::string g_log;
void Capture(std::string_view text)
{
    g_log += text;
}

TEST(Diagnostics, TheEventLogWritesThroughTheDebugSink)
{
    g_log.clear();
    Kw::SetDebugSink(&Capture);
    EXPECT_TRUE(EventLog::IsEnabled());
    EventLog::Write(EventLog::EventType::Information, "Font Fallback/Repair BEGIN\n");
    // The sink is taken out before the check, so later output no longer reaches the capture.
    Kw::SetDebugSink(nullptr);
    EXPECT_EQ(g_log, "Information: Font Fallback/Repair BEGIN\n");
}

TEST(DiagnosticsDeathTest, FailFastEndsTheProcess)
{
    // The call runs in a child process, which must die and leave the text on its standard error;
    // the test process carries on.
    EXPECT_DEATH(TOLQCore::FailFast("GraphicsLifetime - InitializeTOVUFontEngine failed", -1, nullptr),
        "InitializeTOVUFontEngine failed");
}

} // namespace
