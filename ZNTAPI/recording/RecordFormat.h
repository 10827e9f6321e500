// The bytes of a recorded stream ("ZNTF" 1.4): the head, the record header and the
// typed arguments. All values are little-endian.
//
// A stream is: magic "ZNTF", major 1, minor 4, the recording-descriptor block, a
// typed 64-bit record-area length (all ones while recording), the typed bounds of
// the whole drawing, then records, the first two being the object-cache record and
// the page start, the last the end record 00 0C 00 00 00 00 00.
#pragma once

#include <cstdint>

namespace ZNT::Recording {

inline constexpr std::uint8_t kMagic[4] = {'Z', 'N', 'T', 'F'};
inline constexpr std::uint8_t kMajorVersion = 1;
inline constexpr std::uint8_t kMinorVersion = 4;
// The record-area length while a recording is still open.
inline constexpr std::uint64_t kOpenLength = ~std::uint64_t{0};
// The bit pattern of a coordinate of an empty rectangle.
inline constexpr std::uint64_t kEmptyMarker = 0x7FF8000000000001ull;

enum class OpcodeGroup : std::uint8_t
{
    State = 0,
    Transform = 1,
    Bracket = 2,
    Draw = 3,
    TextObject = 4,
    Stroke = 5,
    Fill = 6,
};
inline constexpr int kGroupCount = 7;
// Players per group; index 0 of every group has none.
inline constexpr std::uint8_t kGroupSizes[kGroupCount] = {12, 24, 13, 7, 9, 13, 8};

struct Opcode
{
    OpcodeGroup group;
    std::uint8_t index;
    friend bool operator==(const Opcode&, const Opcode&) = default;
};

namespace Op {
inline constexpr Opcode ObjectCaches{OpcodeGroup::State, 0};
inline constexpr Opcode SetFirstTile{OpcodeGroup::State, 1};
inline constexpr Opcode EndOfStream{OpcodeGroup::State, 12};
inline constexpr Opcode PageTransformSet{OpcodeGroup::Transform, 14};
inline constexpr Opcode TransformSet{OpcodeGroup::Transform, 20};
inline constexpr Opcode DrawPath{OpcodeGroup::Draw, 3};
inline constexpr Opcode DrawMultiPath{OpcodeGroup::Draw, 4};
inline constexpr Opcode StrokeColor{OpcodeGroup::Stroke, 1};
inline constexpr Opcode StrokeWidth{OpcodeGroup::Stroke, 3};
inline constexpr Opcode StrokeCaps{OpcodeGroup::Stroke, 4};
inline constexpr Opcode StrokeJoins{OpcodeGroup::Stroke, 5};
inline constexpr Opcode StrokeMiterLimit{OpcodeGroup::Stroke, 6};
inline constexpr Opcode StrokeTemplate{OpcodeGroup::Stroke, 7};
inline constexpr Opcode StrokeClearTemplate{OpcodeGroup::Stroke, 8};
inline constexpr Opcode StrokeOffsetInTemplate{OpcodeGroup::Stroke, 9};
inline constexpr Opcode StrokeAdditionalDelta{OpcodeGroup::Stroke, 10};
inline constexpr Opcode StrokeTemplateOptions{OpcodeGroup::Stroke, 11};
inline constexpr Opcode StrokeExtendedProperties{OpcodeGroup::Stroke, 12};
inline constexpr Opcode FillColor{OpcodeGroup::Fill, 1};
inline constexpr Opcode FillEffect{OpcodeGroup::Fill, 3};
} // namespace Op

// Extension bit 0 carries the record's bounds: 32 bytes, four doubles.
inline constexpr std::uint32_t kExtBounds = 1;
inline constexpr std::uint32_t kExtBoundsLength = 32;

// Argument tags: byte 0 is the class, byte 1 a shape (high) and element (low) nibble.
inline constexpr std::uint8_t kClassScalar = 0x00;
inline constexpr std::uint8_t kClassArray = 0x10;

struct Tag
{
    std::uint8_t first = 0;
    std::uint8_t second = 0;
    friend bool operator==(const Tag&, const Tag&) = default;
};

namespace Tags {
inline constexpr Tag Null{0x00, 0x00};
inline constexpr Tag Bool{0x00, 0x01};
inline constexpr Tag Int32{0x00, 0x03};
inline constexpr Tag Int64{0x00, 0x04};
inline constexpr Tag Double{0x00, 0x05};
inline constexpr Tag Rect{0x00, 0x23};
inline constexpr Tag DRect{0x00, 0x25};
inline constexpr Tag Matrix{0x00, 0x35};
inline constexpr Tag String{0x10, 0x00};
inline constexpr Tag ByteArray{0x10, 0x01};
inline constexpr Tag RealArray{0x10, 0x05};
} // namespace Tags

// Elements per shape nibble and bytes per element nibble.
inline constexpr std::uint8_t kShapeCounts[4] = {1, 2, 4, 6};
inline constexpr std::uint8_t kElementSizes[6] = {2, 1, 2, 4, 8, 8};

// Object arguments: kind in the low nibble of byte 0, flags in its high nibble,
// the object type in byte 1.
enum ZNTFObjectKind : std::uint8_t
{
    ZNTFObjectKindCached = 1, // new; both sides enter it in their cache
    ZNTFObjectKindReference = 2, // cached and unchanged: a u16 id, nothing else
    ZNTFObjectKindUpdate = 3, // cached, sent again because it changed: u16 id, payload
    ZNTFObjectKindUncached = 4, // new, kept by neither side
};
inline constexpr std::uint8_t kObjectKindMask = 0x0F;

// Flags of an object argument, in the high nibble of its first tag byte.
inline constexpr std::uint8_t ZNTFObjectFlagSized = 0x10; // a u32 size precedes the payload; else it is chunked
inline constexpr std::uint8_t ZNTFObjectFlagPayload = 0x20; // colours and formatted texts: a payload follows
inline constexpr std::uint8_t ZNTFObjectFlagTypeCode = 0x40; // a u32 type code follows
inline constexpr std::uint8_t ZNTFObjectFlagNested = 0x80; // a u8 count and that many whole arguments follow

// The object types in the order of the recording's caches (index = type - 1).
enum ZNTFObjectType : std::uint8_t
{
    ZNTFObjectTypeColor = 1,
    ZNTFObjectTypeBrush = 2,
    ZNTFObjectTypeImage = 3,
    ZNTFObjectTypeCompatibleImage = 4,
    ZNTFObjectTypeColorMap = 5,
    ZNTFObjectTypePath = 6,
    ZNTFObjectTypeMultiPath = 7,
    ZNTFObjectTypeFormattedText = 8,
    ZNTFObjectTypeFont = 9,
    ZNTFObjectTypeICCColorSpace = 10,
    ZNTFObjectTypeSpotColorSpace = 11,
    ZNTFObjectTypeFile = 12,
};
inline constexpr int kObjectTypeCount = 12;

constexpr Tag ObjectTag(std::uint8_t kindAndFlags, ZNTFObjectType type) noexcept
{
    return {kindAndFlags, static_cast<std::uint8_t>(type)};
}

// Chunked payloads: chunks of at most 65535 bytes behind a marker whose low 16 bits
// are the length; every chunk but the last is full.
inline constexpr std::uint32_t ZNTFChunkMarker = 0x50000000;
inline constexpr std::uint32_t ZNTFChunkLast = 0x00010000;
inline constexpr std::uint32_t ZNTFChunkMaxSize = 0xFFFF;

// Nesting of skipped arguments and of recordings inside recordings.
inline constexpr int kMaxDepth = 32;

} // namespace ZNT::Recording
