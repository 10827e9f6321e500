// Starts the font engine once for a test program and maps fonts by name.
#pragma once

#include <ZNTErrors.h>
#include <ZNTFontEngine/FontEngine.h>

#include <gtest/gtest.h>

#include <string>

// Ties the engine's lifetime to the test program and gives tests short helpers for mapping and
// text. A program must register the environment with GoogleTest so that SetUp runs before the
// first Map call.
class EngineEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { ASSERT_EQ(ZNTFontEngine::InitializeTOVUFontEngine(), S_OK); }
    void TearDown() override { ZNTFontEngine::UninitializeTOVUFontEngine(); }
};

inline MappedFont Map(
    const std::u16string& family, const std::u16string& style = u"Regular", double size = 16.0, int* answer = nullptr)
{
    ZNTFontDescriptor descriptor;
    descriptor.SetFamilyName(family);
    descriptor.SetStyleName(style);
    descriptor.m_Size = size;
    descriptor.m_Width = size;
    MappedFont font;
    // The result is handed out rather than asserted, so a caller can examine it itself.
    const int result = ZNTFontEngine::MapFont(descriptor, size, size, &font);
    if (answer)
        *answer = result;
    return font;
}

inline std::u16string U16(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

inline std::string Ascii(const std::u16string& text)
{
    std::string out;
    // Works per UTF-16 unit, so a surrogate pair gives two question marks.
    for (const char16_t c : text)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}
