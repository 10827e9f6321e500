// Reads outside bytes the way every Load does: counts, strings, arrays, identifiers
// and object records, until the data ends. Nothing may crash, leak or allocate more
// than the bytes could hold.
#include "KwCore/ComPtr.h"
#include "KwCore/Stream.h"

#include <ZNTStreams.h>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Kw::ComPtr<IStream> stream;
    if (FAILED(CreateZNTMemoryStreamOnMemory(const_cast<BYTE*>(data), size, true, stream.Put())))
        return 0;
    Kw::StreamReader reader(stream.Get());
    while (true) {
        std::uint8_t kind = 0;
        if (FAILED(reader.Read(kind)))
            break;
        HRESULT hr = S_OK;
        switch (kind % 5) {
        case 0: {
            Kw::String text;
            hr = reader.ReadString(text);
            break;
        }
        case 1: {
            Kw::String text;
            hr = reader.ReadString(text, Kw::StringCount::WithoutTerminator);
            break;
        }
        case 2: {
            std::uint32_t count = 0;
            std::vector<double> values;
            hr = reader.Read(count);
            if (SUCCEEDED(hr))
                hr = reader.ReadArray(values, count);
            break;
        }
        case 3: {
            GUID guid{};
            hr = reader.ReadGuid(guid);
            break;
        }
        default: {
            // An object record names a class; none is registered here, so it must fail cleanly.
            void* object = nullptr;
            hr = LoadObject(stream.Get(), IID_IUnknown, &object);
            if (object)
                static_cast<IUnknown*>(object)->Release();
            return 0;
        }
        }
        if (FAILED(hr))
            break;
    }
    return 0;
}
