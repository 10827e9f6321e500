/*
 * Checks the shared COM object base through a small class with two interfaces: interface lookup,
 * one identity, cleared results on failure, and destruction together with the live-object count.
 * The inner block holds all references, so its end is the point where the object must die.
 */
#include <KwCore/ComObject.h>
#include <ZNTComponent.h>

#include <gtest/gtest.h>

// Interfaces and their identifiers live in the global namespace.
ZNT_DECLARE_IID(ITestShape, 0x1A2B3C4D, 0x0001, 0x0002, 1, 2, 3, 4, 5, 6, 7, 8);
struct ITestShape : IUnknown
{
    virtual int Sides() = 0;
};

namespace {

class Square final : public Kw::ComObject<Square, ITestShape, IPersist>
{
public:
    // The flag is borrowed and written by the destructor, so it must outlive the object.
    explicit Square(bool* destroyed)
        : m_destroyed(destroyed)
    { }
    ~Square() { *m_destroyed = true; }
    int Sides() override { return 4; }
    HRESULT GetClassID(CLSID* id) override
    {
        *id = GUID_NULL;
        return S_OK;
    }

private:
    bool* m_destroyed;
};

} // namespace

TEST(ComObject, AnswersListedInterfacesWithOneIdentity)
{
    bool destroyed = false;
    const auto before = Kw::LiveObjectCounter().load();
    {
        auto square = Kw::MakeObject<Square>(&destroyed);
        EXPECT_EQ(Kw::LiveObjectCounter().load(), before + 1);

        Kw::ComPtr<IPersist> persist;
        ASSERT_EQ(square.As(&persist), S_OK);
        Kw::ComPtr<IUnknown> viaShape, viaPersist;
        ASSERT_EQ(square->QueryInterface(IID_IUnknown, viaShape.PutVoid()), S_OK);
        // COM requires the same IUnknown address whichever interface is asked, since callers
        // compare it to tell objects apart.
        ASSERT_EQ(persist->QueryInterface(IID_IUnknown, viaPersist.PutVoid()), S_OK);
        EXPECT_EQ(viaShape.Get(), viaPersist.Get());

        Kw::ComPtr<ISupportErrorInfo> errorInfo;
        // Starts non-null, so the null check proves that the failed query wrote to it.
        void* raw = reinterpret_cast<void*>(1);
        EXPECT_EQ(square->QueryInterface(IID_ISupportErrorInfo, &raw), E_NOINTERFACE);
        EXPECT_EQ(raw, nullptr);
        EXPECT_EQ(square->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
        EXPECT_FALSE(destroyed);
    }
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(Kw::LiveObjectCounter().load(), before);
}
