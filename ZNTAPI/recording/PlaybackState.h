// What a playback leaves in the recording it plays and what IZNTFileHelper shows of
// it beside Paint: the base transformations, the transformations recorded so far, the
// bounds of the record being played, the switch that ignores the target's
// transformations, and the stack of stream positions.
//
// A recorded file owns one. A recording canvas owns one as well and lends it to the
// reader it plays its finished recording through, so that the canvas and that reader
// answer these slots alike.
#pragma once

#include <Kestrum/Geometry.h>
#include <KwCore/Stream.h>
#include <ZNTBase.h>

#include <cstdint>
#include <vector>

namespace ZNT::Recording {

class PlaybackState
{
public:
    // The target gets base x local for page and pattern transformations: the base is
    // the mapping of the recorded page onto the playback's rectangle (or the identity),
    // local what the stream said since the playback started.
    Kestrum::Transformation2D pageBase, patternBase;
    Kestrum::Transformation2D pageLocal, patternLocal;
    // The bounds of the record being played, from its header; empty outside a playback.
    Kestrum::DRect recordBounds = Kestrum::DRect::Empty();
    bool ignoreTargetTransforms = false;

    // The slots of IZNTFileHelper, on the raw stream of the recording.
    HRESULT PushStreamPosition(IStream& stream, ULONGLONG value) noexcept;
    HRESULT PopStreamPosition() noexcept;
    // E_UNEXPECTED on an empty stack.
    HRESULT RestoreStreamPosition(IStream& stream, ULONGLONG* value) noexcept;
    HRESULT SetBaseTransformOffset(const Kestrum::DPoint* offset) noexcept;
    HRESULT ResetBaseTransforms() noexcept;
    HRESULT QueryStoredRect(Kestrum::DRect* rect) const noexcept;
    HRESULT put_IgnoreTargetTransforms(VARIANT_BOOL ignore) noexcept;
    HRESULT get_IgnoreTargetTransforms(VARIANT_BOOL* ignore) const noexcept;

private:
    struct SavedPosition
    {
        std::uint64_t position, value;
    };
    std::vector<SavedPosition> m_PositionStack;
};

} // namespace ZNT::Recording
