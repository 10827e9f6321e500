// Debugger output of the library: diagnostic lines such as the engine's life and leak
// reports. Goes to the replaceable sink of KwCore/DebugOutput.h (silent by default).
#pragma once

#include <ZNTBase.h>

// printf formatting; %ls is not used (texts are UTF-16): pass UTF-8.
void OutputDebugPrintf(const char* format, ...) noexcept __attribute__((format(printf, 1, 2)));
// A UTF-16 line as it is.
void OutputDebugStringW(const WCHAR* text) noexcept;
