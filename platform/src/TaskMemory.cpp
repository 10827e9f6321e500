// The component runtime's task allocator: blocks that cross an interface and are
// freed by the receiver.
#include <ZNTComponent.h>

#include <cstdlib>

extern "C" {

void* CoTaskMemAlloc(std::size_t size)
{
    return std::malloc(size ? size : 1);
}

void* CoTaskMemRealloc(void* block, std::size_t size)
{
    return std::realloc(block, size ? size : 1);
}

void CoTaskMemFree(void* block)
{
    std::free(block);
}

} // extern "C"
