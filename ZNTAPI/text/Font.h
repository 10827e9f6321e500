// The font object: a font description that the font engine maps on demand.
//
// It holds the engine's descriptor (names, sizes, encoding, decorations,
// variation settings and the realised font, a cache that every change of the
// description drops), the character values the layout reads and the layout of
// the stream its container expects. It renders nothing itself.
#pragma once

#include <KwCore/ComObject.h>
#include <ZNTAPILib/FTMarshaller.h>
#include <ZNTAPILib/Persistence.h>
#include <ZNTFontEngine/MappedFont.h>
#include <ZNTText.h>

#include <atomic>
#include <shared_mutex>

class ZNTFont final : public Kw::ComObject<ZNTFont, IZNTFont, ZNTFTMarshaller, ZNTClone>
{
public:
    ZNTFont() = default;

    // IZNTFont
    HRESULT get_FamilyName(BSTR* name) override;
    HRESULT put_FamilyName(BSTR name) override;
    HRESULT get_PreferredFamilyName(BSTR* name) override;
    HRESULT GetLocalizedFamilyName(USHORT language, BSTR* name) override;
    HRESULT GetLocalizedPreferredFamilyName(USHORT language, BSTR* name) override;
    HRESULT get_StyleName(BSTR* name) override;
    HRESULT put_StyleName(BSTR name) override;
    HRESULT get_PreferredStyleName(BSTR* name) override;
    HRESULT GetLocalizedStyleName(USHORT language, BSTR* name) override;
    HRESULT GetLocalizedPreferredStyleName(USHORT language, BSTR* name) override;
    HRESULT put_SizeKeepAspect(double newSize) override;
    HRESULT get_Size(double* size) override;
    HRESULT put_Size(double size) override;
    HRESULT get_Width(double* width) override;
    HRESULT put_Width(double width) override;
    HRESULT get_MappingOption(ULONG* option) override;
    HRESULT put_MappingOption(ULONG option) override;
    HRESULT get_Encoding(tovuZNTFontEncoding* encoding) override;
    HRESULT put_Encoding(tovuZNTFontEncoding encoding) override;
    HRESULT get_RenderOption(ULONG* option) override;
    HRESULT put_RenderOption(ULONG option) override;
    HRESULT put_GlyphStateFlags(ULONG flags) override;
    HRESULT get_GlyphStateFlags(ULONG* flags) override;
    HRESULT put_CharacterValue1(double value) override;
    HRESULT get_CharacterValue1(double* value) override;
    HRESULT put_CharacterValue2(double value) override;
    HRESULT get_CharacterValue2(double* value) override;
    HRESULT put_CharacterOffset(double offset) override;
    HRESULT get_CharacterOffset(double* offset) override;
    HRESULT get_CharacterValue3(double* value) override;
    HRESULT put_CharacterValue3(double value) override;
    HRESULT get_Underline(VARIANT_BOOL* underline) override;
    HRESULT put_Underline(VARIANT_BOOL underline) override;
    HRESULT get_Strikethrough(VARIANT_BOOL* strikethrough) override;
    HRESULT put_Strikethrough(VARIANT_BOOL strikethrough) override;
    HRESULT get_CharacterOption1(VARIANT_BOOL* option) override;
    HRESULT put_CharacterOption1(VARIANT_BOOL option) override;
    HRESULT get_CharacterOption2(VARIANT_BOOL* option) override;
    HRESULT put_CharacterOption2(VARIANT_BOOL option) override;
    HRESULT get_CaseConversion(ULONG* conversion) override;
    HRESULT put_CaseConversion(ULONG conversion) override;
    HRESULT get_CharacterMode(ULONG* mode) override;
    HRESULT put_CharacterMode(ULONG mode) override;
    HRESULT GetFontData(ULONG tableTag, ULONG offset, void* buffer, ULONG* size) override;
    HRESULT GetFontMetrics(ZNTFontMetrics* metrics) override;
    using ZNTClone::Clone; // the IClone slot of the same name
    HRESULT Clone(IZNTFont** copy) override;
    HRESULT ScaleSizes(double sx, double sy) override;
    HRESULT Realize(VARIANT_BOOL* exact) override;
    HRESULT ReleaseRealizedFont() override;
    HRESULT GetKerningAmount(LONG count, ULONG* characters, double* amounts) override;
    HRESULT ChangeAttributes(tovuZNTTroolean bold, tovuZNTTroolean italic) override;
    HRESULT GetBoldItalic(LONG* bold, LONG* italic) override;
    HRESULT ChangeFontName(BSTR name) override;
    HRESULT ClearVariations() override;
    HRESULT GetInternalData(void** data) override;
    HRESULT get_FilePath(BSTR* path) override;
    HRESULT get_PFMPath(BSTR* path) override;
    HRESULT EnumUnicodeRanges(IZNTUnicodeRangesEnumCallback* callback) override;
    HRESULT get_FontMenuName(BSTR* name) override;
    HRESULT get_IsVariableFont(VARIANT_BOOL* variable) override;
    HRESULT get_VariationAxisCount(ULONG* count) override;
    HRESULT GetVariationAxisInfo(LONG index, BSTR* tag, BSTR* name, ZNTVariationAxisInfo* info) override;
    HRESULT get_VariationCoordinateCount(ULONG* count) override;
    HRESULT SetVariationCoordinates(LONG count, double* values) override;
    HRESULT SetVariationCoordinate(ULONG axis, double value) override;
    HRESULT SetVariationCoordinateByTag(BSTR tag, double value) override;
    HRESULT GetVariationCoordinates(LONG count, double* values) override;
    HRESULT GetVariationCoordinate(LONG index, double* value) override;
    HRESULT get_NamedInstanceCount(ULONG* count) override;
    HRESULT GetNamedInstanceInfo(LONG index, BSTR* name, LONG coordinateCount, double* coordinates) override;
    HRESULT SetDefaultVariation() override;
    HRESULT put_InstanceName(BSTR name) override;
    HRESULT get_InstanceName(BSTR* name) override;
    HRESULT ClearInstance() override;
    HRESULT LoadVariations(IStream* stream) override;
    HRESULT SaveVariations(IStream* stream) override;
    HRESULT SetStreamCompatibility(VARIANT_BOOL legacy, double containerVersion) override;

