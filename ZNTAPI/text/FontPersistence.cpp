// The font stream: the record framing around the engine's descriptor, then the
// character values; and the small variation stream that containers write after it.
#include "text/Font.h"

#include <KwCore/Status.h>
#include <KwCore/Stream.h>

#include <cmath>

namespace {

constexpr std::uint64_t kFontHeaderSize = 8;
constexpr std::uint32_t kBlobHeaderType = 4;
constexpr std::uint8_t kMarker[4] = {0xFF, 0xFF, 0xFF, 0x00};
// The bytes after the descriptor that the blob size counts: 62 from version 14.0 on, 54 before.
constexpr std::uint64_t kBlobExtra = 62;
constexpr std::uint64_t kOlderBlobExtra = 54;
constexpr std::uint16_t kVariationVersion = 2;
// More axes than any font format allows.
constexpr std::uint32_t kMaxAxes = 1024;

// -1.0 needs its own test because it is below 14.0, yet it is the version that Load and LoadOnce
// set for the current layout.
bool CurrentContainer(double version)
{
    return version > 14.0 || version == -1.0;
}

} // namespace

HRESULT ZNTFont::Save(IStream* stream, BOOL clearDirty)
{
    if (!stream)
        return E_POINTER;
    return Kw::Guard([&]() -> HRESULT {
        // Comes before SizeInStream and WriteToStream, so that the size written ahead of the
        // descriptor and the descriptor itself follow the same settings.
        m_Descriptor.SetStreamCompatibility(m_bLegacy, m_ContainerVersion);
        RETURN_IF_FAILED(KwStreamWrite(stream, kFontHeaderSize));
        RETURN_IF_FAILED(KwStreamWriteBytes(stream, kMarker, sizeof kMarker));
        RETURN_IF_FAILED(KwStreamWrite(stream, kBlobHeaderType));
        RETURN_IF_FAILED(KwStreamWrite(stream, m_Descriptor.SizeInStream() + kBlobExtra));
        RETURN_IF_FAILED(m_Descriptor.WriteToStream(stream));
        RETURN_IF_FAILED(KwStreamWrite(stream, m_Attributes.CharacterValue1));
        RETURN_IF_FAILED(KwStreamWrite(stream, m_Attributes.CharacterValue2));
        RETURN_IF_FAILED(KwStreamWrite(stream, m_Attributes.CharacterOffset));
        RETURN_IF_FAILED(KwStreamWrite(stream, m_Attributes.CharacterValue3));
        RETURN_IF_FAILED(KwStreamWrite(stream, m_Attributes.CaseConversion));
        RETURN_IF_FAILED(KwStreamWrite(stream, m_Attributes.GlyphStateFlags));
        RETURN_IF_FAILED(KwStreamWrite(stream, m_Attributes.CharacterOption1));
        RETURN_IF_FAILED(KwStreamWrite(stream, m_Attributes.CharacterOption2));
        RETURN_IF_FAILED(KwStreamWrite(stream, m_Attributes.CharacterMode));
        // A failed write returns before this, so an incomplete save leaves the dirty state as it
        // was.
        if (clearDirty)
            SetDirty(false);
        return S_OK;
    });
}

HRESULT ZNTFont::LoadOnce(IStream* stream, bool olderDescriptor)
{
    std::uint64_t headerSize = 0, blobSize = 0;
    std::uint8_t marker[4] = {};
    std::uint32_t headerType = 0;
    RETURN_IF_FAILED(KwStreamRead(stream, &headerSize));
    if (headerSize < kFontHeaderSize)
        return ZNT_E_INVALID_STREAM_DATA;
    RETURN_IF_FAILED(KwStreamReadBytes(stream, marker, sizeof marker));
    if (!std::equal(std::begin(marker), std::end(marker), std::begin(kMarker)))
        return ZNT_E_INVALID_STREAM_DATA;
    RETURN_IF_FAILED(KwStreamRead(stream, &headerType));
    if (headerType != kBlobHeaderType)
        return ZNT_E_INVALID_STREAM_DATA;
    RETURN_IF_FAILED(KwStreamRead(stream, &blobSize));
    if (blobSize < 8)
        return ZNT_E_INVALID_STREAM_DATA;

    // Into locals: the font changes only when everything was read.
    ZNTFontDescriptor descriptor;
    // The local descriptor needs the container's settings as well, since the reading and the size
    // check below use it in place of m_Descriptor.
    descriptor.SetStreamCompatibility(m_bLegacy, m_ContainerVersion);
    RETURN_IF_FAILED(descriptor.ReadFromStream(stream, olderDescriptor));
    ZNTCharacterAttributes attributes;
    RETURN_IF_FAILED(KwStreamRead(stream, &attributes.CharacterValue1));
    RETURN_IF_FAILED(KwStreamRead(stream, &attributes.CharacterValue2));
    RETURN_IF_FAILED(KwStreamRead(stream, &attributes.CharacterOffset));
    RETURN_IF_FAILED(KwStreamRead(stream, &attributes.CharacterValue3));
    RETURN_IF_FAILED(KwStreamRead(stream, &attributes.CaseConversion));
    RETURN_IF_FAILED(KwStreamRead(stream, &attributes.GlyphStateFlags));
    RETURN_IF_FAILED(KwStreamRead(stream, &attributes.CharacterOption1));
    RETURN_IF_FAILED(KwStreamRead(stream, &attributes.CharacterOption2));
    RETURN_IF_FAILED(KwStreamRead(stream, &attributes.CharacterMode));
    attributes.CharacterOption1 = attributes.CharacterOption1 != 0;
    attributes.CharacterOption2 = attributes.CharacterOption2 != 0;
    // The expected size can be worked out only now that the descriptor is read. With a descriptor
    // of 100 bytes the stream must say 162 for a current container and 154 for an older one; any
    // other number fails the load before the font is touched.
    const std::uint64_t extra = CurrentContainer(m_ContainerVersion) ? kBlobExtra : kOlderBlobExtra;
    if (blobSize != descriptor.SizeInStream() + extra)
        return ZNT_E_INVALID_STREAM_DATA;

    // Assign can fail, so it runs first; the attributes and the dirty state change only after it
    // has succeeded.
    RETURN_IF_FAILED(m_Descriptor.Assign(descriptor));
    m_Attributes = attributes;
    // The older layout was the container's; the font saves in the current one from now on.
    m_Descriptor.SetStreamCompatibility(false, -1.0);
    SetDirty();
    return S_OK;
}

