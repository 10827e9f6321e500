/*
 * Checks cloning, assignment, comparison and the dirty flag on objects that keep their state
 * through Load and Save. Clone first needs an empty instance, which Point supplies through
 * NewEmptyInstance and Registered leaves to the class object registered under its GetClassID. The
 * saved form of the original then fills that instance, so Save and Load must agree on order and
 * types. The tests read the public members directly to see what arrived.
 */
#include "ZNTAPILib/Persistence.h"

#include "KwCore/ComObject.h"
#include "KwCore/Stream.h"

#include <ZNTPlatform/ComponentRuntime.h>
#include <ZNTStreams.h>

#include <gtest/gtest.h>

ZNT_DECLARE_IID(ITestProbe, 0x7A3B1C00, 0x2D4E, 0x4F60, 0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8);
struct ITestProbe : IUnknown
{
    virtual int Probe() = 0;
};

namespace {

using Kw::ComPtr;

// Point and Registered both report this id. Point never needs it registered to be cloned, whereas
// Registered can be cloned only while a factory stands under it.
constexpr CLSID kPointClass{0x7A3B1C01, 0x2D4E, 0x4F60, {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8}};

// A value class built on the runtime's bases; it has no class object of its own and
// makes its empty copies through the hook.
class Point final : public Kw::ComObject<Point, ITestProbe, ZNTClone>
{
public:
    // The defaults let NewEmptyInstance create a Point without arguments, as (0, 0), ready to be
    // filled by Load.
    Point(std::int32_t x = 0, std::int32_t y = 0)
        : m_x(x)
        , m_y(y)
    { }
    int Probe() override { return m_x; }

    HRESULT GetClassID(CLSID* classId) override
    {
        *classId = kPointClass;
        return S_OK;
    }
    HRESULT Load(IStream* stream) override
    {
        Kw::StreamReader reader(stream);
        // Both values go into locals first, so a stream that ends after x leaves the object as it
        // was instead of mixing a new x with the old y.
        std::int32_t x = 0;
        std::int32_t y = 0;
        if (HRESULT hr = reader.Read(x); FAILED(hr))
            return hr;
        if (HRESULT hr = reader.Read(y); FAILED(hr))
            return hr;
        m_x = x, m_y = y;
        // The object now matches what is stored, so there is nothing left to save.
        SetDirty(false);
        return S_OK;
    }
    HRESULT Save(IStream* stream, BOOL clearDirty) override
    {
        // Writes x and then y, the order in which Load reads them. Changing one side alone would
        // swap the coordinates in every copy.
        Kw::StreamWriter writer(stream);
        if (HRESULT hr = writer.Write(m_x); FAILED(hr))
            return hr;
        if (HRESULT hr = writer.Write(m_y); FAILED(hr))
            return hr;
        // Reached only after both writes succeeded, so a failed save leaves the object dirty.
        if (clearDirty)
            SetDirty(false);
        return S_OK;
    }

    std::int32_t m_x;
    std::int32_t m_y;

protected:
    HRESULT NewEmptyInstance(IClone** instance) override { return Kw::CreateObject<Point, IClone>(instance); }
};

ComPtr<IClone> MakePoint(std::int32_t x, std::int32_t y)
{
    return ComPtr<IClone>::Adopt(static_cast<IClone*>(new Point(x, y)));
}

// The cast is not checked at run time, so clone must really be a Point, such as one from MakePoint
// or a clone of it.
Point* AsPoint(IClone* clone)
{
    return static_cast<Point*>(clone);
}

TEST(ZNTClone, CopiesAssignsAndComparesThroughTheSavedForm)
{
    const auto a = MakePoint(3, -4);
    ComPtr<IClone> copy;
    ASSERT_EQ(a->Clone(copy.Put()), S_OK);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy.Get(), a.Get());
    EXPECT_EQ(AsPoint(copy.Get())->m_x, 3);
    EXPECT_EQ(AsPoint(copy.Get())->m_y, -4);

