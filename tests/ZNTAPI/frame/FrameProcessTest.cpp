// The library's life in whole processes: a host that only dlopens it, what it prints
// when it unloads, what it answers after Shutdown, and its registration, which one
// process writes and another reads.
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace {

// Runs the library in child processes, since its unload report appears only as a process ends.
// Each test passes HostSandbox one or more scenario names and judges the ChildResult by its exit
// code, by `out` for the host's answers and by `err` for the library's debug lines. LeakReport
// cuts the unload report out of `err`, and WithoutAssertionReports then drops foreign lines, so
// that the rest can be compared line by line.
const std::string kStars(53, '*');

// The library's unload report: the lines from its first to its last line.
std::vector<std::string> LeakReport(const std::string& err)
{
    const auto lines = Lines(err);
    const auto first = std::find(lines.begin(), lines.end(), "Starting ZNTEngine leak diagnostics...");
    const auto last = std::find(lines.begin(), lines.end(), "ZNTEngine leak diagnostics completed.");
    // A missing marker, or an end before the start, gives an empty list, so a cut-off report fails
    // the comparisons below instead of forming a bad range.
    if (first == lines.end() || last == lines.end() || last < first)
        return {};
    // The end of a range is exclusive, so `last + 1` keeps the closing line in the report.
    return {first, last + 1};
}

// Lines that the debug output carries beside the report: assertion reports.
bool IsReportLine(const std::string& line)
{
    // `rfind(prefix, 0)` can match only at position 0, which makes it a starts-with test.
    // "ZNTEngine" stands without a colon because it must match the count line, the line for one
    // engine and the closing line. A report line with a new prefix has to be added here, or the
    // filter drops it before the comparison.
    return line.rfind("ZNTEngine", 0) == 0 || line.rfind("ZNTPath: ", 0) == 0 || line.rfind("ZNTMultiPath: ", 0) == 0
        || line.rfind("ZNTMultiPoint: ", 0) == 0 || line.rfind("Starting", 0) == 0 || line.rfind("Check for", 0) == 0
        || line.rfind("All references", 0) == 0 || line == kStars;
}

std::vector<std::string> WithoutAssertionReports(std::vector<std::string> lines)
{
    // The remaining lines keep their order, which the tests rely on when they compare whole lists
    // or index into them.
    lines.erase(
        std::remove_if(lines.begin(), lines.end(), [](const std::string& l) { return !IsReportLine(l); }), lines.end());
    return lines;
}

} // namespace

TEST(FrameProcess, HostCreatesEveryClassAndExitsClean)
{
    HostSandbox sandbox;
    const ChildResult result = sandbox.Run("create-all");
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_TRUE(sandbox.StillEmpty()) << "loading and starting write nothing";
    // Every engine was gone before the report, so it holds only its first and last line.
    EXPECT_EQ(LeakReport(result.err),
        (std::vector<std::string>{"Starting ZNTEngine leak diagnostics...", "ZNTEngine leak diagnostics completed."}))
        << result.err;
}

TEST(FrameProcess, LoadingStartsNothingAndPrintsNothing)
{
    HostSandbox sandbox;
    const ChildResult result = sandbox.Run("load-only");
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    // Here all of `err` is compared, not just the cut-out report, so a single line printed while
    // loading makes the test fail.
    EXPECT_TRUE(sandbox.StillEmpty());
    // The only lines are the report at exit, and it finds no engine.
    EXPECT_EQ(Lines(result.err),
        (std::vector<std::string>{"Starting ZNTEngine leak diagnostics...", "ZNTEngine leak diagnostics completed."}))
        << result.err;
}

TEST(FrameProcess, DlcloseLeavesTheLibraryInPlace)
{
    HostSandbox sandbox;
    const ChildResult result = sandbox.Run("reload");
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    const auto lines = Lines(result.err);
    // Counted over all of `err`, because LeakReport would show only the first report. A second
    // start line would mean that the library was unloaded more than once.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Starting ZNTEngine leak diagnostics..."), 1) << result.err;
}

