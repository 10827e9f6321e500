// What the colour tests share: a growable memory stream, colour management started
// once for the whole run, and the installed profiles they measure against.
#pragma once

#include "color/ColorManagement.h"

#include <KwCore/ComObject.h>
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ColorTest {

class MemoryStream final : public Kw::ComObject<MemoryStream, IStream>
{
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<std::uint8_t> bytes)
        : m_bytes(std::move(bytes))
    { }

    HRESULT QueryOtherInterface(REFIID riid, void** object)
    {
        if (riid != IID_OF<ISequentialStream>)
            return E_NOINTERFACE;
        *object = static_cast<ISequentialStream*>(this);
        static_cast<IUnknown*>(*object)->AddRef();
        return S_OK;
    }
    HRESULT Read(void* buffer, ULONG count, ULONG* read) override
    {
        const std::size_t n = std::min<std::size_t>(count, m_bytes.size() - std::min(m_position, m_bytes.size()));
        if (n)
            std::memcpy(buffer, m_bytes.data() + m_position, n);
        m_position += n;
        if (read)
            *read = static_cast<ULONG>(n);
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Write(const void* buffer, ULONG count, ULONG* written) override
    {
        if (m_position + count > m_bytes.size())
            m_bytes.resize(m_position + count);
        if (count)
            std::memcpy(m_bytes.data() + m_position, buffer, count);
        m_position += count;
        if (written)
            *written = count;
        return S_OK;
    }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override
    {
        const std::int64_t base = origin == STREAM_SEEK_SET ? 0
            : origin == STREAM_SEEK_CUR                     ? static_cast<std::int64_t>(m_position)
                                                            : static_cast<std::int64_t>(m_bytes.size());
        if (base + move.QuadPart < 0)
            return STG_E_INVALIDFUNCTION;
        m_position = static_cast<std::size_t>(base + move.QuadPart);
        if (position)
            position->QuadPart = m_position;
        return S_OK;
    }
    HRESULT SetSize(ULARGE_INTEGER size) override
    {
        m_bytes.resize(size.QuadPart);
        return S_OK;
    }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG* statistics, DWORD) override
    {
        *statistics = STATSTG{};
        statistics->type = STGTY_STREAM;
        statistics->cbSize.QuadPart = m_bytes.size();
        return S_OK;
    }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

    const std::vector<std::uint8_t>& Bytes() const noexcept { return m_bytes; }
    void Rewind() noexcept { m_position = 0; }

private:
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_position = 0;
};

inline Kw::ComPtr<MemoryStream> NewStream(std::vector<std::uint8_t> bytes = {})
{
    return Kw::MakeObject<MemoryStream>(std::move(bytes));
}

inline ZntColor::ZNTColorManagement& Management()
{
    return ZntColor::ZNTColorManagement::Instance();
}

inline Kw::ComPtr<IZNTColorSpace> Embedded(tovuZNTColorSpaceType type)
{
    Kw::ComPtr<IZNTColorSpace> space;
    EXPECT_EQ(Management().QueryEmbeddedColorSpace(type, space.Put()), S_OK);
    return space;
}

// The folder of the default profiles the library loaded.
inline std::filesystem::path ProfileFolder()
{
    return std::filesystem::path(ZntColor::ToUtf8(Management().ProfileFolders().at(0)));
}

inline std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline Kw::ComPtr<IZNTColorManagementModule> Module(ULONG id)
{
    Kw::ComPtr<IZNTColorManagementModuleEnumerator> modules;
    EXPECT_EQ(Management().GetColorManagementModuleEnumerator(modules.Put()), S_OK);
    Kw::ComPtr<IZNTColorManagementModule> module;
    while (modules->Next(module.Put()) == S_OK) {
        ULONG moduleId = 0;
        module->get_ID(&moduleId);
        if (moduleId == id)
            return module;
    }
    return {};
}

// Makes a module current for the life of the object.
class UsingModule
{
public:
    explicit UsingModule(ULONG id)
    {
        Management().get_CurrentColorManagementModule(m_previous.Put());
        EXPECT_EQ(Management().putref_CurrentColorManagementModule(Module(id).Get()), S_OK);
    }
    ~UsingModule() { Management().putref_CurrentColorManagementModule(m_previous.Get()); }
    UsingModule(const UsingModule&) = delete;
    UsingModule& operator=(const UsingModule&) = delete;

private:
    Kw::ComPtr<IZNTColorManagementModule> m_previous;
};

inline constexpr ULONG kSystemModule = 0x57696E20;
inline constexpr ULONG kLcmsModule = 0x6C636D73;

} // namespace ColorTest
