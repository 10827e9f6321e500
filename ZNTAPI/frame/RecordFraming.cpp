#include "frame/RecordFraming.h"

#include <KwCore/Status.h>

namespace {

HRESULT WriteBounds(Kw::StreamWriter& writer, const ZNTF_Bounds& bounds)
{
    RETURN_IF_FAILED(writer.Write(bounds.xmin));
    RETURN_IF_FAILED(writer.Write(bounds.ymin));
    RETURN_IF_FAILED(writer.Write(bounds.xmax));
    return writer.Write(bounds.ymax);
}

HRESULT ReadBounds(Kw::StreamReader& reader, ZNTF_Bounds& bounds)
{
    RETURN_IF_FAILED(reader.Read(bounds.xmin));
    RETURN_IF_FAILED(reader.Read(bounds.ymin));
    RETURN_IF_FAILED(reader.Read(bounds.xmax));
    return reader.Read(bounds.ymax);
}

HRESULT CheckMinimum(std::uint64_t size, std::uint64_t minimum)
{
    return size < minimum ? ZNT_E_INVALID_STREAM_DATA : S_OK;
}

} // namespace

HRESULT ZNTF_StructHeader::Write(Kw::StreamWriter& writer) const
{
    RETURN_IF_FAILED(writer.Write(m_size));
    return WriteFields(writer);
}

HRESULT ZNTF_StructHeader::Read(Kw::StreamReader& reader)
{
    std::uint64_t size = 0;
    RETURN_IF_FAILED(reader.Read(size));
    RETURN_IF_FAILED(CheckMinimum(size, MinSize()));
    m_size = size;
    return ReadFields(reader);
}

HRESULT ZNTF_StructHeader::WriteTagged(Kw::StreamWriter& writer) const
{
    RETURN_IF_FAILED(WriteStructMarker(writer, m_type));
    return Write(writer);
}

HRESULT ZNTF_StructHeader::ReadTagged(Kw::StreamReader& reader)
{
    std::uint32_t type = 0;
    RETURN_IF_FAILED(ReadStructMarker(reader, &type));
    if (type != m_type)
        return ZNT_E_INVALID_STREAM_DATA;
    return Read(reader);
}

HRESULT ZNTF_PathHeader::WriteFields(Kw::StreamWriter& writer) const
{
    RETURN_IF_FAILED(writer.Write(count));
    RETURN_IF_FAILED(WriteBounds(writer, bounds));
    RETURN_IF_FAILED(writer.Write(pathFlags));
    RETURN_IF_FAILED(writer.Write(openFigures));
    return writer.Write(polyline);
}

HRESULT ZNTF_PathHeader::ReadFields(Kw::StreamReader& reader)
{
    RETURN_IF_FAILED(reader.Read(count));
    RETURN_IF_FAILED(ReadBounds(reader, bounds));
    RETURN_IF_FAILED(reader.Read(pathFlags));
    RETURN_IF_FAILED(reader.Read(openFigures));
    std::uint8_t polylineByte = 0;
    RETURN_IF_FAILED(reader.Read(polylineByte));
    if (polylineByte > 1)
        return ZNT_E_INVALID_STREAM_DATA;
    polyline = polylineByte == 1;
    return S_OK;
}

HRESULT ZNTF_MultiPathHeader::WriteFields(Kw::StreamWriter& writer) const
{
    RETURN_IF_FAILED(writer.Write(memberCount));
    return WriteBounds(writer, bounds);
}

HRESULT ZNTF_MultiPathHeader::ReadFields(Kw::StreamReader& reader)
{
    RETURN_IF_FAILED(reader.Read(memberCount));
    return ReadBounds(reader, bounds);
}

HRESULT ZNTF_MultiPointHeader::ReadFields(Kw::StreamReader& reader)
{
    RETURN_IF_FAILED(reader.Read(pointCount));
    return ReadBounds(reader, bounds);
}

HRESULT ZNTF_MultiPointHeader2::WriteFields(Kw::StreamWriter& writer) const
{
    RETURN_IF_FAILED(writer.Write(pointCount));
    RETURN_IF_FAILED(WriteBounds(writer, bounds));
    return writer.Write(awareness);
}

