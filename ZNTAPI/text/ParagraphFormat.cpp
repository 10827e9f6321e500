/*
 * Keeps line spacing, three options and three indents in one plain record and gives it COM getters
 * and setters, copying, scaling and a fixed binary form. The setters go through SetValue, which
 * sets the dirty flag only when a value really changes, while Scale and Load set it whenever they
 * succeed. Save and Load have to agree on the order and width of each field, because the stream
 * carries no field names. A field added to one must be added to the other and counted in
 * kStoredSize.
 */
#include "text/ParagraphFormat.h"

#include <KwCore/Status.h>
#include <KwCore/Stream.h>

#include <algorithm>
#include <iterator>

namespace {

// Equals the size of the marker and the type written after it: 4 + 4 = 8 bytes.
constexpr std::uint64_t kHeaderSize = 8;
constexpr std::uint8_t kMarker[4] = {0xFF, 0xFF, 0xFF, 0x00};
constexpr std::uint32_t kBlobHeaderType = 4;
// 36, not the 48 payload bytes that follow: every stored paragraph format carries this value.
constexpr std::uint64_t kBlobSize = 36;

// T is named explicitly where the field is a std::uint32_t and the output a ULONG: these are
// distinct types, so deduction from both arguments would conflict. The field is then converted
// into a temporary for the call.
template <class T> HRESULT Get(const T& field, T* out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = field;
    return S_OK;
}

} // namespace

HRESULT ZNTParagraphFormat::SetLineSpacing(double spacing, tovuZNTLineSpacingType type)
{
    // The first result can be dropped because SetValue returns S_OK whether or not the value
    // changed.
    SetValue(m_Record.LineSpacing, spacing);
    return SetValue<std::uint32_t>(m_Record.LineSpacingType, type);
}

HRESULT ZNTParagraphFormat::get_LineSpacing(double* spacing)
{
    return Get(m_Record.LineSpacing, spacing);
}

HRESULT ZNTParagraphFormat::get_LineSpacingType(tovuZNTLineSpacingType* type)
{
    // Get does not serve here: the record holds a plain integer, which does not convert to the
    // enumeration without a cast.
    if (!type)
        return E_POINTER;
    *type = static_cast<tovuZNTLineSpacingType>(m_Record.LineSpacingType);
    return S_OK;
}

HRESULT ZNTParagraphFormat::get_ParagraphOption2(ULONG* option)
{
    return Get<ULONG>(m_Record.ParagraphOption2, option);
}

HRESULT ZNTParagraphFormat::put_ParagraphOption2(ULONG option)
{
    return SetValue<std::uint32_t>(m_Record.ParagraphOption2, option);
}

HRESULT ZNTParagraphFormat::get_ParagraphOption1(ULONG* option)
{
    return Get<ULONG>(m_Record.ParagraphOption1, option);
}

HRESULT ZNTParagraphFormat::put_ParagraphOption1(ULONG option)
{
    return SetValue<std::uint32_t>(m_Record.ParagraphOption1, option);
}

HRESULT ZNTParagraphFormat::get_ParagraphOption3(ULONG* option)
{
    return Get<ULONG>(m_Record.ParagraphOption3, option);
}

HRESULT ZNTParagraphFormat::put_ParagraphOption3(ULONG option)
{
    return SetValue<std::uint32_t>(m_Record.ParagraphOption3, option);
}

HRESULT ZNTParagraphFormat::get_StartIndent(double* indent)
{
    return Get(m_Record.StartIndent, indent);
}

HRESULT ZNTParagraphFormat::put_StartIndent(double indent)
{
    return SetValue(m_Record.StartIndent, indent);
}

HRESULT ZNTParagraphFormat::get_EndIndent(double* indent)
{
    return Get(m_Record.EndIndent, indent);
}

HRESULT ZNTParagraphFormat::put_EndIndent(double indent)
{
    return SetValue(m_Record.EndIndent, indent);
}

HRESULT ZNTParagraphFormat::get_FirstLineIndent(double* indent)
{
    return Get(m_Record.FirstLineIndent, indent);
}

HRESULT ZNTParagraphFormat::put_FirstLineIndent(double indent)
{
    return SetValue(m_Record.FirstLineIndent, indent);
}

HRESULT ZNTParagraphFormat::Clone(IZNTParagraphFormat** copy)
{
    // The new object starts from a copy of the record, so later setters on either object leave the
    // other alone.
    return Kw::CreateObject<ZNTParagraphFormat>(copy, m_Record);
}

HRESULT ZNTParagraphFormat::Scale(double sx, double sy)
{
    // Tested before anything is multiplied, so a refused call leaves the record unchanged. Zero is
    // accepted.
    if (sx < 0 || sy < 0)
        return E_INVALIDARG;
    // A multiple is a factor of the line height, not a length, so it survives scaling. With sx 2
    // and sy 3, a spacing of 10 of another type becomes 30 and a start indent of 5 becomes 10.
    if (m_Record.LineSpacingType != tovuZNTLineSpacingTypeMultiple)
        m_Record.LineSpacing *= sy;
    m_Record.FirstLineIndent *= sx;
    m_Record.StartIndent *= sx;
    m_Record.EndIndent *= sx;
    SetDirty();
    return S_OK;
}

