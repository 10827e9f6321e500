// The paths of a text path enumeration: glyph outlines or boxes, decoration
// outlines and link areas, handed to the host one by one.
#pragma once

#include <Kestrum/FastArray.h>
#include <KwCore/ComObject.h>
#include <ZNTAPILib/FTMarshaller.h>
#include <ZNTGeometry.h>
#include <ZNTText.h>

class ZNTTextPathEnum final : public Kw::ComObject<ZNTTextPathEnum, IZNTTextPathEnum, ZNTFTMarshaller>
{
public:
    static constexpr std::uint64_t kMaxPaths = 0x7FFFFFFF;

    explicit ZNTTextPathEnum(IUnknown* outer = nullptr) noexcept;
    ~ZNTTextPathEnum();
    // Copies the position and shares the paths. Throws std::bad_alloc.
    ZNTTextPathEnum(const ZNTTextPathEnum& other);
    ZNTTextPathEnum& operator=(const ZNTTextPathEnum& other);

    // IZNTTextPathEnum
    HRESULT GetNextPath(IZNTPath** path, VARIANT_BOOL* valid) override;
    HRESULT Reset() override;
    HRESULT GetCount(LONG* count) override;

    // Keeps a reference on path; E_OUTOFMEMORY when the enumeration is full.
    HRESULT AppendPath(IZNTPath* path) noexcept;
    HRESULT Reserve(std::uint64_t count) noexcept;
    std::uint32_t GetCountInt() const noexcept { return static_cast<std::uint32_t>(m_Paths.Size()); }

private:
    void ReleasePaths() noexcept;

    std::uint32_t m_Position = 0;
    Kestrum::FastArray<IZNTPath*, 128> m_Paths; // one reference each
};
