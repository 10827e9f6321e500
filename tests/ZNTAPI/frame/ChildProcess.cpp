/*
 * Runs a host program with one scenario in a private temporary folder and returns its exit code
 * and output. The constructor creates the folders, Run names them in the child's environment and
 * catches stdout and stderr in files beside them, and the destructor removes the whole tree. Runs
 * of one sandbox share those two files, so they must not overlap.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace {

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

HostSandbox::HostSandbox()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "znt-host-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_root = pattern;
    m_home = m_root + "/home";
    m_registry = m_root + "/registry";
    std::filesystem::create_directory(m_home);
    std::filesystem::create_directory(m_registry);
}

HostSandbox::~HostSandbox()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
}

bool HostSandbox::StillEmpty() const
{
    return std::filesystem::is_empty(m_home) && std::filesystem::is_empty(m_registry);
}

ChildResult HostSandbox::Run(const std::string& scenario) const
{
    // The child sees only what the library needs, and the sanitizers' settings.
    std::vector<std::string> environment{
        "HOME=" + m_home, "ZNTAPI_REGISTRY_DIR=" + m_registry, "ZNTAPI_DEBUG_OUTPUT=1"};
    for (const char* passed : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* value = std::getenv(passed))
            environment.push_back(std::string(passed) + "=" + value);
    // Filled only once environment is complete: a later push_back there could move the strings and
    // leave these pointers dangling.
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    const std::string outPath = m_root + "/out.txt";
    const std::string errPath = m_root + "/err.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With files instead of pipes, waitpid can come before the reading, as the child cannot block
    // on a full pipe.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    std::string host = FRAME_HOST;
    std::string library = ZNT_LIBRARY;
    std::string name = scenario;
    char* argv[] = {host.data(), library.data(), name.data(), nullptr};
    pid_t child = 0;
    ChildResult result;
    if (posix_spawn(&child, host.c_str(), &actions, nullptr, argv, envp.data()) == 0) {
        int status = 0;
        waitpid(child, &status, 0);
        // A normal exit gives its own code and a signal gives 128 plus its number, so SIGSEGV, 11,
        // becomes 139. If the spawn fails, exitCode stays -1.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    return result;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    // A line end at the very end adds no empty line, but empty lines in between are kept.
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}
