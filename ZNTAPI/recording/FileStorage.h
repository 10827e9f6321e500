// The object storage of a recording: its twelve object caches and the reading and
// writing of object arguments through them (IZNTFileStorage).
//
// A recording canvas and a recorded file each own one ZNTFileStorage, embedded:
// its IUnknown forwards to the owner, which answers IZNTFileStorage with it. The
// storage writes through the owner's RecordWriter (bound once, for the canvas's
// life) and reads through the RecordReader of the playback under way (bound for
// the playback by a ZNTFileStorage::Reading), so reads stay inside the recording's
// bytes and every failure of a write is latched in the writer.
//
// Reads nest: a colour map reads colours, which read their colour space; a spot
// colour space reads colours, which may read spot colour spaces. The depth of
// nested objects and nested recordings together is bounded by kMaxDepth.
#pragma once

#include "recording/ObjectCache.h"
#include "recording/RecordReader.h"
#include "recording/RecordWriter.h"

#include <KwCore/ComPtr.h>
#include <ZNTBrushes.h>
#include <ZNTColor.h>
#include <ZNTFrame.h>
#include <ZNTGeometry.h>
#include <ZNTImage.h>
#include <ZNTRecording.h>
#include <ZNTText.h>

#include <array>
#include <memory>
#include <tuple>

namespace ZNT::Recording {

class ZNTFCommand;

// One cache per object type, in type order (index = type - 1).
using ZNTFObjectCaches
    = std::tuple<std::unique_ptr<ZNTFObjectCache<IZNTColor*>>, std::unique_ptr<ZNTFObjectCache<IZNTBrush*>>,
        std::unique_ptr<ZNTFObjectCache<IZNTImage*>>, std::unique_ptr<ZNTFObjectCache<IZNTCompatibleImage*>>,
        std::unique_ptr<ZNTFObjectCache<IZNTColorMap*>>, std::unique_ptr<ZNTFObjectCache<IZNTPath*>>,
        std::unique_ptr<ZNTFObjectCache<IZNTMultiPath*>>, std::unique_ptr<ZNTFObjectCache<IZNTFormattedText*>>,
        std::unique_ptr<ZNTFObjectCache<IZNTFont*>>, std::unique_ptr<ZNTFObjectCache<IZNTICCColorSpace*>>,
        std::unique_ptr<ZNTFObjectCache<IZNTSpotColorSpace*>>, std::unique_ptr<ZNTFObjectCache<IZNTFile*>>>;

// The cache sizes a recording announces: as written without an output target, and
// in output mode.
inline constexpr std::int32_t kCacheSizes[kObjectTypeCount] = {64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64};
inline constexpr std::int32_t kOutputCacheSizes[kObjectTypeCount] = {64, 64, 64, 64, 16, 32, 8, 32, 128, 64, 64, 32};

// Opens a recording nested in another (its bytes in stream, from its start), one
// level deeper. Defined with the recorded file.
HRESULT OpenNestedRecording(IZNTEngine* engine, IStream* stream, int depth, IZNTFile** file) noexcept;

class ZNTFileStorage final : public IZNTFileStorage
{
public:
    // owner: the object whose lifetime this storage shares.
    explicit ZNTFileStorage(IUnknown& owner) noexcept;
    ~ZNTFileStorage();
    ZNTFileStorage(const ZNTFileStorage&) = delete;
    ZNTFileStorage& operator=(const ZNTFileStorage&) = delete;

    // A recording canvas: objects are written through writer, whose first failure
    // finishing reports. The caches come with the first WriteObjectCaches.
    void BindWriter(
        IZNTEngine* engine, RecordWriter& writer, tovuZNTFCachingType cachingType, bool outputMode) noexcept;
    // A recorded file: the version read travels with it; nesting tells how deep
    // inside other recordings it lies.
    void BindReading(IZNTEngine* engine, StreamVersion version, tovuZNTFCachingType cachingType, int nesting) noexcept;

    // While a playback (or the opening of a stream) reads: reads go through reader,
    // and compatible images are realised for target (may be null).
    class Reading
    {
    public:
        Reading(ZNTFileStorage& storage, RecordReader& reader, IZNTCanvas2* target) noexcept;
        ~Reading();
        Reading(const Reading&) = delete;
        Reading& operator=(const Reading&) = delete;

    private:
        ZNTFileStorage& m_Storage;
        RecordReader* m_pPrevious;
        IZNTCanvas2* m_pPreviousTarget;
    };

    bool IsOutputMode() const noexcept { return m_bOutputMode; }
    tovuZNTFCachingType CachingType() const noexcept { return m_CachingType; }
    const StreamVersion& Version() const noexcept { return m_Version; }
    int Nesting() const noexcept { return m_nNesting; }

