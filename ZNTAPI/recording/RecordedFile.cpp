/*
 * Opens recordings and hands out what their heads contain. Open, Load, CreateReader, OpenPlayer
 * and OpenNestedRecording all end in OpenObject, which parses from the signature to the clear
 * colour and notes the stream positions needed later. Those positions are absolute, and the
 * methods share one stream whose position moves, so whoever reads it again seeks first. Calls
 * about playback state are passed on to m_pState, which is either the file's own or a canvas's.
 */
#include "recording/RecordedFile.h"

#include "recording/DescriptorBlock.h"

#include <KwCore/Stream.h>
#include <ZNTStreams.h>

#include <algorithm>
#include <new>
#include <vector>

namespace ZNT::Recording {

using Kestrum::DRect;
using Kestrum::Transformation2D;

namespace {

HRESULT PositionOf(IStream* stream, std::uint64_t& position) noexcept
{
    // A move by zero from the current position changes nothing and reports where the stream
    // stands.
    ULARGE_INTEGER now{};
    RETURN_IF_FAILED(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &now));
    position = now.QuadPart;
    return S_OK;
}

HRESULT SeekTo(IStream* stream, std::uint64_t position) noexcept
{
    LARGE_INTEGER move{};
    move.QuadPart = static_cast<LONGLONG>(position);
    return stream->Seek(move, STREAM_SEEK_SET, nullptr);
}

// Copies count bytes by reads and writes, which every stream offers (CopyTo is not
// always there). A source that ends early is ZNT_E_INVALID_STREAM_DATA.
HRESULT CopyPieces(IStream* source, IStream* target, std::uint64_t count) noexcept
{
    return Kw::Guard([&]() -> HRESULT {
        std::vector<std::uint8_t> piece(0x10000);
        while (count) {
            // The minimum is taken in 64 bits, before the value is narrowed. A count of 150000 is
            // copied as 65536, 65536 and 18928 bytes.
            const auto now = static_cast<std::size_t>(std::min<std::uint64_t>(count, piece.size()));
            RETURN_IF_FAILED(KwStreamReadBytes(source, piece.data(), now));
            RETURN_IF_FAILED(KwStreamWriteBytes(target, piece.data(), now));
            count -= now;
        }
        return S_OK;
    });
}

// Reads the header of the next record and requires it to be opcode.
HRESULT ExpectRecord(RecordReader& reader, Opcode opcode, std::uint8_t& arguments) noexcept
{
    Opcode read{};
    // The bounds are read only to get past them; the caller receives the argument count and must
    // consume that many arguments.
    DRect bounds;
    RETURN_IF_FAILED(reader.ReadRecordHeader(read, arguments, bounds));
    return read == opcode ? S_OK : E_UNEXPECTED;
}

} // namespace

// Scales each axis by itself, then shifts so that the minimum corners meet. From (10, 10)-(20, 30)
// to (100, 50)-(120, 110), a = 20 / 10 = 2 and d = 60 / 20 = 3, with the offsets 100 - 2 * 10 = 80
// and 50 - 3 * 10 = 20.
Transformation2D RectToRectTransform(const DRect& from, const DRect& to) noexcept
{
    const double width = from.xmax - from.xmin;
    const double height = from.ymax - from.ymin;
    // Width and height are tested as well as IsEmpty because both are divisors below.
    if (from.IsEmpty() || to.IsEmpty() || width == 0 || height == 0)
        return {0, 0, 0, 0, 0, 0};
    const double a = (to.xmax - to.xmin) / width;
    const double d = (to.ymax - to.ymin) / height;
    return {a, 0, to.xmin - a * from.xmin, 0, d, to.ymin - d * from.ymin};
}

ZNTFile::ZNTFile() noexcept
    : m_Storage(*static_cast<IZNTFile*>(this))
{ }

HRESULT ZNTFile::QueryOtherInterface(REFIID riid, void** object) noexcept
{
    if (riid != IID_IZNTFileStorage)
        return E_NOINTERFACE;
    // The storage is a member, so the pointer handed out points into this file.
    m_Storage.AddRef();
    *object = static_cast<IZNTFileStorage*>(&m_Storage);
    return S_OK;
}

HRESULT OpenNestedRecording(IZNTEngine* engine, IStream* stream, int depth, IZNTFile** file) noexcept
{
    return ZNTFile::Open(engine, stream, file, depth);
}

HRESULT ZNTFile::Open(IZNTEngine* engine, IStream* stream, IZNTFile** file, int nesting) noexcept
{
    RETURN_IF_NULL(file);
    *file = nullptr;
    Kw::ComPtr<ZNTFile> made;
    RETURN_IF_FAILED(OpenObject(engine, stream, nesting, made));
    *file = made.Detach();
    return S_OK;
}