// Hands out the object's own address with no reference added, so it holds only while the caller
// keeps the object alive. It must be cast back to ZNTParagraphFormat, not to an interface.
HRESULT ZNTParagraphFormat::GetInternalData(void** data)
{
    if (!data)
        return E_POINTER;
    *data = this;
    return S_OK;
}

HRESULT ZNTParagraphFormat::GetClassID(CLSID* classId)
{
    if (!classId)
        return E_POINTER;
    *classId = CLSID_ZNTParagraphFormat;
    return S_OK;
}

HRESULT ZNTParagraphFormat::Save(IStream* stream, BOOL clearDirty)
{
    if (!stream)
        return E_POINTER;
    Kw::StreamWriter out(stream);
    // The header takes 8 + 4 + 4 + 8 = 24 bytes and the record 8 + 4 + 12 + 24 = 48, together the
    // 72 of kStoredSize.
    RETURN_IF_FAILED(out.Write(kHeaderSize));
    RETURN_IF_FAILED(out.WriteBytes(kMarker, sizeof kMarker));
    RETURN_IF_FAILED(out.Write(kBlobHeaderType));
    RETURN_IF_FAILED(out.Write(kBlobSize));
    RETURN_IF_FAILED(out.Write(m_Record.LineSpacing));
    RETURN_IF_FAILED(out.Write(m_Record.LineSpacingType));
    RETURN_IF_FAILED(out.Write(m_Record.ParagraphOption1));
    RETURN_IF_FAILED(out.Write(m_Record.ParagraphOption2));
    RETURN_IF_FAILED(out.Write(m_Record.ParagraphOption3));
    RETURN_IF_FAILED(out.Write(m_Record.StartIndent));
    RETURN_IF_FAILED(out.Write(m_Record.EndIndent));
    RETURN_IF_FAILED(out.Write(m_Record.FirstLineIndent));
    // Reached only after the last write succeeded, so a failed save leaves the object dirty.
    if (clearDirty)
        SetDirty(false);
    return S_OK;
}

HRESULT ZNTParagraphFormat::Load(IStream* stream)
{
    if (!stream)
        return E_POINTER;
    Kw::StreamReader in(stream);
    std::uint64_t headerSize = 0, blobSize = 0;
    std::uint8_t marker[4] = {};
    std::uint32_t headerType = 0;
    // Each header field is checked before the next one is read. A refusal does not move the stream
    // back to where it began.
    RETURN_IF_FAILED(in.Read(headerSize));
    if (headerSize < kHeaderSize)
        return ZNT_E_INVALID_STREAM_DATA;
    RETURN_IF_FAILED(in.ReadBytes(marker, sizeof marker));
    if (!std::equal(std::begin(marker), std::end(marker), std::begin(kMarker)))
        return ZNT_E_INVALID_STREAM_DATA;
    RETURN_IF_FAILED(in.Read(headerType));
    if (headerType != kBlobHeaderType)
        return ZNT_E_INVALID_STREAM_DATA;
    RETURN_IF_FAILED(in.Read(blobSize));
    if (blobSize != kBlobSize)
        return ZNT_E_INVALID_STREAM_DATA;

    // Into a local record: a short stream leaves the format as it was.
    ParagraphFormat record;
    RETURN_IF_FAILED(in.Read(record.LineSpacing));
    RETURN_IF_FAILED(in.Read(record.LineSpacingType));
    RETURN_IF_FAILED(in.Read(record.ParagraphOption1));
    RETURN_IF_FAILED(in.Read(record.ParagraphOption2));
    RETURN_IF_FAILED(in.Read(record.ParagraphOption3));
    RETURN_IF_FAILED(in.Read(record.StartIndent));
    RETURN_IF_FAILED(in.Read(record.EndIndent));
    RETURN_IF_FAILED(in.Read(record.FirstLineIndent));
    m_Record = record;
    SetDirty();
    return S_OK;
}

HRESULT ZNTParagraphFormat::GetSizeMax(ULARGE_INTEGER* size)
{
    if (!size)
        return E_POINTER;
    // The exact size rather than an estimate, since no field varies in length. The class id is not
    // part of it, as Save does not write it.
    size->QuadPart = kStoredSize;
    return S_OK;
}

HRESULT ZNTParagraphFormat::NewEmptyInstance(IClone** instance)
{
    if (!Kw::ClearOut(instance))
        return E_POINTER;
    // A default object, carrying none of this one's values.
    return Kw::CreateObject<ZNTParagraphFormat>(instance);
}
