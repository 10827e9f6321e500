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

enum ZNTFOpcodeGroup : std::uint8_t
{
    ZNTFGroupState = 0,
    ZNTFGroupTransform = 1,
    ZNTFGroupBracket = 2,
    ZNTFGroupDraw = 3,
    ZNTFGroupTextObject = 4,
    ZNTFGroupStroke = 5,
    ZNTFGroupFill = 6,
};
inline constexpr int kGroupCount = 7;
// Players per group; index 0 of every group has none.
inline constexpr std::uint8_t kGroupSizes[kGroupCount] = {12, 24, 13, 7, 9, 13, 8};

struct Opcode
{
    ZNTFOpcodeGroup group;
    std::uint8_t index;
    friend bool operator==(const Opcode&, const Opcode&) = default;
};

// Read only when a stream is opened; no player.
inline constexpr Opcode ZNTF_ObjectCaches{ZNTFGroupState, 0};

inline constexpr Opcode ZNTF_SetFirstTile{ZNTFGroupState, 1};
inline constexpr Opcode ZNTF_BottomUpPage{ZNTFGroupState, 2};
inline constexpr Opcode ZNTF_SetActiveRectInDeviceUnits{ZNTFGroupState, 3};
inline constexpr Opcode ZNTF_ResetActiveRect{ZNTFGroupState, 4};
inline constexpr Opcode ZNTF_SetClipCombineMode{ZNTFGroupState, 5};
inline constexpr Opcode ZNTF_BlendingMode{ZNTFGroupState, 6};
inline constexpr Opcode ZNTF_GSParamsPush{ZNTFGroupState, 7};
inline constexpr Opcode ZNTF_GSParamsPop{ZNTFGroupState, 8};
inline constexpr Opcode ZNTF_RenderingIntent{ZNTFGroupState, 9};
inline constexpr Opcode ZNTF_BlackPointCompensation{ZNTFGroupState, 10};
inline constexpr Opcode ZNTF_SimpleTextFormatting{ZNTFGroupState, 11};
inline constexpr Opcode ZNTF_EndOfStream{ZNTFGroupState, 12};

inline constexpr Opcode ZNTF_PatternTransformSet{ZNTFGroupTransform, 1};
inline constexpr Opcode ZNTF_PatternTransformReset{ZNTFGroupTransform, 2};
inline constexpr Opcode ZNTF_PatternTransformMultiply{ZNTFGroupTransform, 3};
inline constexpr Opcode ZNTF_PatternTransformScale{ZNTFGroupTransform, 4};
inline constexpr Opcode ZNTF_PatternTransformRotate{ZNTFGroupTransform, 5};
inline constexpr Opcode ZNTF_PatternTransformTranslate{ZNTFGroupTransform, 6};
inline constexpr Opcode ZNTF_TextTransformReset{ZNTFGroupTransform, 7};
inline constexpr Opcode ZNTF_TextTransformSet{ZNTFGroupTransform, 8};
inline constexpr Opcode ZNTF_TextTransformMultiply{ZNTFGroupTransform, 9};
inline constexpr Opcode ZNTF_TextTransformScale{ZNTFGroupTransform, 10};
inline constexpr Opcode ZNTF_TextTransformRotate{ZNTFGroupTransform, 11};
inline constexpr Opcode ZNTF_TextTransformTranslate{ZNTFGroupTransform, 12};
inline constexpr Opcode ZNTF_PageTransformReset{ZNTFGroupTransform, 13};
inline constexpr Opcode ZNTF_PageTransformSet{ZNTFGroupTransform, 14};
inline constexpr Opcode ZNTF_PageTransformScale{ZNTFGroupTransform, 15};
inline constexpr Opcode ZNTF_PageTransformRotate{ZNTFGroupTransform, 16};
inline constexpr Opcode ZNTF_PageTransformTranslate{ZNTFGroupTransform, 17};
inline constexpr Opcode ZNTF_PageTransformMultiply{ZNTFGroupTransform, 18};
inline constexpr Opcode ZNTF_TransformReset{ZNTFGroupTransform, 19};
inline constexpr Opcode ZNTF_TransformSet{ZNTFGroupTransform, 20};
inline constexpr Opcode ZNTF_TransformScale{ZNTFGroupTransform, 21};
inline constexpr Opcode ZNTF_TransformRotate{ZNTFGroupTransform, 22};
inline constexpr Opcode ZNTF_TransformTranslate{ZNTFGroupTransform, 23};
inline constexpr Opcode ZNTF_TransformMultiply{ZNTFGroupTransform, 24};

