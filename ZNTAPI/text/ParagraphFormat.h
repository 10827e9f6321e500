// The paragraph format: line spacing, indents and the three options the layout reads,
// kept as the ParagraphFormat record that the layout is handed directly.
#pragma once

#include <KwCore/ComObject.h>
#include <ZNTAPILib/FTMarshaller.h>
#include <ZNTAPILib/Persistence.h>
#include <ZNTFontEngine/FontTypes.h>
#include <ZNTText.h>

// A thin COM shell around one record. Callers change it through the interface, so that changes
// reach the dirty flag, while code inside the library can read the whole record at once through
// Record.
class ZNTParagraphFormat final
    : public Kw::ComObject<ZNTParagraphFormat, IZNTParagraphFormat, ZNTFTMarshaller, ZNTClone>
{
public:
    ZNTParagraphFormat() = default;
    // Used by Clone to start a new object from an existing record in one step.
    explicit ZNTParagraphFormat(const ParagraphFormat& record)
        : m_Record(record)
    { }

    // IZNTParagraphFormat
    HRESULT SetLineSpacing(double spacing, tovuZNTLineSpacingType type) override;
    HRESULT get_LineSpacing(double* spacing) override;
    HRESULT get_LineSpacingType(tovuZNTLineSpacingType* type) override;
    HRESULT get_ParagraphOption2(ULONG* option) override;
    HRESULT put_ParagraphOption2(ULONG option) override;
    HRESULT get_ParagraphOption1(ULONG* option) override;
    HRESULT put_ParagraphOption1(ULONG option) override;
    HRESULT get_ParagraphOption3(ULONG* option) override;
    HRESULT put_ParagraphOption3(ULONG option) override;
    HRESULT get_StartIndent(double* indent) override;
    HRESULT put_StartIndent(double indent) override;
    HRESULT get_EndIndent(double* indent) override;
    HRESULT put_EndIndent(double indent) override;
    HRESULT get_FirstLineIndent(double* indent) override;
    HRESULT put_FirstLineIndent(double indent) override;
    using ZNTClone::Clone; // the IClone slot of the same name
    HRESULT Clone(IZNTParagraphFormat** copy) override;
    HRESULT Scale(double sx, double sy) override;
    HRESULT GetInternalData(void** data) override;

    // IPersistStream
    HRESULT GetClassID(CLSID* classId) override;
    HRESULT Load(IStream* stream) override;
    HRESULT Save(IStream* stream, BOOL clearDirty) override;
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override;

    // A reference into the object, not a copy: it shows later changes and must not outlive the
    // object.
    const ParagraphFormat& Record() const noexcept { return m_Record; }

    // The bytes of the stored form, header included.
    static constexpr std::uint64_t kStoredSize = 72;

protected:
    HRESULT NewEmptyInstance(IClone** instance) override;

private:
    // Compares first, so that putting the value already held does not make the object dirty. A NaN
    // differs even from itself, so putting one counts as a change each time. T is given explicitly
    // when the argument's type differs from the field's.
    template <class T> HRESULT SetValue(T& field, T value) noexcept
    {
        if (field != value) {
            field = value;
            SetDirty();
        }
        return S_OK;
    }

    // Written only by SetValue, Scale, Load and the constructor.
    ParagraphFormat m_Record;
};