TEST(FrameProcess, UnloadReportsAnEngineStillHeld)
{
    HostSandbox sandbox;
    const ChildResult result = sandbox.Run("leak-engine");
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    char engineText[64] = {};
    unsigned threadId = 0;
    // The host prints the engine pointer and thread id that the library's lines must repeat. The
    // width 63 leaves room for the terminating zero in the 64-byte buffer. The pointer stays text,
    // so host and library must format it alike.
    ASSERT_EQ(std::sscanf(result.out.c_str(), "engine=%63s thread=%u", engineText, &threadId), 2) << result.out;
    const std::string engine = engineText;
    const std::string thread = std::to_string(threadId);

    const std::vector<std::string> expected{
        "Starting ZNTEngine leak diagnostics...",
        kStars,
        "Check for unreleased ZNT classes.",
        "ZNTEngine: 1 object leaked",
        "All references to this Engine's ZNT objects become invalid now.",
        kStars,
        "ZNTEngine " + engine + " (from the thread id: " + thread
            + ") is not released before unloading of the ZNTAPI.dll.",
        "ZNTEngine leak diagnostics completed.",
    };
    EXPECT_EQ(WithoutAssertionReports(LeakReport(result.err)), expected) << result.err;
    // The engine's creation was reported with the same pointer and thread.
    const auto lines = Lines(result.err);
    // The creation line comes outside the report, so it is looked up in the unfiltered lines.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                  "ZNTEngine " + engine + " was created (from the thread id: " + thread + ")."),
        lines.end())
        << result.err;
}

TEST(FrameProcess, UnloadCountsTheObjectsOfALeakedEngine)
{
    HostSandbox sandbox;
    const ChildResult result = sandbox.Run("leak-path");
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    const auto report = WithoutAssertionReports(LeakReport(result.err));
    // The report for one leaked engine has 8 lines with one count line. Three more kinds of object
    // add three count lines, 8 + 3 = 11. The assertion also guards the indexing below.
    ASSERT_EQ(report.size(), 11u) << result.err;
    EXPECT_EQ(report[2], "Check for unreleased ZNT classes.");
    EXPECT_EQ(report[3], "ZNTPath: 2 objects leaked");
    EXPECT_EQ(report[4], "ZNTMultiPath: 1 objects leaked");
    EXPECT_EQ(report[5], "ZNTMultiPoint: 1 objects leaked");
    EXPECT_EQ(report[6], "ZNTEngine: 1 object leaked");
}

TEST(FrameProcess, ExitWithoutShutdownOnlyReports)
{
    HostSandbox sandbox;
    const ChildResult result = sandbox.Run("exit-without-shutdown");
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    const auto lines = Lines(result.err);
    // The idle engine of the exiting thread goes before the report.
    const auto destroyed = std::find_if(lines.begin(), lines.end(),
        [](const std::string& line) { return line.find("was destroyed (from the thread id: ") != std::string::npos; });
    const auto report = std::find(lines.begin(), lines.end(), "Starting ZNTEngine leak diagnostics...");
    EXPECT_NE(destroyed, lines.end()) << result.err;
    // If no engine was destroyed, `destroyed` is the end iterator and this fails too. A missing
    // report would let it pass, but then the size check below sees 0 lines instead of 2.
    EXPECT_LT(destroyed, report) << result.err;
    EXPECT_EQ(LeakReport(result.err).size(), 2u) << result.err;
}

TEST(FrameProcess, LifetimeScenarios)
{
    for (const char* scenario :
        {"codes-before-startup", "codes-after-shutdown", "shutdown-before-startup", "listeners"}) {
        // A new sandbox for each scenario keeps one from finding what another left behind.
        HostSandbox sandbox;
        const ChildResult result = sandbox.Run(scenario);
        EXPECT_EQ(result.exitCode, 0) << scenario << "\n" << result.out << result.err;
    }
}

TEST(FrameProcess, RegistrationIsSeenByAnotherProcessAndRemovedTwice)
{
    // All the runs below share this sandbox, because what the registering process writes must
    // still be there for the next one.
    HostSandbox sandbox;
    EXPECT_EQ(sandbox.Run("progid").out.find("get_ProgID=0x00000000"), std::string::npos)
        << "an unregistered class has no ProgID";

    const ChildResult registered = sandbox.Run("register");
    EXPECT_EQ(registered.out, "register=0x00000000\n") << registered.err;

    const ChildResult read = sandbox.Run("progid");
    EXPECT_EQ(read.exitCode, 0) << read.out << read.err;
    // Both lines are matched as one string, so the ProgID has to follow directly on the successful
    // result.
    EXPECT_NE(read.out.find("get_ProgID=0x00000000\nprogid=tovuVantrel.ZNTGraphicsLifetime.1\n"), std::string::npos)
        << read.out;

    EXPECT_EQ(sandbox.Run("unregister").out, "unregister=0x00000000\n");
    // Removing a registration that is already gone must succeed as well.
    EXPECT_EQ(sandbox.Run("unregister").out, "unregister=0x00000000\n");
    EXPECT_EQ(sandbox.Run("progid").out.find("get_ProgID=0x00000000"), std::string::npos);
    EXPECT_EQ(sandbox.Run("plain-registration").exitCode, 0);
}