inline constexpr Opcode ZNTF_BracketOpenNamedGroup{ZNTFGroupBracket, 1};
inline constexpr Opcode ZNTF_BracketOpenIsolatedGroup{ZNTFGroupBracket, 2};
inline constexpr Opcode ZNTF_BracketOpenClippingDraw{ZNTFGroupBracket, 3};
inline constexpr Opcode ZNTF_BracketOpenClippingState{ZNTFGroupBracket, 4};
inline constexpr Opcode ZNTF_BracketOpenColorSubstitution{ZNTFGroupBracket, 5};
inline constexpr Opcode ZNTF_BracketOpenNoOverlapMode{ZNTFGroupBracket, 6};
inline constexpr Opcode ZNTF_BracketOpenGraphicState{ZNTFGroupBracket, 7};
inline constexpr Opcode ZNTF_BracketOpenWireMode{ZNTFGroupBracket, 8};
inline constexpr Opcode ZNTF_BracketOpenHaloMode{ZNTFGroupBracket, 9};
inline constexpr Opcode ZNTF_BracketOpenOverprint{ZNTFGroupBracket, 10};
inline constexpr Opcode ZNTF_BracketClose{ZNTFGroupBracket, 11};
inline constexpr Opcode ZNTF_InsertComment{ZNTFGroupBracket, 12};
inline constexpr Opcode ZNTF_LayerEffectList{ZNTFGroupBracket, 13};

inline constexpr Opcode ZNTF_FlushAll{ZNTFGroupDraw, 1};
inline constexpr Opcode ZNTF_FlushRect{ZNTFGroupDraw, 2};
inline constexpr Opcode ZNTF_DrawPath{ZNTFGroupDraw, 3};
inline constexpr Opcode ZNTF_DrawMultiPath{ZNTFGroupDraw, 4};
inline constexpr Opcode ZNTF_DrawCompatibleImage{ZNTFGroupDraw, 5};
inline constexpr Opcode ZNTF_FilePaint{ZNTFGroupDraw, 6};
inline constexpr Opcode ZNTF_FillTriangles{ZNTFGroupDraw, 7};

inline constexpr Opcode ZNTF_TextObjectCreatePoint{ZNTFGroupTextObject, 1};
inline constexpr Opcode ZNTF_TextObjectCreateRect{ZNTFGroupTextObject, 2};
inline constexpr Opcode ZNTF_TextObjectCreateCurve{ZNTFGroupTextObject, 3};
inline constexpr Opcode ZNTF_TextObjectCreateCurveSmooth{ZNTFGroupTextObject, 4};
inline constexpr Opcode ZNTF_TextObjectCreateArea{ZNTFGroupTextObject, 5};
inline constexpr Opcode ZNTF_TextObjectDrawOffset{ZNTFGroupTextObject, 6};
inline constexpr Opcode ZNTF_TextObjectPush{ZNTFGroupTextObject, 7};
inline constexpr Opcode ZNTF_TextObjectPop{ZNTFGroupTextObject, 8};
inline constexpr Opcode ZNTF_TextObjectDestroy{ZNTFGroupTextObject, 9};

inline constexpr Opcode ZNTF_StrokeColor{ZNTFGroupStroke, 1};
inline constexpr Opcode ZNTF_StrokeBrush{ZNTFGroupStroke, 2};
inline constexpr Opcode ZNTF_StrokeWidth{ZNTFGroupStroke, 3};
inline constexpr Opcode ZNTF_StrokeCaps{ZNTFGroupStroke, 4};
inline constexpr Opcode ZNTF_StrokeJoins{ZNTFGroupStroke, 5};
inline constexpr Opcode ZNTF_StrokeMiterLimit{ZNTFGroupStroke, 6};
inline constexpr Opcode ZNTF_StrokeTemplate{ZNTFGroupStroke, 7};
inline constexpr Opcode ZNTF_StrokeClearTemplate{ZNTFGroupStroke, 8};
inline constexpr Opcode ZNTF_StrokeOffsetInTemplate{ZNTFGroupStroke, 9};
inline constexpr Opcode ZNTF_StrokeAdditionalDelta{ZNTFGroupStroke, 10};
inline constexpr Opcode ZNTF_StrokeTemplateOptions{ZNTFGroupStroke, 11};
inline constexpr Opcode ZNTF_StrokeExtendedProperties{ZNTFGroupStroke, 12};
inline constexpr Opcode ZNTF_StrokeBrushFollowsStroke{ZNTFGroupStroke, 13};

