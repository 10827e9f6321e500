#include "KwCore/ComObject.h"

namespace Kw {

std::atomic<std::uint32_t>& LiveObjectCounter() noexcept
{
    // Constant-initialised, so it exists before any static constructor counts.
    static constinit std::atomic<std::uint32_t> counter{0};
    return counter;
}

} // namespace Kw
