// Little-endian field readers and writers over a component stream. A reader
// fails on a short read; string counts are checked against a bound before
// anything is allocated.
#pragma once

#include <ZNTComponent.h>
#include <ZNTErrors.h>

#include <cstring>
#include <string>

namespace ZntFont {

// The first failure stays in m_Status: later calls write nothing and return it, so a caller can
// write a whole record and test Status() once.
class StreamWriter
{
public:
    explicit StreamWriter(IStream* stream)
        : m_pStream(stream)
    { }
    HRESULT Bytes(const void* data, ULONG size)
    {
        if (FAILED(m_Status) || size == 0)
            return m_Status;
        // Write may succeed and still take fewer bytes than asked, so the count is compared as
        // well.
        ULONG written = 0;
        const HRESULT hr = m_pStream->Write(data, size, &written);
        if (FAILED(hr))
            m_Status = hr;
        else if (written != size)
            m_Status = E_FAIL;
        return m_Status;
    }
    template <class T> HRESULT Value(T value) { return Bytes(&value, sizeof value); } // hosts are little-endian
    HRESULT String(const std::u16string& text)
    {
        // The count goes first, in UTF-16 units and not in bytes: "abc" gives the number 3 and
        // then 6 bytes. The result of Value needs no test, since Bytes returns a kept failure.
        Value(static_cast<std::uint32_t>(text.size()));
        return Bytes(text.data(), static_cast<ULONG>(text.size() * sizeof(char16_t)));
    }
    HRESULT Status() const { return m_Status; }

private:
    IStream* m_pStream;
    HRESULT m_Status = S_OK;
};

// Keeps its first failure as StreamWriter does. After one, Value leaves its target untouched, so a
// variable that is read into needs a starting value.
class StreamReader
{
public:
    explicit StreamReader(IStream* stream)
        : m_pStream(stream)
    { }
    HRESULT Bytes(void* data, ULONG size)
    {
        if (FAILED(m_Status) || size == 0)
            return m_Status;
        ULONG read = 0;
        const HRESULT hr = m_pStream->Read(data, size, &read);
        if (FAILED(hr))
            m_Status = hr;
        else if (read != size)
            m_Status = ZNT_E_INVALID_STREAM_DATA;
        return m_Status;
    }
    template <class T> HRESULT Value(T& value) { return Bytes(&value, sizeof value); }
    // A string of at most maxUnits units.
    HRESULT String(std::u16string& text, std::uint32_t maxUnits)
    {
        std::uint32_t count = 0;
        if (FAILED(Value(count)))
            return m_Status;
        if (count > maxUnits)
            return m_Status = ZNT_E_INVALID_STREAM_DATA;
        text.resize(count);
        return Bytes(text.data(), count * sizeof(char16_t));
    }
    // Replaces the kept status, even an earlier failure; a failing value stops the reads that
    // follow.
    HRESULT Fail(HRESULT status) { return m_Status = status; }
    HRESULT Status() const { return m_Status; }

private:
    IStream* m_pStream;
    HRESULT m_Status = S_OK;
};

} // namespace ZntFont