inline constexpr Opcode ZNTF_FillColor{ZNTFGroupFill, 1};
inline constexpr Opcode ZNTF_FillBrush{ZNTFGroupFill, 2};
inline constexpr Opcode ZNTF_FillEffect{ZNTFGroupFill, 3};
inline constexpr Opcode ZNTF_FillRadius{ZNTFGroupFill, 4};
inline constexpr Opcode ZNTF_FillEffectBrush{ZNTFGroupFill, 5};
inline constexpr Opcode ZNTF_FillRotation{ZNTFGroupFill, 6};
inline constexpr Opcode ZNTF_FillEmbossOptions{ZNTFGroupFill, 7};
inline constexpr Opcode ZNTF_FillSoftedgeOptions{ZNTFGroupFill, 8};

// Extension bit 0 carries the record's bounds: 32 bytes, four doubles.
inline constexpr std::uint32_t ZNTFRecordExtBounds = 1;
inline constexpr std::uint32_t ZNTFRecordExtBoundsLength = 32;

// Argument tags: byte 0 is the class, byte 1 a shape (high) and element (low) nibble.
inline constexpr std::uint8_t ZNTFArgClassScalar = 0x00;
inline constexpr std::uint8_t ZNTFArgClassArray = 0x10;

struct ZNTFArgTag
{
    std::uint8_t first = 0;
    std::uint8_t second = 0;
    friend bool operator==(const ZNTFArgTag&, const ZNTFArgTag&) = default;
};

inline constexpr ZNTFArgTag ZNTFTagNull{0x00, 0x00};
inline constexpr ZNTFArgTag ZNTFTagBool{0x00, 0x01};
inline constexpr ZNTFArgTag ZNTFTagInt32{0x00, 0x03};
inline constexpr ZNTFArgTag ZNTFTagInt64{0x00, 0x04};
inline constexpr ZNTFArgTag ZNTFTagDouble{0x00, 0x05};
inline constexpr ZNTFArgTag ZNTFTagRect{0x00, 0x23};
inline constexpr ZNTFArgTag ZNTFTagDRect{0x00, 0x25};
inline constexpr ZNTFArgTag ZNTFTagMatrix{0x00, 0x35};
inline constexpr ZNTFArgTag ZNTFTagString{0x10, 0x00};
inline constexpr ZNTFArgTag ZNTFTagByteArray{0x10, 0x01};
inline constexpr ZNTFArgTag ZNTFTagRealArray{0x10, 0x05};

// The shape nibble: elements per scalar or array entry.
enum ZNTFArgShape : std::uint8_t
{
    ZNTFArgShapeSingle = 0,
    ZNTFArgShapePair = 1,
    ZNTFArgShapeQuad = 2,
    ZNTFArgShapeSix = 3,
};
inline constexpr std::uint8_t ZNTFArgShapeCount[4] = {1, 2, 4, 6};

// The element nibble: bytes per element.
enum ZNTFArgElement : std::uint8_t
{
    ZNTFArgElementWChar = 0, // a UTF-16 unit
    ZNTFArgElementByte = 1,
    ZNTFArgElementInt16 = 2,
    ZNTFArgElementInt32 = 3,
    ZNTFArgElementInt64 = 4,
    ZNTFArgElementDouble = 5,
};
inline constexpr std::uint8_t ZNTFArgElementSize[6] = {2, 1, 2, 4, 8, 8};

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
using ZNTFObjectFlag = std::uint8_t;
inline constexpr ZNTFObjectFlag ZNTFObjectFlagSized = 0x10; // a u32 size precedes the payload; else it is chunked
inline constexpr ZNTFObjectFlag ZNTFObjectFlagPayload = 0x20; // colours and formatted texts: a payload follows
inline constexpr ZNTFObjectFlag ZNTFObjectFlagTypeCode = 0x40; // a u32 type code follows
inline constexpr ZNTFObjectFlag ZNTFObjectFlagNested = 0x80; // a u8 count and that many whole arguments follow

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

constexpr ZNTFArgTag ObjectTag(std::uint8_t kindAndFlags, ZNTFObjectType type) noexcept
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
