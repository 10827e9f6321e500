// The library's own factory of everyday objects (colours, colour maps, fonts and text
// objects, images, engines, streams). It lives inside the graphics lifetime, whose
// count it shares, and works only while the library runs; the stream creators work
// at any time.
#pragma once

#include <ZNTFrame.h>

#include <atomic>

class ZNTClassFactory : public IZNTClassFactory, public IZNTClassFactoryUnk
{
public:
    // IZNTClassFactory
    HRESULT CreateColor(tovuZNTColorSpaceType type, IZNTColor** color) override;
    HRESULT CreateRGBColor(IZNTRGBColor** color) override;
    HRESULT CreateCMYKColor(IZNTCMYKColor** color) override;
    HRESULT CreateHSVColor(IZNTHSVColor** color) override;
    HRESULT CreateHSLColor(IZNTHSLColor** color) override;
    HRESULT CreateGrayColor(IZNTGrayColor** color) override;
    HRESULT CreateLABColor(IZNTLABColor** color) override;
    HRESULT CreateXYZColor(IZNTXYZColor** color) override;
    HRESULT CreateColorMap(IZNTColorMap** colorMap) override;
    HRESULT CreateFont(IZNTFont** font) override;
    HRESULT CreateParagraphFormat(IZNTParagraphFormat** format) override;
    HRESULT CreateFormattedText(IZNTFormattedText** text) override;
    HRESULT CreateTextFormatting(IZNTTextFormatting** formatting) override;
    HRESULT CreateImage(IZNTImage** image) override;
    HRESULT CreateEngine(IZNTEngine** engine) override;
    HRESULT CreateZNTMemoryStreamOnMemory(
        BYTE* memory, ULONGLONG size, VARIANT_BOOL readOnly, IStream** stream) override;
    HRESULT CreateZNTMemoryStream(LONGLONG initialSize, IStream** stream) override;
    HRESULT CreateZNTFileStream(
        LPCWSTR path, ULONG mode, LONGLONG sizeHint, LONGLONG bufferHint, IStream** stream, ULONG* detail) override;
    HRESULT CreateTemporaryZNTStream(ULONGLONG sizeHint, LONGLONG growthHint, LONGLONG limitHint, IStream** stream,
        VARIANT_BOOL* inMemory, ULONG* detail) override;

    // IZNTClassFactoryUnk
    HRESULT CreateInstance(REFCLSID classId, REFIID riid, void** object) override;
    HRESULT CreateXMLDOMDocument(void** document) override;

    // Answers IZNTClassFactory and IZNTClassFactoryUnk for the object it is part of,
    // without adding a reference (the object adds it).
    bool FindOwnInterface(REFIID riid, void** object) noexcept;

protected:
    ~ZNTClassFactory() = default;

    // Set by start-up, cleared by shut-down; read without a lock.
    void SetActive(bool active) noexcept { m_bActive.store(active, std::memory_order_release); }
    bool IsActive() const noexcept { return m_bActive.load(std::memory_order_acquire); }

private:
    template <class Interface> HRESULT CreateColorOf(tovuZNTColorSpaceType type, Interface** color);

    std::atomic<bool> m_bActive{false};
};