    // The clipping-state scope that every cache entry records.
    std::uint32_t Scope() const noexcept { return m_nScope; }
    void SetScope(std::uint32_t scope) noexcept { m_nScope = scope; }
    // Output mode: forgets, in all twelve caches, the entries of scope and above
    // (a rolled-back clipping state).
    HRESULT ReleaseScope(std::uint32_t scope) noexcept;

    // The record ZNTF_ObjectCaches. create: caches made anew (or cleared) with the
    // configured sizes; otherwise the values are the entry counts of the array parts
    // (the rewrite at the end of an unlimited recording). notify: a new output
    // segment starts with it. The scope becomes 0.
    HRESULT WriteObjectCaches(bool create, bool notify) noexcept;
    // Its player, when a stream is opened: makes the caches with the sizes read; the
    // sign of the sizes gives the output mode. A missing type is E_INVALIDARG, a
    // wrong tag class or a length below 4 E_UNEXPECTED.
    HRESULT ReadObjectCaches(RecordReader& reader, std::uint8_t argumentCount) noexcept;
    bool HasCaches() const noexcept;

    // Before every playback: unlimited caches rewind their read cursor and keep their
    // objects (except the types whose bit, 1 << (type - 1), is set in releaseMask, and
    // compatible images, which are realised for each target anew); limited ones are
    // emptied.
    void ResetForPlayback(LONG releaseMask) noexcept;
    // Drops every object of every cache (a finished recording must not hold on to
    // the host's objects, whose later changes its payloads would not show).
    void ReleaseObjects() noexcept;

    // Nested recordings (type 12), which the interface has no slot for.
    HRESULT WriteNestedFile(IZNTFile* file) noexcept;
    HRESULT ReadNestedFile(IZNTFile** file) noexcept;

    // The objects that WriteFormattedText clears the engine's collected strings
    // before: the first after construction and after each finished recording.
    void RestartStringCollection() noexcept { m_bFirstFormattedText = true; }

    // IUnknown: the owner's.
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IZNTFileStorage
    HRESULT WriteReferenceCount(ULONG count) override;
    HRESULT ReadReferenceCount(ULONG* count) override;
    HRESULT SkipReferences() override;
    HRESULT WriteColor(IZNTColor* color) override;
    HRESULT ReadColor(IZNTColor** color, VARIANT_BOOL allowNull) override;
    HRESULT WriteBrush(IZNTBrush* brush) override;
    HRESULT ReadBrush(IZNTBrush** brush) override;
    HRESULT WriteImage(IZNTImage* image) override;
    HRESULT ReadImage(IZNTImage** image) override;
    HRESULT WriteCompatibleImage(IZNTCompatibleImage* image) override;
    HRESULT ReadCompatibleImage(IZNTCompatibleImage** image) override;
    HRESULT WriteColorMap(IZNTColorMap* colorMap) override;
    HRESULT ReadColorMap(IZNTColorMap** colorMap) override;
    HRESULT WritePath(IZNTPath* path) override;
    HRESULT ReadPath(IZNTPath** path) override;
    HRESULT WriteMultiPath(IZNTMultiPath* multiPath) override;
    HRESULT ReadMultiPath(IZNTMultiPath** multiPath) override;
    HRESULT WriteFormattedText(IZNTFormattedText* text) override;
    HRESULT ReadFormattedText(IZNTFormattedText** text) override;
    HRESULT WriteFont(IZNTFont* font) override;
    HRESULT ReadFont(IZNTFont** font, double containerVersion) override;
    HRESULT WriteICCColorSpace(IZNTICCColorSpace* space) override;
    HRESULT ReadICCColorSpace(IZNTICCColorSpace** space, VARIANT_BOOL allowNull) override;
    HRESULT WriteSpotColorSpace(IZNTSpotColorSpace* space) override;
    HRESULT ReadSpotColorSpace(IZNTSpotColorSpace** space) override;

private:
    friend class ObjectArguments;

    // The chunked payload stream, made on first use.
    HRESULT Command() noexcept;

    IUnknown& m_Owner;
    Kw::ComPtr<IZNTEngine> m_ipEngine;
    RecordWriter* m_pWriter = nullptr;
    RecordReader* m_pReader = nullptr;
    IZNTCanvas2* m_pTarget = nullptr;
    Kw::ComPtr<ZNTFCommand> m_ipCommand;
    ZNTFObjectCaches m_Caches;
    // The uncached path read last, which the next one is loaded into when no one else
    // kept it: a playback of many paths then makes no path and allocates no points.
    Kw::ComPtr<IZNTPath> m_ipPlayedPath;
    tovuZNTFCachingType m_CachingType = tovuZNTFCachingTypeLimited;
    StreamVersion m_Version;
    bool m_bOutputMode = false;
    bool m_bFirstFormattedText = true;
    std::uint32_t m_nScope = 0;
    std::uint32_t m_nReferencesLeft = 0;
    int m_nNesting = 0; // recordings this one lies inside
    int m_nDepth = 0; // objects being read inside one another
};

} // namespace ZNT::Recording
