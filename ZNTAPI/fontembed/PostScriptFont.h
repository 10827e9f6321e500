// What the PostScript font writers (Type 1, Type 42, Type 0) share: the version they
// write into their programs, the glyphs a font program carries and the character
// codes of a simple font.
#pragma once

#include "FontInfoCollector.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ZntEmbed {

// A descendant of a Type 0 font: the glyphs whose ids share a high byte, drawn by a
// font of their own under codes of one byte (the low byte of the id).
struct Type0Descendant
{
    std::u16string name; // the collection's PostScript name, "_" and the high byte as "%04X"
    std::vector<std::uint32_t> glyphIds; // in record order, each once
    std::uint16_t index = 0; // the high byte: the descendant's place in FDepVector
};

// The library's version, written into the programs it makes.
inline constexpr const char* kLibraryVersion = "1.0";

// The distinct glyph ids of the records other than 0, in order of first use: with
// .notdef first, the glyphs of a CharStrings dictionary.
std::vector<std::uint32_t> DistinctGlyphs(const CFontInfoCollector& collector);

// Code to glyph id for a simple font: the first character of each record up to 255.
// A record of one character wins its code over a ligature that starts with it; among
// equals the first use wins.
std::map<std::uint32_t, std::uint32_t> SimpleEncoding(const CFontInfoCollector& collector);

// The code to glyph id of a font program: the simple encoding of the collection, or
// for a descendant of its Type 0 font each glyph under its low byte.
std::map<std::uint32_t, std::uint32_t> EncodingOf(
    const CFontInfoCollector& collector, const Type0Descendant* descendant);

} // namespace ZntEmbed