HRESULT ZNTFile::OpenPlayer(
    IZNTEngine* engine, IStream* stream, PlaybackState& state, Kw::ComPtr<ZNTFile>& player) noexcept
{
    RETURN_IF_FAILED(OpenObject(engine, stream, 0, player));
    // Replaces the pointer to the file's own state, so the forwarding methods act on the canvas's
    // playback from here on.
    player->m_pState = &state;
    return S_OK;
}

HRESULT ZNTFile::OpenObject(IZNTEngine* engine, IStream* stream, int nesting, Kw::ComPtr<ZNTFile>& made) noexcept
{
    made.Reset();
    RETURN_IF_NULL(engine);
    RETURN_IF_NULL(stream);
    // kMaxDepth itself is still accepted; the outermost recording has nesting 0.
    if (nesting > kMaxDepth)
        return E_UNEXPECTED;
    return Kw::Guard([&]() -> HRESULT {
        auto opened = Kw::ComPtr<ZNTFile>::Adopt(new ZNTFile);
        opened->m_ipEngine = engine;
        // The stream is kept as it is, not cloned; Load and CreateReader therefore pass one of
        // their own.
        opened->m_ipStream = stream;
        // Taken before the signature is read, as reading moves the stream.
        RETURN_IF_FAILED(PositionOf(stream, opened->m_nStart));
        RecordReader reader(stream);
        RETURN_IF_FAILED(reader.ReadSignature(opened->m_Version));
        RETURN_IF_FAILED(LoadDescriptorBlock(engine, reader, opened->m_ipDescriptor.Put()));
        // Stays in force when the descriptor does not offer IZNTFileCanvasDescriptor.
        tovuZNTFCachingType caching = tovuZNTFCachingTypeDefault;
        if (auto descriptor = Kw::QueryAs<IZNTFileCanvasDescriptor>(opened->m_ipDescriptor.Get()))
            descriptor->get_CachingType(&caching);
        opened->m_Storage.BindReading(engine, opened->m_Version, caching, nesting);
        std::uint64_t areaStart = 0;
        std::uint64_t areaLength = 0;
        RETURN_IF_FAILED(reader.ReadAreaHead(areaLength, opened->m_Bounds));
        RETURN_IF_FAILED(PositionOf(stream, areaStart));
        // A recording that was never finished says "to the end of the stream".
        if (areaLength != kOpenLength && areaLength > reader.BytesLeft())
            return ZNT_E_INVALID_STREAM_DATA;
        const std::uint64_t limit = areaLength == kOpenLength ? reader.BytesLeft() : areaLength;
        // The area length does not include the head, which is added here: with the magic at 100,
        // the area at 400 and a limit of 5000, the total is 300 + 5000 = 5300.
        opened->m_nTotalLength = areaStart - opened->m_nStart + limit;

        // Uses the same stream, which now stands at the start of the area, but is bounded by the
        // area's length.
        RecordReader area(stream, limit);
        std::uint8_t arguments = 0;
        RETURN_IF_FAILED(ExpectRecord(area, ZNTF_ObjectCaches, arguments));
        RETURN_IF_FAILED(opened->m_Storage.ReadObjectCaches(area, arguments));
        // Noted before the header is read, so that the position is that of the whole page-start
        // record.
        RETURN_IF_FAILED(PositionOf(stream, opened->m_nPlayStart));
        RETURN_IF_FAILED(ExpectRecord(area, ZNTF_SetFirstTile, arguments));
        if (arguments < 1)
            return E_UNEXPECTED;
        // ReadColor takes no reader, so the storage is tied to area for as long as this object
        // lives.
        const ZNTFileStorage::Reading reading(opened->m_Storage, area, nullptr);
        RETURN_IF_FAILED(opened->m_Storage.ReadColor(opened->m_ipClearColor.Put(), VARIANT_FALSE));
        // Arguments after the colour are passed over: of 3, 2 are skipped. The test above keeps
        // the subtraction from going below zero.
        RETURN_IF_FAILED(area.SkipArguments(arguments - 1u));
        // Handed over last, so any failure leaves made null.
        made = std::move(opened);
        return S_OK;
    });
}

HRESULT ZNTFile::Load(IZNTEngine* engine, IStream* stream, IZNTFile** file) noexcept
{
    RETURN_IF_NULL(file);
    *file = nullptr;
    RETURN_IF_NULL(stream);
    Kw::ComPtr<IStream> own;
    HRESULT hr = stream->Clone(own.Put());
    // Only E_NOTIMPL leads to the copy; any other failure of Clone is returned.
    if (hr == E_NOTIMPL) {
        // A stream that cannot be cloned is copied whole, from its beginning.
        constexpr LONGLONG kStep = 0x10000;
        RETURN_IF_FAILED(CreateTemporaryZNTStream(4096, kStep, kStep, own.Put(), nullptr, nullptr));
        STATSTG stat{};
        RETURN_IF_FAILED(stream->Stat(&stat, STATFLAG_NONAME));
        RETURN_IF_FAILED(SeekTo(stream, 0));
        RETURN_IF_FAILED(CopyPieces(stream, own.Get(), stat.cbSize.QuadPart));
        // Writing left the copy at its end, and Open reads from the current position.
        hr = SeekTo(own.Get(), 0);
    }
    RETURN_IF_FAILED(hr);
    return Open(engine, own.Get(), file);
}

