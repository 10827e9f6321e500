// The canvas core through the library's entry points, as a host uses it: a setup
// makes a descriptor, the thread's engine makes the canvas, and the canvas measures.
#include <KwCore/ComPtr.h>
#include <ZNTCanvas.h>
#include <ZNTFrame.h>
#include <ZNTGeometry.h>

#include <gtest/gtest.h>

namespace {

// Goes through the class object, as a COM host does, with the interface id derived from the
// template argument. Failures are reported without stopping the test and yield an empty pointer,
// so callers have to test the result.
template <class Interface> Kw::ComPtr<Interface> Create(REFCLSID classId)
{
    Kw::ComPtr<IClassFactory> classObject;
    EXPECT_EQ(DllGetClassObject(classId, IID_IClassFactory, classObject.PutVoid()), S_OK);
    Kw::ComPtr<Interface> object;
    if (classObject) {
        EXPECT_EQ(classObject->CreateInstance(nullptr, IID_OF<Interface>, object.PutVoid()), S_OK);
    }
    return object;
}

class LibraryCanvas : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Engine = Create<IZNTEngine>(CLSID_ZNTEngine);
        ASSERT_TRUE(m_Engine);
        auto setup = Create<IZNTCanvasDescriptorSetup>(CLSID_ZNTInformationCanvasSetup);
        ASSERT_TRUE(setup);
        ASSERT_EQ(setup->PutSize(300, 200), S_OK);
        ASSERT_EQ(setup->CreateDescriptor(m_Descriptor.Put()), S_OK);
        ASSERT_EQ(m_Engine->CreateCanvas(m_Descriptor.Get(), m_Canvas.Put()), S_OK);
        ASSERT_TRUE(m_Canvas);
    }

    // Members are destroyed in reverse order, so the canvas is released first, then its
    // descriptor, then the engine.
    Kw::ComPtr<IZNTEngine> m_Engine;
    Kw::ComPtr<IZNTCanvasDescriptor> m_Descriptor;
    Kw::ComPtr<IZNTCanvas2> m_Canvas;
};

} // namespace

TEST_F(LibraryCanvas, AnInformationDescriptorMakesAnInformationCanvas)
{
    ULONG type = 0;
    EXPECT_EQ(m_Descriptor->get_CanvasType(&type), ZNT_S_INFORMATION_CANVAS);
    EXPECT_EQ(type, 20u);
    Kw::ComPtr<IZNTColorSpace> working;
    // The setup was given no colour space, so one must come from elsewhere. The other outputs are
    // optional here and passed as null.
    m_Descriptor->GetWorkingColorSpace(working.Put(), nullptr, nullptr, nullptr);
    EXPECT_TRUE(working) << "the policy's space";
    Kestrum::DRect rect;
    ASSERT_EQ(m_Canvas->QueryScissorRect(&rect), S_OK);
    // With no clipping set, the scissor covers the whole descriptor size of 300 by 200.
    EXPECT_EQ(rect.xmax, 300);
    EXPECT_EQ(rect.ymax, 200);
    tovuZNTBlendingMode mode{};
    // S_FALSE is a success code, so a SUCCEEDED test would not tell this answer from a real one.
    EXPECT_EQ(m_Canvas->get_BlendingMode(&mode), S_FALSE);
    Kw::ComPtr<IZNTCanvasDescriptor> back;
    ASSERT_EQ(m_Canvas->get_Descriptor(back.Put()), S_OK);
    EXPECT_EQ(back.Get(), m_Descriptor.Get());
}

TEST_F(LibraryCanvas, StrokesOfTheLibraryHitTheirPaths)
{
    Kw::ComPtr<IZNTStroke> stroke;
    ASSERT_EQ(m_Canvas->get_Stroke(stroke.Put()), S_OK);
    Kw::ComPtr<IZNTColor> color;
    ASSERT_EQ(stroke->get_Color(color.Put()), S_OK);
    // Nothing has set a colour yet, so the stroke must arrive with one.
    ASSERT_TRUE(color);
    stroke->put_Width(4);
    Kw::ComPtr<IZNTPath> path;
    ASSERT_EQ(m_Engine->CreatePath(path.Put()), S_OK);
    Kestrum::DPoint a{10, 10}, b{100, 10};
    path->MoveTo(&a);
    path->LineTo(&b);
    // A width of 4 covers 2 on either side of the line at y = 10. The point at 11.5 lies 1.5 away
    // and hits, while the one at 13 lies 3 away and misses.
    Kestrum::DPoint on{50, 11.5}, off{50, 13};
    EXPECT_EQ(m_Canvas->HitTestStroke(&on, path.Get(), nullptr), S_OK);
    // A miss is also a success code, so callers have to compare with S_OK.
    EXPECT_EQ(m_Canvas->HitTestStroke(&off, path.Get(), nullptr), S_FALSE);
}

TEST_F(LibraryCanvas, TheLayerEffectListIsACreatableClass)
{
    auto list = Create<IZNTLayerEffectList>(CLSID_ZNTLayerEffectList);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->put_Count(1), S_OK);
    ASSERT_EQ(list->SetBlur(0, 2), S_OK);
    // The list is put on the canvas before the group opens, so the group is opened and closed with
    // a blur in place.
    EXPECT_EQ(m_Canvas->put_LayerEffectList(list.Get()), S_OK);
    LONG group = -1;
    EXPECT_EQ(m_Canvas->BracketOpenIsolatedGroup(0.5, tovuZNTGroupBlendingModeNormal, &group), S_OK);
    // Closing takes the id that the opening call wrote to group.
    EXPECT_EQ(m_Canvas->BracketClose(group), S_OK);
}
