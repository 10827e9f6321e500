/*
 * Keeps a list of paths and hands them out one at a time through a cursor. Each non-null entry
 * holds one COM reference, taken when the path is appended or copied and given back when the list
 * is emptied, and a path handed to a caller carries a further reference of its own.
 */
#include "text/TextPathEnum.h"

#include <KwCore/Status.h>

#include <new>

ZNTTextPathEnum::ZNTTextPathEnum(IUnknown*) noexcept { }

ZNTTextPathEnum::~ZNTTextPathEnum()
{
    ReleasePaths();
}

ZNTTextPathEnum::ZNTTextPathEnum(const ZNTTextPathEnum& other)
    : ComObject()
{
    *this = other;
}

ZNTTextPathEnum& ZNTTextPathEnum::operator=(const ZNTTextPathEnum& other)
{
    // Without this exit ReleasePaths would drop the references and empty the very list that is
    // about to be copied.
    if (this == &other)
        return *this;
    ReleasePaths();
    if (!m_Paths.Assign(other.m_Paths.Data(), other.m_Paths.Size()))
        throw std::bad_alloc();
    for (IZNTPath* path : m_Paths)
        if (path)
            path->AddRef();
    m_Position = other.m_Position;
    return *this;
}

void ZNTTextPathEnum::ReleasePaths() noexcept
{
    for (IZNTPath* path : m_Paths)
        if (path)
            path->Release();
    m_Paths.Clear();
}

HRESULT ZNTTextPathEnum::GetNextPath(IZNTPath** path, VARIANT_BOOL* valid)
{
    RETURN_IF_NULL(path);
    if (m_Position < m_Paths.Size()) {
        IZNTPath* next = m_Paths[m_Position++];
        if (next) {
            next->AddRef();
            *path = next;
            if (valid)
                *valid = VARIANT_TRUE;
            return S_OK;
        }
    }
    if (valid)
        *valid = VARIANT_FALSE;
    return S_FALSE;
}

HRESULT ZNTTextPathEnum::Reset()
{
    m_Position = 0;
    return S_OK;
}

HRESULT ZNTTextPathEnum::GetCount(LONG* count)
{
    RETURN_IF_NULL(count);
    *count = static_cast<LONG>(m_Paths.Size());
    return S_OK;
}

HRESULT ZNTTextPathEnum::AppendPath(IZNTPath* path) noexcept
{
    // The reference is taken only once the entry is stored, so a failed append leaves the path's
    // count unchanged. The cap keeps the size within the LONG that GetCount returns.
    if (m_Paths.Size() >= kMaxPaths || !m_Paths.PushBack(path))
        return E_OUTOFMEMORY;
    if (path)
        path->AddRef();
    return S_OK;
}

HRESULT ZNTTextPathEnum::Reserve(std::uint64_t count) noexcept
{
    return count > kMaxPaths || !m_Paths.Reserve(count) ? E_OUTOFMEMORY : S_OK;
}
