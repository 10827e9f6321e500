// Status helpers: early returns on failure, and the one place where exceptions
// turn into statuses at an interface.
#pragma once

#include <ZNTErrors.h>

#include <new>

#define RETURN_IF_FAILED(expression)                                                                                   \
    do {                                                                                                               \
        const HRESULT hr_ = (expression);                                                                              \
        if (FAILED(hr_))                                                                                               \
            return hr_;                                                                                                \
    } while (false)

#define RETURN_HR_IF(hr, condition)                                                                                    \
    do {                                                                                                               \
        if (condition)                                                                                                 \
            return (hr);                                                                                               \
    } while (false)

#define RETURN_IF_NULL(pointer)                                                                                        \
    do {                                                                                                               \
        if (!(pointer))                                                                                                \
            return E_POINTER;                                                                                          \
    } while (false)

namespace Kw {

// Runs body at an interface boundary: an allocation failure becomes E_OUTOFMEMORY,
// any other exception E_FAIL. Nothing else escapes.
template <class Body> HRESULT Guard(Body&& body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

// Clears an out-pointer and reports whether it was given.
template <class T> bool ClearOut(T** out) noexcept
{
    if (!out)
        return false;
    *out = nullptr;
    return true;
}

inline VARIANT_BOOL ToVariantBool(bool value) noexcept
{
    return value ? VARIANT_TRUE : VARIANT_FALSE;
}

} // namespace Kw