HRESULT ZNTFont::Load(IStream* stream)
{
    if (!stream)
        return E_POINTER;
    NoteChange();
    return Kw::Guard([&]() -> HRESULT {
        ULONGLONG start = 0;
        // Without a known position there is no way back to the start, and the first attempt's
        // result stands.
        const bool knowsPosition = SUCCEEDED(KwStreamCurPos(stream, &start));
        HRESULT hr = LoadOnce(stream, false);
        // Any failure, a read error included, leads to a second attempt with the older descriptor
        // layout. The stream must go back first, since the failed attempt may have consumed part
        // of it.
        if (FAILED(hr) && knowsPosition) {
            LARGE_INTEGER back{};
            back.QuadPart = static_cast<LONGLONG>(start);
            RETURN_IF_FAILED(stream->Seek(back, 0, nullptr));
            hr = LoadOnce(stream, true);
        }
        // Reset only now: both attempts need the container's values, so clearing them after the
        // first failure would make the second one read by other settings.
        if (SUCCEEDED(hr)) {
            m_bLegacy = false;
            m_ContainerVersion = -1.0;
        }
        return hr;
    });
}

HRESULT ZNTFont::GetSizeMax(ULARGE_INTEGER* size)
{
    if (!size)
        return E_POINTER;
    m_Descriptor.SetStreamCompatibility(m_bLegacy, m_ContainerVersion);
    const std::uint64_t descriptor = m_Descriptor.SizeInStream();
    // The last 3 bytes are what SaveVariations writes, a two-byte version and a one-byte flag; a
    // legacy font writes neither.
    size->QuadPart = (CurrentContainer(m_ContainerVersion) ? 8 + descriptor + kBlobExtra : descriptor + kBlobExtra)
        + (m_bLegacy ? 0 : 3);
    return S_OK;
}

HRESULT ZNTFont::SaveVariations(IStream* stream)
{
    if (!stream)
        return E_POINTER;
    // A legacy font writes nothing here, and LoadVariations reads nothing under the same switch,
    // which keeps the two in step on the stream.
    if (m_bLegacy)
        return S_OK;
    RETURN_IF_FAILED(KwStreamWrite(stream, kVariationVersion));
    return KwStreamWrite(stream, static_cast<std::uint8_t>(m_Descriptor.m_IsVariable));
}

HRESULT ZNTFont::LoadVariations(IStream* stream)
{
    if (!stream)
        return E_POINTER;
    if (m_bLegacy)
        return S_OK;
    NoteChange();
    return Kw::Guard([&]() -> HRESULT {
        std::uint16_t version = 0;
        RETURN_IF_FAILED(KwStreamRead(stream, &version));
        if (version == 0 || version > kVariationVersion)
            return ZNT_E_UNSUPPORTED_VERSION;
        std::uint8_t variable = 0;
        RETURN_IF_FAILED(KwStreamRead(stream, &variable));
        m_Descriptor.m_IsVariable = variable != 0;
        m_Descriptor.m_VariationVersion = version;
        if (!variable || version != 1)
            return S_OK; // version 2: the descriptor carried the settings
        std::uint32_t count = 0;
        RETURN_IF_FAILED(KwStreamRead(stream, &count));
        // Checked before the allocation: 1024 axes need 8 KB, while an unchecked count near 4
        // billion would ask for some 32 GB.
        if (count > kMaxAxes)
            return ZNT_E_INVALID_STREAM_DATA;
        // The axes go into a local list first, so a short stream or a NaN leaves the descriptor's
        // present variations in place.
        std::vector<double> values(count);
        for (auto& value : values) {
            RETURN_IF_FAILED(KwStreamRead(stream, &value));
            if (std::isnan(value))
                return E_FAIL;
        }
        m_Descriptor.ClearVariations();
        // Version 1 stores bare values in axis order, so the index in the list is the axis: the
        // values 400 and 75 become entries for axes 0 and 1.
        for (std::uint32_t axis = 0; axis < count; ++axis)
            m_Descriptor.AddVar({static_cast<std::int32_t>(axis), 0, values[axis]});
        DropRealized();
        return S_OK;
    });
}