HRESULT ZNTFile::CreateReader(IZNTFile** reader)
{
    RETURN_IF_NULL(reader);
    *reader = nullptr;
    Kw::ComPtr<IStream> clone;
    RETURN_IF_FAILED(m_ipStream->Clone(clone.Put()));
    // A clone starts at the position of its original, which may be anywhere by now.
    RETURN_IF_FAILED(SeekTo(clone.Get(), m_nStart));
    return Open(m_ipEngine.Get(), clone.Get(), reader);
}

// Hands out this file's own address in disguise, without adding a reference, so it is valid only
// while the caller keeps the file alive by other means.
HRESULT ZNTFile::GetInternalData(LONG** object)
{
    RETURN_IF_NULL(object);
    *object = reinterpret_cast<LONG*>(this);
    return S_OK;
}

HRESULT ZNTFile::get_Descriptor(IZNTCanvasDescriptor** descriptor)
{
    RETURN_IF_NULL(descriptor);
    return m_ipDescriptor.CopyTo(descriptor);
}

HRESULT ZNTFile::get_ClearColor(IZNTColor** color)
{
    RETURN_IF_NULL(color);
    return m_ipClearColor.CopyTo(color);
}

HRESULT ZNTFile::QueryBounds(DRect* bounds)
{
    RETURN_IF_NULL(bounds);
    *bounds = m_Bounds;
    return S_OK;
}

HRESULT ZNTFile::PushStreamPosition(ULONGLONG value)
{
    // The stream goes along with the call because the state may belong to a canvas and not to this
    // file.
    return m_pState->PushStreamPosition(*m_ipStream.Get(), value);
}

HRESULT ZNTFile::PopStreamPosition()
{
    return m_pState->PopStreamPosition();
}

HRESULT ZNTFile::RestoreStreamPosition(ULONGLONG* value)
{
    return m_pState->RestoreStreamPosition(*m_ipStream.Get(), value);
}

HRESULT ZNTFile::SetBaseTransformOffset(Kestrum::DPoint* offset)
{
    return m_pState->SetBaseTransformOffset(offset);
}

HRESULT ZNTFile::ResetBaseTransforms()
{
    return m_pState->ResetBaseTransforms();
}

HRESULT ZNTFile::QueryStoredRect(DRect* rect)
{
    return m_pState->QueryStoredRect(rect);
}

HRESULT ZNTFile::put_IgnoreTargetTransforms(VARIANT_BOOL ignore)
{
    return m_pState->put_IgnoreTargetTransforms(ignore);
}

HRESULT ZNTFile::get_IgnoreTargetTransforms(VARIANT_BOOL* ignore)
{
    return m_pState->get_IgnoreTargetTransforms(ignore);
}

// Keeps the earlier value, set or not, so that these objects can be nested: after an outer true
// and an inner false, the inner destructor brings back true and the outer one the unset value.
// They must end in reverse order, and before the file does.
ZNTFile::PageOrientation::PageOrientation(ZNTFile& file, bool bottomUp) noexcept
    : m_File(file)
    , m_Previous(file.m_PageBottomUp)
{
    m_File.m_PageBottomUp = bottomUp;
}

ZNTFile::PageOrientation::~PageOrientation()
{
    m_File.m_PageBottomUp = m_Previous;
}

HRESULT ZNTFile::GetClassID(CLSID* classId)
{
    RETURN_IF_NULL(classId);
    *classId = CLSID_ZNTFile;
    return S_OK;
}

HRESULT ZNTFile::Save(IStream* stream, BOOL)
{
    RETURN_IF_NULL(stream);
    // Moves the file's shared stream and does not put it back. Starting at the magic and copying
    // the total length leaves out whatever surrounds the recording.
    RETURN_IF_FAILED(SeekTo(m_ipStream.Get(), m_nStart));
    return KwStreamCopy(m_ipStream.Get(), stream, m_nTotalLength);
}

HRESULT ZNTFile::GetSizeMax(ULARGE_INTEGER* size)
{
    RETURN_IF_NULL(size);
    // The exact number of bytes Save copies, not just an upper limit.
    size->QuadPart = m_nTotalLength;
    return S_OK;
}

} // namespace ZNT::Recording
