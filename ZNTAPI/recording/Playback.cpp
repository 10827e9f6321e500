// Playback: prepares the target, reads the records one by one and hands each to its
// player, then restores the target.
//
// In normal mode the target's state is saved (graphic-state push, a clipping-state
// bracket, text objects), its background painted with the recording's clear colour
// and its page transformation set to map the recorded page onto the rectangle. The
// recorded stream never closes brackets below the playback's own and never pops
// past its push, because this library's records hold neither; whatever a record
// does, the push, bracket and simple-text flag are put back at the end.
#include "recording/RecordedFile.h"

#include <cmath>

namespace ZNT::Recording {

using Kestrum::DRect;
using Kestrum::Transformation2D;

class Playback
{
public:
    Playback(ZNTFile& file, IZNTCanvas2& target, RecordReader& reader) noexcept
        : m_File(file)
        , m_Target(target)
        , m_Reader(reader)
    { }

    HRESULT Run() noexcept;

private:
    HRESULT Play(Opcode opcode, std::uint8_t arguments, std::uint8_t& consumed) noexcept;
    HRESULT PlayColor(IZNTDrawProperties* properties) noexcept;
    HRESULT PlayStroke(Opcode opcode, std::uint8_t arguments, std::uint8_t& consumed) noexcept;
    // A double argument; NaN is damage.
    HRESULT ReadNumber(double& value) noexcept;

