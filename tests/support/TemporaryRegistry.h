// Points the registry store at a fresh folder for the life of a test, so tests
// never touch the machine's or the user's real settings.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class TemporaryRegistry
{
public:
    TemporaryRegistry()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/znt-registry-XXXXXX";
        if (!mkdtemp(pattern.data()))
            ADD_FAILURE() << "no temporary folder";
        m_folder = pattern;
        setenv("ZNTAPI_REGISTRY_DIR", m_folder.c_str(), 1);
    }
    ~TemporaryRegistry()
    {
        unsetenv("ZNTAPI_REGISTRY_DIR");
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    TemporaryRegistry(const TemporaryRegistry&) = delete;
    TemporaryRegistry& operator=(const TemporaryRegistry&) = delete;

    const std::string& Folder() const { return m_folder; }

private:
    std::string m_folder;
};
