// Colours saved in one process load in another with the same device colours: their
// custom profile space and their spot space travel in the stream.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

std::string RunChild(const std::string& arguments, int& status)
{
    std::string output;
    if (FILE* pipe = popen((std::string(PERSISTENCE_CHILD) + " " + arguments).c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        status = pclose(pipe);
    }
    return output;
}

} // namespace

TEST(ColorPersistenceProcesses, LoadElsewhereWithTheSameDeviceColours)
{
    const auto file = std::filesystem::temp_directory_path() / ("znt-colors-" + std::to_string(getpid()) + ".bin");
    int saveStatus = -1, loadStatus = -1;
    const std::string saved = RunChild("save '" + file.string() + "'", saveStatus);
    const std::string loaded = RunChild("load '" + file.string() + "'", loadStatus);
    std::filesystem::remove(file);
    EXPECT_EQ(saveStatus, 0) << saved;
    EXPECT_EQ(loadStatus, 0) << loaded;
    EXPECT_EQ(saved.find("none"), std::string::npos) << saved;
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 2) << saved;
    EXPECT_EQ(loaded, saved);
}

// Under the address sanitizer the child's exit checks for leaks.
TEST(ColorPersistenceProcesses, ObjectsReleasedAfterShutDownLeakNothing)
{
    int status = -1;
    const std::string output = RunChild("hold none", status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output, "held\n");
}