    ZNTFile& m_File;
    IZNTCanvas2& m_Target;
    RecordReader& m_Reader;
    bool m_bStop = false;
};

namespace {

// Polls the target's cancel state after this many records.
constexpr int kCancelPollInterval = 64;

// Opaque white fill and opaque black stroke, as a new canvas has.
HRESULT SetDefaultColors(IZNTEngine& engine, IZNTFill& fill, IZNTStroke& stroke) noexcept
{
    Kw::ComPtr<IZNTClassFactory> factory;
    RETURN_IF_FAILED(engine.get_ClassFactory(factory.Put()));
    Kw::ComPtr<IZNTRGBColor> white, black;
    RETURN_IF_FAILED(factory->CreateRGBColor(white.Put()));
    RETURN_IF_FAILED(factory->CreateRGBColor(black.Put()));
    RETURN_IF_FAILED(white->put_RGBA8(static_cast<tovuRGBA8>(0xFFFFFFFFu)));
    RETURN_IF_FAILED(black->put_RGBA8(static_cast<tovuRGBA8>(0xFF000000u)));
    RETURN_IF_FAILED(fill.putref_Color(white.As<IZNTColor>().Get()));
    return stroke.putref_Color(black.As<IZNTColor>().Get());
}

bool HasPlayer(Opcode opcode) noexcept
{
    const auto group = static_cast<unsigned>(opcode.group);
    return group < kGroupCount && opcode.index >= 1 && opcode.index <= kGroupSizes[group];
}

} // namespace

HRESULT Playback::Run() noexcept
{
    for (int records = 1; !m_bStop; ++records) {
        if (records % kCancelPollInterval == 0) {
            VARIANT_BOOL canceled = VARIANT_FALSE;
            if (SUCCEEDED(m_Target.get_IsDrawingCanceled(&canceled)) && canceled != VARIANT_FALSE)
                return ZNT_E_CANCELED;
        }
        // A recording that ends on a record boundary without its end record plays.
        if (m_Reader.BytesLeft() == 0)
            return S_OK;
        Opcode opcode{};
        std::uint8_t arguments = 0;
        RETURN_IF_FAILED(m_Reader.ReadRecordHeader(opcode, arguments, m_File.m_RecordBounds));
        std::uint8_t consumed = 0;
        if (HasPlayer(opcode))
            RETURN_IF_FAILED(Play(opcode, arguments, consumed));
        if (m_bStop)
            break;
        if (consumed < arguments)
            RETURN_IF_FAILED(m_Reader.SkipArguments(arguments - consumed));
    }
    return S_OK;
}

HRESULT Playback::PlayColor(IZNTDrawProperties* properties) noexcept
{
    Kw::ComPtr<IZNTColor> color;
    RETURN_IF_FAILED(m_File.m_Storage.ReadColor(color.Put(), VARIANT_FALSE));
    return properties->putref_Color(color.Get());
}

HRESULT Playback::ReadNumber(double& value) noexcept
{
    RETURN_IF_FAILED(m_Reader.ReadArgDouble(value));
    return std::isnan(value) ? E_UNEXPECTED : S_OK;
}

HRESULT Playback::PlayStroke(Opcode opcode, std::uint8_t arguments, std::uint8_t& consumed) noexcept
{
    const std::uint8_t needed = opcode == Op::StrokeExtendedProperties ? 4 : opcode == Op::StrokeClearTemplate ? 0 : 1;
    consumed = needed;
    if (arguments < needed)
        return E_UNEXPECTED;
    Kw::ComPtr<IZNTStroke> stroke;
    RETURN_IF_FAILED(m_Target.get_Stroke(stroke.Put()));
    double number = 0;
    std::uint32_t value = 0;
    if (opcode == Op::StrokeColor)
        return PlayColor(stroke.Get());
    if (opcode == Op::StrokeWidth) {
        RETURN_IF_FAILED(ReadNumber(number));
        return stroke->put_Width(number);
    }
    if (opcode == Op::StrokeCaps) {
        RETURN_IF_FAILED(m_Reader.ReadArgUInt32(value));
        return stroke->put_Caps(static_cast<tovuZNTCaps>(value));
    }
    if (opcode == Op::StrokeJoins) {
        RETURN_IF_FAILED(m_Reader.ReadArgUInt32(value));
        return stroke->put_Joins(static_cast<tovuZNTJoins>(value));
    }
    if (opcode == Op::StrokeMiterLimit) {
        RETURN_IF_FAILED(ReadNumber(number));
        return stroke->put_MiterLimit(static_cast<float>(number));
    }
    if (opcode == Op::StrokeTemplate) {
        std::vector<double> dashes;
        RETURN_IF_FAILED(m_Reader.ReadArgDoubleArray(dashes));
        if (dashes.empty())
            return stroke->ClearTemplate();
        if (dashes.size() > 0x7FFFFFFF)
            return E_UNEXPECTED;
        return stroke->SetTemplate(dashes.data(), static_cast<LONG>(dashes.size()));
    }
    if (opcode == Op::StrokeClearTemplate)
        return stroke->ClearTemplate();
    if (opcode == Op::StrokeOffsetInTemplate) {
        RETURN_IF_FAILED(ReadNumber(number));
        return stroke->put_OffsetInTemplate(number);
    }
    if (opcode == Op::StrokeAdditionalDelta) {
        RETURN_IF_FAILED(ReadNumber(number));
        return stroke->put_AdditionalDelta(number);
    }
    if (opcode == Op::StrokeTemplateOptions) {
        RETURN_IF_FAILED(m_Reader.ReadArgUInt32(value));
        return stroke->put_TemplateOptions(static_cast<tovuZNTStrokeTemplateOpts>(value));
    }
    if (opcode == Op::StrokeExtendedProperties) {
        double start = 0, end = 0;
        bool startRelative = false, endRelative = false;
        RETURN_IF_FAILED(ReadNumber(start));
        RETURN_IF_FAILED(ReadNumber(end));
        RETURN_IF_FAILED(m_Reader.ReadArgBool(startRelative));
        RETURN_IF_FAILED(m_Reader.ReadArgBool(endRelative));
        return stroke->SetExtendedProperties(
            start, end, startRelative ? VARIANT_TRUE : VARIANT_FALSE, endRelative ? VARIANT_TRUE : VARIANT_FALSE);
    }
    return E_NOTIMPL;
}

HRESULT Playback::Play(Opcode opcode, std::uint8_t arguments, std::uint8_t& consumed) noexcept
{
    // Every player below reads the arguments in order; too few is damage.
    auto need = [&](std::uint8_t count) {
        consumed = count;
        return arguments >= count ? S_OK : E_UNEXPECTED;
    };
    if (opcode == Op::EndOfStream) {
        m_bStop = true;
        return S_OK;
    }
    if (opcode == Op::SetFirstTile) {
        RETURN_IF_FAILED(need(1));
        Kw::ComPtr<IZNTColor> color;
        RETURN_IF_FAILED(m_File.m_Storage.ReadColor(color.Put(), VARIANT_FALSE));
        m_File.m_ipClearColor = color;
        return S_OK;
    }
    if (opcode == Op::TransformSet) {
        RETURN_IF_FAILED(need(1));
        Transformation2D matrix;
        RETURN_IF_FAILED(m_Reader.ReadArgMatrix(matrix));
        return m_Target.TransformSet(&matrix);
    }
    if (opcode == Op::PageTransformSet) {
        RETURN_IF_FAILED(need(1));
        Transformation2D matrix;
        RETURN_IF_FAILED(m_Reader.ReadArgMatrix(matrix));
        matrix.Append(m_File.m_PageBase);
        return m_Target.PageTransformSet(&matrix);
    }
    if (opcode == Op::DrawPath) {
        RETURN_IF_FAILED(need(2));
        std::uint32_t op = 0;
        RETURN_IF_FAILED(m_Reader.ReadArgUInt32(op));
        if (op < tovuZNTPaintOpFill || op > tovuZNTPaintOpFillAndStroke)
            return E_UNEXPECTED;
        Kw::ComPtr<IZNTPath> path;
        RETURN_IF_FAILED(m_File.m_Storage.ReadPath(path.Put()));
        return m_Target.DrawPath(path.Get(), static_cast<tovuZNTPaintOp>(op));
    }
    if (opcode == Op::DrawMultiPath) {
        RETURN_IF_FAILED(need(2));
        std::uint32_t op = 0;
        RETURN_IF_FAILED(m_Reader.ReadArgUInt32(op));
        if (op < tovuZNTPaintOpFill || op > tovuZNTPaintOpFillAndStroke)
            return E_UNEXPECTED;
        Kw::ComPtr<IZNTMultiPath> multiPath;
        RETURN_IF_FAILED(m_File.m_Storage.ReadMultiPath(multiPath.Put()));
        return m_Target.DrawMultiPath(multiPath.Get(), static_cast<tovuZNTPaintOp>(op));
    }
    if (opcode == Op::FillColor) {
        RETURN_IF_FAILED(need(1));
        Kw::ComPtr<IZNTFill> fill;
        RETURN_IF_FAILED(m_Target.get_Fill(fill.Put()));
        return PlayColor(fill.Get());
    }
    if (opcode.group == OpcodeGroup::Stroke)
        return PlayStroke(opcode, arguments, consumed);
    // A record of the format that this library's recordings do not contain yet.
    return E_NOTIMPL;
}

HRESULT ZNTFile::Paint(IZNTCanvas2* target, DRect* rect, SHORT direct, LONG releaseMask)
{
    RETURN_IF_NULL(target);
    RETURN_IF_NULL(rect);
    if (m_bPlaying)
        return E_UNEXPECTED;
    // Writer and reader agree on cache ids only from the start of the records.
    m_Storage.ResetForPlayback(releaseMask);
    LARGE_INTEGER move{};
    move.QuadPart = static_cast<LONGLONG>(m_PlayStart);
    RETURN_IF_FAILED(m_ipStream->Seek(move, STREAM_SEEK_SET, nullptr));
    const std::uint64_t limit = m_Start + m_TotalLength - m_PlayStart;

    LONG bracket = -1;
    VARIANT_BOOL simpleText = VARIANT_FALSE;
    Kw::ComPtr<IZNTLayerEffectList> layerEffects;
    if (!direct) {
        double width = 0, height = 0;
        RETURN_IF_FAILED(m_ipDescriptor->GetSize(&width, &height));
        VARIANT_BOOL bottomUp = VARIANT_FALSE;
        target->get_BottomUpPage(&bottomUp);
        const DRect source = bottomUp ? DRect{0, height, width, 0} : DRect{0, 0, width, height};
        Transformation2D world, page;
        RETURN_IF_FAILED(target->TransformQuery(&world));
        RETURN_IF_FAILED(target->PageTransformQuery(&page));
        target->get_SimpleTextFormatting(&simpleText);
        target->get_LayerEffectList(layerEffects.Put());

        RETURN_IF_FAILED(target->GSParamsPush(0x3FC));
        // The bracket keeps recorded clipping inside the target's clip. A target that
        // has no clipping states can still play, as these recordings hold no clipping.
        if (const HRESULT hr = target->BracketOpenClippingState(17, &bracket); FAILED(hr)) {
            bracket = -1;
            if (hr != E_NOTIMPL) {
                target->GSParamsPop();
                return hr;
            }
        }
        target->TextObjectPush();
        target->put_BlendingMode(tovuZNTBlendingModeNormal);
        target->put_BlackPointCompensation(VARIANT_TRUE);
        target->put_SimpleTextFormatting(VARIANT_FALSE);
        target->put_RenderingIntent(tovuZNTColorRenderingIntentRelativeColorimetric);
        target->put_LayerEffectList(nullptr);

        HRESULT hr = S_OK;
        Kw::ComPtr<IZNTFill> fill;
        Kw::ComPtr<IZNTStroke> stroke;
        if (SUCCEEDED(hr = target->get_Fill(fill.Put())) && SUCCEEDED(hr = fill->putref_Color(m_ipClearColor.Get()))
            && SUCCEEDED(hr = fill->put_Effect(tovuZNTFillEffectTypeNone)))
            hr = target->DrawRectangle(rect, tovuZNTPaintOpFill);
        if (SUCCEEDED(hr))
            hr = target->get_Stroke(stroke.Put());
        if (SUCCEEDED(hr))
            hr = SetDefaultColors(*m_ipEngine.Get(), *fill.Get(), *stroke.Get());
        Transformation2D mapped = RectToRectTransform(source, *rect);
        mapped.Append(world);
        mapped.Append(page);
        if (SUCCEEDED(hr))
            hr = target->TransformReset();
        if (SUCCEEDED(hr))
            hr = target->PageTransformSet(&mapped);
        if (SUCCEEDED(hr))
            hr = target->PatternTransformSet(&mapped);
        m_PageBase = m_PatternBase = m_bIgnoreTargetTransforms ? Transformation2D::Identity() : mapped;
        if (SUCCEEDED(hr)) {
            m_bPlaying = true;
            RecordReader reader(m_ipStream.Get(), limit);
            const ZNTFileStorage::Reading reading(m_Storage, reader, target);
            hr = Playback(*this, *target, reader).Run();
            m_bPlaying = false;
        }
        target->TextObjectPop();
        if (bracket >= 0)
            target->BracketClose(bracket);
        target->GSParamsPop();
        target->put_SimpleTextFormatting(simpleText);
        target->put_LayerEffectList(layerEffects.Get());
        m_RecordBounds = DRect::Empty();
        return hr;
    }

    m_PageBase = m_PatternBase = Transformation2D::Identity();
    m_bPlaying = true;
    RecordReader reader(m_ipStream.Get(), limit);
    const ZNTFileStorage::Reading reading(m_Storage, reader, target);
    const HRESULT hr = Playback(*this, *target, reader).Run();
    m_bPlaying = false;
    m_RecordBounds = DRect::Empty();
    return hr;
}

} // namespace ZNT::Recording
