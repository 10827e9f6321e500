// Outside bytes into the Load of every class that persists itself. The first byte
// picks the class. A load fails cleanly or gives an object that saves again, and
// what it saves loads once more.
#include "FuzzHost.h"

#include <cstdlib>
#include <vector>

namespace {

// Every class of the table, whether or not it persists: the list is sorted out at
// start-up, so a class that learns to persist is fuzzed without a change here.
const CLSID* const kClasses[] = {&CLSID_ZNTRasterizerSetup, &CLSID_ZNTFileCanvasSetup, &CLSID_ZNTOutputCanvasSetup,
    &CLSID_ZNTInformationCanvasSetup, &CLSID_ZNTColorMap, &CLSID_ZNTRGBColor, &CLSID_ZNTCMYKColor, &CLSID_ZNTGrayColor,
    &CLSID_ZNTHSVColor, &CLSID_ZNTHSLColor, &CLSID_ZNTLABColor, &CLSID_ZNTXYZColor, &CLSID_ZNTSpotColor,
    &CLSID_ZNTColorManagementPolicy, &CLSID_ZNTColorManagementPolicyDescriptor, &CLSID_ZNTFont, &CLSID_ZNTFormattedText,
    &CLSID_ZNTTextFormatting, &CLSID_ZNTParagraphFormat, &CLSID_ZNTImage, &CLSID_ZNTDrawingTransformationManager,
    &CLSID_ZNTPath, &CLSID_ZNTMultiPath, &CLSID_ZNTMultiPoint, &CLSID_ZNTTransformationHelper,
    &CLSID_ZNTColorManagementPolicyCollection, &CLSID_ZNTTransformationChain, &CLSID_ZNTLayerEffectList,
    &CLSID_ZNTColorManagementSettings, &CLSID_ZNTLayerEffectDrawPassList};

const std::vector<const CLSID*>& PersistingClasses()
{
    static const std::vector<const CLSID*> classes = [] {
        std::vector<const CLSID*> found;
        for (const CLSID* classId : kClasses)
            if (fuzz::Create<IPersistStream>(*classId))
                found.push_back(classId);
        return found;
    }();
    return classes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Engine(); // the library runs before any class is made
    const auto& classes = PersistingClasses();
    if (size < 1 || classes.empty())
        return 0;
    const CLSID& classId = *classes[data[0] % classes.size()];

    const auto object = fuzz::Create<IPersistStream>(classId);
    if (!object || FAILED(object->Load(fuzz::Input(data + 1, size - 1).Get())))
        return 0;
    const auto saved = fuzz::Output();
    if (FAILED(object->Save(saved.Get(), TRUE)))
        return 0;
    // What the library wrote it must read.
    const auto again = fuzz::Create<IPersistStream>(classId);
    if (FAILED(again->Load(fuzz::Rewound(saved.Get()))))
        std::abort();
    return 0;
}
