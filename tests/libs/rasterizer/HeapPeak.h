#pragma once
// The bytes this test program holds through operator new, and their peak since a mark: what
// a draw allocates, whatever the allocator beneath (the sanitizers' included).

#include <cstddef>

namespace RasterTest {

// Notes the bytes held when made; Growth is the most held since, beyond that.
class HeapPeak
{
public:
    HeapPeak();
    std::size_t Growth() const;

private:
    std::size_t m_Start;
};

} // namespace RasterTest
