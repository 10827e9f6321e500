// The library installed elsewhere starts with nothing but its own folder: no working
// directory, no variable, no registry value. Without its CMYK profile it warns and
// ends the process with 255.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Prefix
{
    Prefix()
        : root(fs::temp_directory_path() / ("znt-prefix-" + std::to_string(::getpid())))
    {
        fs::remove_all(root);
        fs::create_directories(root / "lib" / "ColorProfiles");
        fs::copy_file(ZNT_LIBRARY, root / "lib" / "libZNTAPI.so");
        for (const auto& entry : fs::directory_iterator(fs::path(ZNT_LIBRARY).parent_path() / "ColorProfiles"))
            fs::copy_file(fs::canonical(entry.path()), root / "lib" / "ColorProfiles" / entry.path().filename());
    }
    ~Prefix() { fs::remove_all(root); }
    Prefix(const Prefix&) = delete;
    Prefix& operator=(const Prefix&) = delete;

    // Runs the host in an empty environment from the root folder; the exit status.
    int Run(std::string& errors) const
    {
        const fs::path log = root / "stderr.txt";
        const std::string command = "cd '" + root.string() + "' && env -i '" + std::string(FRAME_HOST) + "' '"
            + (root / "lib" / "libZNTAPI.so").string() + "' create-all > /dev/null 2> '" + log.string() + "'";
        const int status = std::system(command.c_str());
        std::ifstream file(log);
        errors.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path root;
};

} // namespace

TEST(ColorStartUp, WorksInAFreshPrefixAndEndsWithoutItsProfiles)
{
    const Prefix prefix;
    std::string errors;
    EXPECT_EQ(prefix.Run(errors), 0) << errors;
    fs::remove(prefix.root / "lib" / "ColorProfiles" / "USWebCoatedSWOP.icc");
    EXPECT_EQ(prefix.Run(errors), 255);
    EXPECT_NE(errors.find("The color profiles required by frame_host were not accessible"), std::string::npos)
        << errors;
}
