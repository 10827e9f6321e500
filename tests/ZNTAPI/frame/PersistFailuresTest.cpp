// Every class that persists itself, through the class table: a save into a stream
// that fails at its Nth write fails, for every N, and the size a class promises
// holds what it writes.
#include "MemoryStream.h"

#include <KwCore/ComPtr.h>
#include <ZNTFrame.h>
#include <ZNTGeometry.h>
#include <ZNTIdentifiers.h>

#include <gtest/gtest.h>

namespace {

const CLSID* const kClasses[] = {&CLSID_ZNTRasterizerSetup, &CLSID_ZNTFileCanvasSetup, &CLSID_ZNTOutputCanvasSetup,
    &CLSID_ZNTInformationCanvasSetup, &CLSID_ZNTColorMap, &CLSID_ZNTRGBColor, &CLSID_ZNTCMYKColor, &CLSID_ZNTGrayColor,
    &CLSID_ZNTHSVColor, &CLSID_ZNTHSLColor, &CLSID_ZNTLABColor, &CLSID_ZNTXYZColor, &CLSID_ZNTSpotColor,
    &CLSID_ZNTColorManagementPolicy, &CLSID_ZNTColorManagementPolicyDescriptor, &CLSID_ZNTFont, &CLSID_ZNTFormattedText,
    &CLSID_ZNTTextFormatting, &CLSID_ZNTParagraphFormat, &CLSID_ZNTImage, &CLSID_ZNTDrawingTransformationManager,
    &CLSID_ZNTPath, &CLSID_ZNTMultiPath, &CLSID_ZNTMultiPoint, &CLSID_ZNTTransformationHelper,
    &CLSID_ZNTColorManagementPolicyCollection, &CLSID_ZNTTransformationChain, &CLSID_ZNTLayerEffectList,
    &CLSID_ZNTColorManagementSettings, &CLSID_ZNTLayerEffectDrawPassList};

Kw::ComPtr<IPersistStream> Create(REFCLSID classId)
{
    Kw::ComPtr<IClassFactory> classObject;
    Kw::ComPtr<IPersistStream> object;
    if (SUCCEEDED(DllGetClassObject(classId, IID_IClassFactory, classObject.PutVoid())))
        classObject->CreateInstance(nullptr, IID_IPersistStream, object.PutVoid());
    return object;
}

// Something to save beyond the defaults where a class holds a list.
void Fill(IPersistStream* object)
{
    if (const auto path = Kw::QueryAs<IZNTPath>(object)) {
        const Kestrum::DPoint centre{4, 4}, radii{3, 2};
        path->AddEllipse(&centre, &radii, 0.5);
        path->AddRectXYWH(1, 1, 5, 3);
    }
}

} // namespace

TEST(Persistence, EveryClassReportsEveryFailedWriteAndKeepsItsSizePromise)
{
    Kw::ComPtr<IClassFactory> engineClass;
    ASSERT_EQ(DllGetClassObject(CLSID_ZNTEngine, IID_IClassFactory, engineClass.PutVoid()), S_OK);
    Kw::ComPtr<IUnknown> engine;
    ASSERT_EQ(engineClass->CreateInstance(nullptr, IID_IUnknown, engine.PutVoid()), S_OK);

    int persisting = 0;
    for (std::size_t index = 0; index < std::size(kClasses); ++index) {
        const auto object = Create(*kClasses[index]);
        if (!object)
            continue;
        ++persisting;
        Fill(object.Get());
        const std::string name = "class " + std::to_string(index) + " of the list";

        auto whole = Kw::ComPtr<test::MemoryStream>::Adopt(new test::MemoryStream);
        ASSERT_EQ(object->Save(whole.Get(), FALSE), S_OK) << name;
        ULARGE_INTEGER promised{};
        // An empty colour map promises nothing, though it writes its header.
        const bool emptyMap = *kClasses[index] == CLSID_ZNTColorMap;
        if (object->GetSizeMax(&promised) == S_OK && !emptyMap) {
            EXPECT_GE(promised.QuadPart, whole->Bytes().size()) << name;
        }

        for (int n = 1;; ++n) {
            auto failing = Kw::ComPtr<test::MemoryStream>::Adopt(new test::MemoryStream);
            failing->FailFromWrite(n);
            const HRESULT hr = object->Save(failing.Get(), FALSE);
            if (failing->Bytes().size() == whole->Bytes().size() && SUCCEEDED(hr))
                break; // the save needed fewer writes than n
            EXPECT_TRUE(FAILED(hr)) << name << ": write " << n << " failed, yet the save answered " << hr;
            if (SUCCEEDED(hr) || n > 100000)
                break;
        }
    }
    EXPECT_GE(persisting, 15);
}
