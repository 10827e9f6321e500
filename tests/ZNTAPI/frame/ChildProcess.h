// Runs the dlopen host as a child process with one scenario, in a fresh home folder
// and a registry of its own, with the library's debug output on stderr.
#pragma once

#include <string>
#include <vector>

struct ChildResult
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

class HostSandbox
{
public:
    // An empty home folder and an empty registry folder, removed at the end.
    HostSandbox();
    HostSandbox(const HostSandbox&) = delete;
    HostSandbox& operator=(const HostSandbox&) = delete;
    ~HostSandbox();

    const std::string& Home() const { return m_home; }
    const std::string& RegistryFolder() const { return m_registry; }

    // Whether the home and registry folders are still empty.
    bool StillEmpty() const;

    // The host, run with the library and scenario; waits for it.
    ChildResult Run(const std::string& scenario) const;

private:
    std::string m_root;
    std::string m_home;
    std::string m_registry;
};

// The lines of text, without their line ends.
std::vector<std::string> Lines(const std::string& text);