    VARIANT_BOOL answer = VARIANT_TRUE;
    EXPECT_EQ(a->IsEqual(copy.Get(), &answer), S_OK);
    EXPECT_EQ(answer, VARIANT_TRUE);
    // The copy has equal content but is another object. A "no" comes back as S_FALSE with
    // VARIANT_FALSE, which is a success code, so FAILED would not catch it.
    EXPECT_EQ(a->IsIdentical(copy.Get(), &answer), S_FALSE);
    EXPECT_EQ(answer, VARIANT_FALSE);
    EXPECT_EQ(a->IsIdentical(a.Get(), &answer), S_OK);
    EXPECT_EQ(answer, VARIANT_TRUE);

    const auto b = MakePoint(5, 6);
    EXPECT_EQ(a->IsEqual(b.Get(), &answer), S_FALSE);
    EXPECT_EQ(answer, VARIANT_FALSE);
    // Comparing with null is simply unequal, while assigning from null, further down, is an error.
    EXPECT_EQ(a->IsEqual(nullptr, &answer), S_FALSE);
    ASSERT_EQ(a->Assign(b.Get()), S_OK);
    EXPECT_EQ(AsPoint(a.Get())->m_x, 5);
    EXPECT_EQ(a->IsEqual(b.Get(), &answer), S_OK);
    EXPECT_EQ(a->Assign(nullptr), E_POINTER);
}

TEST(ZNTPersistStreamBase, IsDirtyUntilSavedWithClearingOrLoaded)
{
    const auto point = MakePoint(1, 2);
    const auto persist = point.As<IPersistStream>();
    ASSERT_NE(persist, nullptr);
    EXPECT_NE(point.As<IPersist>(), nullptr);
    // A new object counts as dirty although nobody has changed it, because it has not been saved
    // yet.
    EXPECT_EQ(persist->IsDirty(), S_OK);

    ComPtr<IStream> stream;
    ASSERT_EQ(CreateZNTMemoryStream(0, stream.Put()), S_OK);
    ASSERT_EQ(persist->Save(stream.Get(), FALSE), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_OK);
    ASSERT_EQ(persist->Save(stream.Get(), TRUE), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);

    // Marks the object dirty again, so that the S_FALSE at the end can only come from Load.
    AsPoint(point.Get())->SetDirty();
    // The two saves left two forms one after the other; rewinding makes Load read the first.
    ASSERT_EQ(stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(persist->Load(stream.Get()), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
}

// Without the hook, the empty instance comes from the class object.
class Registered final : public Kw::ComObject<Registered, ITestProbe, ZNTClone>
{
public:
    int Probe() override { return m_value; }
    HRESULT GetClassID(CLSID* classId) override
    {
        *classId = kPointClass;
        return S_OK;
    }
    HRESULT Load(IStream* stream) override { return Kw::StreamReader(stream).Read(m_value); }
    HRESULT Save(IStream* stream, BOOL) override { return Kw::StreamWriter(stream).Write(m_value); }
    std::uint16_t m_value = 0;
};

class RegisteredFactory final : public Kw::ComObject<RegisteredFactory, IClassFactory>
{
public:
    HRESULT CreateInstance(IUnknown*, REFIID riid, void** object) override
    {
        // The temporary pointer lets go at the end of the statement, so the reference added by
        // QueryInterface is what keeps the object alive for the caller. If riid is not supported,
        // the object is destroyed here.
        return Kw::MakeObject<Registered>()->QueryInterface(riid, object);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

TEST(ZNTClone, MakesTheEmptyInstanceThroughTheClassObjectByDefault)
{
    const auto original = Kw::MakeObject<Registered>();
    original->m_value = 77;
    ComPtr<IClone> copy;
    // Nothing is registered under the class id yet, so Clone has no way to get an empty instance
    // and must leave copy null.
    EXPECT_EQ(static_cast<IClone*>(original.Get())->Clone(copy.Put()), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(copy, nullptr);

    const auto factory = Kw::MakeObject<RegisteredFactory>();
    DWORD cookie = 0;
    ASSERT_EQ(Platform::RegisterRuntimeClass(kPointClass, factory.Get(), {}, &cookie), S_OK);
    ASSERT_EQ(static_cast<IClone*>(original.Get())->Clone(copy.Put()), S_OK);
    EXPECT_EQ(static_cast<Registered*>(copy.Get())->m_value, 77);
    // Ends the registration, so that a repeated run finds the class missing again at the first
    // Clone.
    ASSERT_EQ(Platform::RevokeRuntimeClass(cookie), S_OK);
}

} // namespace
