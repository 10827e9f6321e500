// Writes the records of a recorded stream. The first failure is latched: later
// writes do nothing and Status reports it, so a recorder can write a whole record
// and check once, and finishing reports a failure that happened long before.
#pragma once

#include "recording/RecordFormat.h"

#include <Kestrum/Geometry.h>
#include <KwCore/Status.h>
#include <KwCore/Stream.h>
#include <ZNTCanvas.h>

#include <functional>
#include <vector>

namespace ZNT::Recording {

class RecordWriter
{
public:
    explicit RecordWriter(IStream* stream) noexcept
        : m_writer(stream)
    { }

    HRESULT Status() const noexcept { return m_status; }
    IStream* Stream() const noexcept { return m_writer.Stream(); }

    void WriteBytes(const void* bytes, std::size_t count) noexcept;
    template <Kw::StreamScalar T> void Write(const T& value) noexcept
    {
        if (SUCCEEDED(m_status))
            Latch(m_writer.Write(value));
    }

    void WriteSignature() noexcept;
    // A record header without extensions, or with the bounds extension.
    void WriteRecordHeader(Opcode opcode, std::uint8_t argumentCount) noexcept;
    void WriteRecordHeader(Opcode opcode, std::uint8_t argumentCount, const Kestrum::DRect& bounds) noexcept;

    void WriteTag(ZNTFArgTag tag) noexcept;
    void WriteArgBool(bool value) noexcept;
    void WriteArgUInt32(std::uint32_t value) noexcept;
    void WriteArgUInt64(std::uint64_t value) noexcept;
    void WriteArgDouble(double value) noexcept;
    void WriteArgDRect(const Kestrum::DRect& rect) noexcept;
    void WriteArgMatrix(const Kestrum::Transformation2D& matrix) noexcept;
    // Tag 10 05, the u32 count, the doubles.
    void WriteArgDoubleArray(const std::vector<double>& values) noexcept;
    void WriteArgRect(const RECT& rect) noexcept;
    void WriteArgByteArray(const std::uint8_t* bytes, std::uint32_t count) noexcept;
    // Tag 10 05 with 4-byte floats and with 16-byte points (the triangle record).
    void WriteArgFloatArray(const float* values, std::uint32_t count) noexcept;
    void WriteArgPointArray(const Kestrum::DPoint* points, std::uint32_t count) noexcept;
    // The units before the first NUL; null writes an empty string.
    void WriteArgString(const WCHAR* text) noexcept;

    // An uncached object with a sized payload (and a type code when given). Types
    // with a reference list get an empty one.
    void WriteUncachedObject(ZNTFObjectType type, const std::vector<std::uint8_t>& payload, std::uint8_t extraFlags = 0,
        const std::uint32_t* typeCode = nullptr) noexcept;

    // Records the failure of an operation done beside the writer.
    void Latch(HRESULT hr) noexcept
    {
        if (FAILED(hr) && SUCCEEDED(m_status))
            m_status = hr;
    }

private:
    Kw::StreamWriter m_writer;
    HRESULT m_status = S_OK;
};

// The bytes an object saves of itself through save (IPersistStream::Save or
// IZNTFileItem::Save), collected in memory so that their size is known exactly.
// A payload of 4 GiB or more is STG_E_MEDIUMFULL.
HRESULT CollectPayload(const std::function<HRESULT(IStream*)>& save, std::vector<std::uint8_t>& bytes) noexcept;

} // namespace ZNT::Recording