    // IPersistStream (IClone comes from the clone base, through this form)
    HRESULT GetClassID(CLSID* classId) override;
    HRESULT Load(IStream* stream) override;
    HRESULT Save(IStream* stream, BOOL clearDirty) override;
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override;

    // The description mapped under a text-to-device transform: S_OK,
    // ZNT_S_FONT_SUBSTITUTED or ZNT_E_FONT_NOT_AVAILABLE.
    HRESULT MapUnderTransform(const Kestrum::Transformation2D& transform, MappedFont* out) const;
    // Grows with every change that may change a mapping of the description, so that a
    // mapping kept by a reader can tell whether it still holds. The writable description
    // counts as a change when it is handed out.
    std::uint64_t GetChangeCount() const noexcept { return m_Changes.load(std::memory_order_acquire); }
    ZNTFontDescriptor& Descriptor() noexcept
    {
        NoteChange();
        return m_Descriptor;
    }
    const ZNTFontDescriptor& Descriptor() const noexcept { return m_Descriptor; }
    const ZNTCharacterAttributes& Attributes() const noexcept { return m_Attributes; }

protected:
    HRESULT NewEmptyInstance(IClone** instance) override;

private:
    HRESULT LoadOnce(IStream* stream, bool olderDescriptor);
    // Mapped at the identity: the engine's answer (0 none, 1 mapped, 3 substitute).
    int MapAtIdentity(MappedFont& out) const;
    void NoteChange() noexcept { m_Changes.fetch_add(1, std::memory_order_release); }
    void DropRealized()
    {
        NoteChange();
        m_Descriptor.SetRealizedFontRefSafe(nullptr);
    }
    // Every change marks the object dirty for saving; this one also counts it.
    void SetDirty(bool dirty = true) noexcept
    {
        NoteChange();
        ZNTClone::SetDirty(dirty);
    }
    // Realises through the interface and hands out the realised font (null when none).
    HRESULT RealizedFont(ZntFont::FontRef& font);
    template <class T> HRESULT SetValue(T& field, T value)
    {
        if (field != value) {
            field = value;
            SetDirty();
        }
        return S_OK;
    }
    HRESULT LocalizedName(
        USHORT language, BSTR* name, HRESULT (*query)(const MappedFont*, std::uint16_t, std::u16string&)) const;

    // Realising writes the realised font's names into the description; threads that share
    // the font may realise it for the first time together while others map or read it.
    // Mapping and reading the names share this lock, writing them holds it alone.
    mutable std::shared_mutex m_NamesLock;
    ZNTFontDescriptor m_Descriptor;
    ZNTCharacterAttributes m_Attributes;
    bool m_bLegacy = false;
    double m_ContainerVersion = -1.0;
    std::atomic<std::uint64_t> m_Changes{0};
};
