// The pen of a canvas: width, caps, joins, miter limit, a dash template and the
// extended values that trim each figure.
//
// The dash template and the rarely used head fields live in one block from the
// geometry library's heap, made only when a value differs from its default: a head
// of 40 bytes (two extended values, option bits, offset and delta) followed by the
// dash lengths.
#pragma once

#include "canvas/DrawProperties.h"

#include <Kestrum/Pen.h>

#include <cstdint>

namespace ZNT {

class ZNTStroke : public DrawPropertiesObject<ZNTStroke, IZNTStroke>
{
public:
    // Head and values together fill at most 8192 doubles.
    static constexpr LONG kMaxTemplateCount = 8187;
    static constexpr double kMaxTemplateValue = 1.7976931348623154e302;

    // A stroke of owner with one reference (the data record's); null when out of memory.
    static ZNTStroke* Create(DrawPropertiesOwner* owner) noexcept;

    HRESULT InternalQueryInterface(REFIID riid, void** object) override;
    const WCHAR* GetClassNameW() const noexcept override { return u"ZNTStroke"; }

    HRESULT QueryInflateSize(double scale, double* size) override;
    HRESULT get_Width(double* width) override;
    HRESULT put_Width(double width) override;
    HRESULT get_Caps(tovuZNTCaps* caps) override;
    HRESULT put_Caps(tovuZNTCaps caps) override;
    HRESULT get_Joins(tovuZNTJoins* joins) override;
    HRESULT put_Joins(tovuZNTJoins joins) override;
    HRESULT get_MiterLimit(float* limit) override;
    HRESULT put_MiterLimit(float limit) override;
    HRESULT get_TemplateSize(LONG* count) override;
    HRESULT get_Template(SAFEARRAY** values) override;
    HRESULT put_Template(SAFEARRAY* values) override;
    HRESULT SetTemplate(double* values, LONG count) override;
    HRESULT ClearTemplate() override;
    HRESULT put_OffsetInTemplate(double offset) override;
    HRESULT get_OffsetInTemplate(double* offset) override;
    HRESULT put_AdditionalDelta(double delta) override;
    HRESULT get_AdditionalDelta(double* delta) override;
    HRESULT put_TemplateOptions(tovuZNTStrokeTemplateOpts options) override;
    HRESULT get_TemplateOptions(tovuZNTStrokeTemplateOpts* options) override;
    HRESULT SetExtendedProperties(
        double value1, double value2, VARIANT_BOOL relative1, VARIANT_BOOL relative2) override;
    HRESULT GetExtendedProperties(
        double* value1, double* value2, VARIANT_BOOL* relative1, VARIANT_BOOL* relative2) override;
    HRESULT put_BrushFollowsStroke(VARIANT_BOOL follows) override;
    HRESULT get_BrushFollowsStroke(VARIANT_BOOL* follows) override;

    const Kestrum::TPenDescriptor& GetPenDescriptor() const noexcept { return m_Pen; }
    double GetWidth() const noexcept { return m_Pen.width; }
    float GetMiterLimit() const noexcept { return m_Pen.miterLimit; }
    LONG TemplateSizeInternal() const noexcept { return m_TemplateCount; }
    const double* GetTemplatePtr() const noexcept;
    bool HasExtPropOrTemplate() const noexcept;
    bool GetBrushFollowsStroke() const noexcept;
    double QueryInflateSizeImpl(double scale) const noexcept { return m_Pen.QueryInflateSize(scale); }

    // target := a copy of this stroke (pen, head, values and a duplicate source).
    virtual HRESULT CopyTo(ZNTStroke& target) const noexcept;
    // A new stroke of the same owner holding a copy; the caller owns its reference.
    HRESULT CloneInternal(ZNTStroke** clone) const noexcept;

protected:
    explicit ZNTStroke(DrawPropertiesOwner* owner) noexcept
        : DrawPropertiesObject(owner)
    { }
    ~ZNTStroke() override;

private:
    // Option bits of the block head.
    static constexpr std::uint32_t kRelative1 = 1;
    static constexpr std::uint32_t kRelative2 = 2;
    static constexpr std::uint32_t kBrushFollows = 4;
    static constexpr std::uint32_t kTemplateOptionsShift = 3;
    static constexpr std::uint32_t kTemplateOptionsMask = 3u << kTemplateOptionsShift;

    struct BlockHead
    {
        double extendedValue1;
        double extendedValue2;
        std::uint32_t options;
        std::uint32_t reserved;
        double offsetInTemplate;
        double additionalDelta;
    };
    static_assert(sizeof(BlockHead) == 40);

    double* Values() const noexcept { return reinterpret_cast<double*>(m_pBlock + 1); }
    // Makes the block when missing (capacity 0, zero head); false when out of memory.
    bool EnsureBlock() noexcept;
    // Room for count values, growing to max(count, 10); false when out of memory.
    bool ReserveValues(LONG count) noexcept;
    void FreeBlock() noexcept;
    HRESULT StoreTemplate(const double* values, LONG count) noexcept;

    LONG m_TemplateCount = 0;
    LONG m_TemplateCapacity = 0;
    BlockHead* m_pBlock = nullptr;
    Kestrum::TPenDescriptor m_Pen;
};

} // namespace ZNT
