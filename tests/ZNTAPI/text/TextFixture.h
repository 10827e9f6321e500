// Starts the font engine for the program; small helpers over font objects.
#pragma once

#include "text/Font.h"

#include <KwCore/ComPtr.h>
#include <ZNTFontEngine/FontEngine.h>
#include <ZNTStreams.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Keeps the font engine initialised around the tests once the environment is registered with
// GoogleTest, and supplies the helpers they share. Text owns BSTRs passed to and received from
// getters and setters, NewFont builds fonts, and Saved and StreamOn turn objects into bytes and
// bytes into streams.
class EngineEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { ASSERT_EQ(ZNTFontEngine::InitializeTOVUFontEngine(), S_OK); }
    void TearDown() override { ZNTFontEngine::UninitializeTOVUFontEngine(); }
};

// An owned BSTR.
class Text
{
public:
    explicit Text(const char16_t* text = nullptr)
        : m_p(text ? SysAllocString(text) : nullptr)
    { }
    ~Text() { SysFreeString(m_p); }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    // Frees the held string before giving out the address, so one Text can serve several getters
    // in turn.
    BSTR* Put()
    {
        SysFreeString(m_p);
        m_p = nullptr;
        return &m_p;
    }
    // Lends the BSTR without giving it up. A temporary Text lives to the end of the full
    // expression, long enough for the call it is passed to.
    operator BSTR() const { return m_p; }
    std::u16string Value() const { return m_p ? std::u16string(m_p, SysStringLen(m_p)) : std::u16string(); }
    std::string Ascii() const
    {
        const auto v = Value();
        return std::string(v.begin(), v.end());
    }

private:
    BSTR m_p;
};

// A null argument skips the setter, leaving the font's own default in place.
inline Kw::ComPtr<ZNTFont> NewFont(const char16_t* family = nullptr, const char16_t* style = nullptr)
{
    auto font = Kw::MakeObject<ZNTFont>();
    if (family)
        font->put_FamilyName(Text(family));
    if (style)
        font->put_StyleName(Text(style));
    return font;
}

inline std::vector<BYTE> Saved(IPersistStream* object, bool clearDirty = true)
{
    Kw::ComPtr<IStream> stream;
    EXPECT_EQ(CreateZNTMemoryStream(0, stream.Put()), S_OK);
    EXPECT_EQ(object->Save(stream.Get(), clearDirty), S_OK);
    ULARGE_INTEGER end{};
    // Origin 2 is the end of the stream, so this yields the length; the next call, with origin 0,
    // rewinds for reading.
    stream->Seek(LARGE_INTEGER{0}, 2, &end);
    stream->Seek(LARGE_INTEGER{0}, 0, nullptr);
    std::vector<BYTE> bytes(end.QuadPart);
    ULONG read = 0;
    stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
    return bytes;
}

// The stream is made over the vector's own buffer, so keep the vector alive and unresized while
// the stream is in use.
inline Kw::ComPtr<IStream> StreamOn(std::vector<BYTE>& bytes)
{
    Kw::ComPtr<IStream> stream;
    EXPECT_EQ(CreateZNTMemoryStreamOnMemory(bytes.data(), bytes.size(), true, stream.Put()), S_OK);
    return stream;
}

// Compares doubles exactly, which suits values that are copied or stored unchanged; computed
// values need a tolerance.
inline bool operator==(const ParagraphFormat& a, const ParagraphFormat& b)
{
    return a.LineSpacing == b.LineSpacing && a.FirstLineIndent == b.FirstLineIndent && a.StartIndent == b.StartIndent
        && a.EndIndent == b.EndIndent && a.LineSpacingType == b.LineSpacingType
        && a.ParagraphOption1 == b.ParagraphOption1 && a.ParagraphOption2 == b.ParagraphOption2
        && a.ParagraphOption3 == b.ParagraphOption3;
}
