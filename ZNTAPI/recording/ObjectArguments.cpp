#include "recording/ObjectArguments.h"

#include <KwCore/ComPtr.h>
#include <ZNTStreams.h>

namespace ZNT::Recording {

HRESULT ColorPayload(IZNTColor* color, std::vector<std::uint8_t>& payload, tovuZNTColorSpaceType& type) noexcept
{
    RETURN_IF_NULL(color);
    auto item = Kw::QueryAs<IZNTFileItem>(color);
    if (!item)
        return E_NOINTERFACE;
    RETURN_IF_FAILED(color->get_ColorSpaceType(&type));
    return CollectPayload([&](IStream* stream) { return item->Save(stream, TRUE); }, payload);
}

void WriteColorArgument(RecordWriter& writer, IZNTColor* color) noexcept
{
    if (!color) {
        writer.WriteTag(Tags::Null);
        return;
    }
    std::vector<std::uint8_t> payload;
    tovuZNTColorSpaceType type{};
    if (const HRESULT hr = ColorPayload(color, payload, type); FAILED(hr)) {
        writer.Latch(hr);
        return;
    }
    const auto typeCode = static_cast<std::uint32_t>(type);
    writer.WriteUncachedObject(ObjectType::Color, payload, kFlagPayload, &typeCode);
}

namespace {

// A geometry saves itself through IPersistStream.
void WriteGeometryArgument(RecordWriter& writer, IUnknown* geometry, ObjectType type) noexcept
{
    auto persist = Kw::QueryAs<IPersistStream>(geometry);
    if (!persist) {
        writer.Latch(E_NOINTERFACE);
        return;
    }
    std::vector<std::uint8_t> payload;
    if (const HRESULT hr = CollectPayload([&](IStream* stream) { return persist->Save(stream, TRUE); }, payload);
        FAILED(hr)) {
        writer.Latch(hr);
        return;
    }
    writer.WriteUncachedObject(type, payload);
}

} // namespace

void WritePathArgument(RecordWriter& writer, IZNTPath* path) noexcept
{
    WriteGeometryArgument(writer, path, ObjectType::Path);
}

void WriteMultiPathArgument(RecordWriter& writer, IZNTMultiPath* multiPath) noexcept
{
    WriteGeometryArgument(writer, multiPath, ObjectType::MultiPath);
}

namespace {

// A read-only stream over the payload, which outlives it.
HRESULT PayloadStream(std::vector<std::uint8_t>& payload, IStream** stream) noexcept
{
    return CreateZNTMemoryStreamOnMemory(payload.data(), payload.size(), true, stream);
}

HRESULT ReadPayloadOf(RecordReader& reader, ObjectType type, ObjectArgument& object) noexcept
{
    const HRESULT hr = reader.ReadObject(type, object);
    return hr == S_FALSE ? E_UNEXPECTED : hr;
}

} // namespace

HRESULT ReadColorArgument(IZNTEngine* engine, RecordReader& reader, IZNTColor** color, bool allowNull) noexcept
{
    *color = nullptr;
    ObjectArgument object;
    const HRESULT read = reader.ReadObject(ObjectType::Color, object);
    RETURN_IF_FAILED(read);
    if (read == S_FALSE)
        return allowNull ? S_OK : E_UNEXPECTED;
    if (!(object.flags & kFlagTypeCode) || !(object.flags & kFlagPayload))
        return E_UNEXPECTED;
    Kw::ComPtr<IZNTClassFactory> factory;
    RETURN_IF_FAILED(engine->get_ClassFactory(factory.Put()));
    Kw::ComPtr<IZNTColor> made;
    RETURN_IF_FAILED(factory->CreateColor(static_cast<tovuZNTColorSpaceType>(object.typeCode), made.Put()));
    auto item = Kw::QueryAs<IZNTFileItem>(made.Get());
    if (!item)
        return E_UNEXPECTED;
    Kw::ComPtr<IStream> stream;
    RETURN_IF_FAILED(PayloadStream(object.payload, stream.Put()));
    RETURN_IF_FAILED(item->Load(stream.Get()));
    *color = made.Detach();
    return S_OK;
}

namespace {

template <class Geometry>
HRESULT ReadGeometry(RecordReader& reader, ObjectType type, Kw::ComPtr<Geometry> made, Geometry** geometry) noexcept
{
    ObjectArgument object;
    RETURN_IF_FAILED(ReadPayloadOf(reader, type, object));
    auto persist = Kw::QueryAs<IPersistStream>(made.Get());
    if (!persist)
        return E_UNEXPECTED;
    Kw::ComPtr<IStream> stream;
    RETURN_IF_FAILED(PayloadStream(object.payload, stream.Put()));
    RETURN_IF_FAILED(persist->Load(stream.Get()));
    *geometry = made.Detach();
    return S_OK;
}

} // namespace

HRESULT ReadPathArgument(IZNTEngine* engine, RecordReader& reader, IZNTPath** path) noexcept
{
    *path = nullptr;
    Kw::ComPtr<IZNTPath> made;
    RETURN_IF_FAILED(engine->CreatePath(made.Put()));
    return ReadGeometry(reader, ObjectType::Path, std::move(made), path);
}

HRESULT ReadMultiPathArgument(IZNTEngine* engine, RecordReader& reader, IZNTMultiPath** multiPath) noexcept
{
    *multiPath = nullptr;
    Kw::ComPtr<IZNTMultiPath> made;
    RETURN_IF_FAILED(engine->CreateMultiPath(made.Put()));
    return ReadGeometry(reader, ObjectType::MultiPath, std::move(made), multiPath);
}

} // namespace ZNT::Recording
