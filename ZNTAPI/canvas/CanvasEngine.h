// What the canvas needs of its engine beyond IZNTEngine: the thread it is attached
// to and a wait for its lock that a cancel tracker can end.
//
// The library's engine keeps both itself; an engine of another kind (a host's own,
// or a test's) is served here: its binding starts with the thread that first asks.
#pragma once

#include <ZNTAPILib/CancelTrackerSupport.h>
#include <ZNTFrame.h>

#include <cstdint>

namespace ZNT::Canvas {

inline constexpr std::uint32_t kDetachedThread = 0xFFFFFFFFu;

std::uint32_t EngineAttachedThread(IZNTEngine* engine) noexcept;
void SetEngineAttachedThread(IZNTEngine* engine, std::uint32_t thread) noexcept;
// The same engine, or engines bound to the same thread.
bool AreEnginesCompatible(IZNTEngine* a, IZNTEngine* b) noexcept;
// Takes the engine's recursive lock, waiting while tracker (may be null) does not
// cancel: S_OK or ZNT_E_CANCELED.
HRESULT LockEngine(IZNTEngine* engine, const CancelTrackerHolder* tracker) noexcept;

} // namespace ZNT::Canvas