HRESULT ZNTF_MultiPointHeader2::ReadFields(Kw::StreamReader& reader)
{
    RETURN_IF_FAILED(reader.Read(pointCount));
    RETURN_IF_FAILED(ReadBounds(reader, bounds));
    return reader.Read(awareness);
}

HRESULT ZNTF_ImageHeader::WriteFields(Kw::StreamWriter& writer) const
{
    RETURN_IF_FAILED(writer.Write(dataSize));
    RETURN_IF_FAILED(writer.Write(flags));
    for (std::size_t i = 0; i < kTypeNameUnits; ++i)
        RETURN_IF_FAILED(writer.Write(i + 1 < kTypeNameUnits ? typeName[i] : u'\0'));
    return S_OK;
}

HRESULT ZNTF_ImageHeader::ReadFields(Kw::StreamReader& reader)
{
    RETURN_IF_FAILED(reader.Read(dataSize));
    RETURN_IF_FAILED(reader.Read(flags));
    for (char16_t& unit : typeName)
        RETURN_IF_FAILED(reader.Read(unit));
    return typeName.back() == u'\0' ? S_OK : ZNT_E_INVALID_STREAM_DATA;
}

HRESULT ZNTF_ColorMapHeader::WriteFields(Kw::StreamWriter& writer) const
{
    return writer.Write(colorCount);
}

HRESULT ZNTF_ColorMapHeader::ReadFields(Kw::StreamReader& reader)
{
    return reader.Read(colorCount);
}

HRESULT ZNTF_BlobUndefSizeClose::Write(Kw::StreamWriter& writer) const
{
    RETURN_IF_FAILED(writer.Write(contentLength));
    return writer.Write(Size());
}

HRESULT ZNTF_BlobUndefSizeClose::Read(Kw::StreamReader& reader)
{
    std::uint64_t length = 0;
    std::uint64_t size = 0;
    RETURN_IF_FAILED(reader.Read(length));
    RETURN_IF_FAILED(reader.Read(size));
    RETURN_IF_FAILED(CheckMinimum(size, MinSize()));
    contentLength = length;
    SetSize(size);
    return S_OK;
}

HRESULT ReadStructMarker(Kw::StreamReader& reader, std::uint32_t* type)
{
    *type = 0;
    std::array<std::uint8_t, kStructMarker.size()> marker{};
    RETURN_IF_FAILED(reader.ReadBytes(marker.data(), marker.size()));
    if (marker != kStructMarker)
        return ZNT_E_INVALID_STREAM_DATA;
    return reader.Read(*type);
}

HRESULT WriteStructMarker(Kw::StreamWriter& writer, std::uint32_t type)
{
    RETURN_IF_FAILED(writer.WriteBytes(kStructMarker.data(), kStructMarker.size()));
    return writer.Write(type);
}

HRESULT UndefinedSizeBlobWriter::Open(Kw::StreamWriter& writer)
{
    RETURN_IF_FAILED(ZNTF_BlobUndefSizeOpen().WriteTagged(writer));
    return KwStreamCurPos(writer.Stream(), &m_contentStart);
}

HRESULT UndefinedSizeBlobWriter::Close(Kw::StreamWriter& writer)
{
    ULONGLONG end = 0;
    RETURN_IF_FAILED(KwStreamCurPos(writer.Stream(), &end));
    if (end < m_contentStart)
        return E_UNEXPECTED;
    ZNTF_BlobUndefSizeClose close;
    close.contentLength = end - m_contentStart;
    return close.WriteTagged(writer);
}

HRESULT UndefinedSizeBlobReader::Open(Kw::StreamReader& reader)
{
    RETURN_IF_FAILED(ZNTF_BlobUndefSizeOpen().ReadTagged(reader));
    return KwStreamCurPos(reader.Stream(), &m_contentStart);
}

HRESULT UndefinedSizeBlobReader::Close(Kw::StreamReader& reader)
{
    ULONGLONG end = 0;
    RETURN_IF_FAILED(KwStreamCurPos(reader.Stream(), &end));
    ZNTF_BlobUndefSizeClose close;
    RETURN_IF_FAILED(close.ReadTagged(reader));
    if (end < m_contentStart || close.contentLength != end - m_contentStart)
        return ZNT_E_INVALID_STREAM_DATA;
    return S_OK;
}
