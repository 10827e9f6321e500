// What the canvas needs of its engine beyond IZNTEngine: the thread it is attached to.
//
// The engine object keeps that thread itself; until the canvas reaches the engine
// object directly, the binding is kept here per engine, under one mutex, and
// starts with the thread that first asks.
#pragma once

#include <ZNTFrame.h>

#include <cstdint>

namespace ZNT::Canvas {

inline constexpr std::uint32_t kDetachedThread = 0xFFFFFFFFu;

std::uint32_t EngineAttachedThread(IZNTEngine* engine) noexcept;
void SetEngineAttachedThread(IZNTEngine* engine, std::uint32_t thread) noexcept;
// The same engine, or engines bound to the same thread.
bool AreEnginesCompatible(IZNTEngine* a, IZNTEngine* b) noexcept;

} // namespace ZNT::Canvas
