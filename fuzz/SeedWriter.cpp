// Writes the fuzzers' first inputs, each made by the library itself: the stored form
// of every class that persists, recordings (one painting another, one with a textured
// stroke and text), colour profiles and colour-space streams, a PNG and a stored image,
// an embedded font, and a few path programs.
//
//     fuzz_seeds OUT_DIR   fills OUT_DIR/<fuzzer>/ (the folders must exist)
#include "FuzzHost.h"

#include <ZNTBrushes.h>
#include <ZNTFontEmbed.h>
#include <ZNTImage.h>
#include <ZNTImageCodecs.h>
#include <ZNTRecording.h>
#include <ZNTText.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using fuzz::ComPtr;
using Bytes = std::vector<std::uint8_t>;

// Set by main before any maker runs, because Write builds each file name from it.
std::string g_Out;
// Counts the files written. main prints it and takes the exit code from it.
int g_Written = 0;

// Copies the stream's whole buffer through its memory access interface, without seeking or
// reading, so the stream's position plays no part. A stream without that interface gives an empty
// result, which Write then skips.
Bytes Contents(IStream* stream)
{
    const auto access = Kw::QueryAs<IZNTMemoryStreamAccess>(stream);
    BYTE* data = nullptr;
    ULONGLONG size = 0;
    if (!access || FAILED(access->get_DataPointer(&data)) || FAILED(access->get_Size(&size)))
        return {};
    // Two pointers cannot form a list of bytes, so the braces pick the iterator-range constructor.
    // The bytes are copied and outlive the stream.
    return {data, data + size};
}

// The prefix holds the selector bytes a fuzzer reads before the payload and may be empty.
void Write(const std::string& fuzzer, const std::string& name, const Bytes& prefix, const Bytes& bytes)
{
    // Makers hand over an empty result when a step failed. Testing the payload, not the prefix,
    // keeps a file with a lone selector byte from being written.
    if (bytes.empty())
        return;
    std::ofstream file(g_Out + "/" + fuzzer + "/" + name, std::ios::binary);
    file.write(reinterpret_cast<const char*>(prefix.data()), static_cast<std::streamsize>(prefix.size()));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // If the folder is missing the open fails, both writes do nothing and the file is not counted.
    g_Written += file ? 1 : 0;
}

// Every persisting class, in the persist fuzzer's order: its index byte and its form.
void PersistSeeds()
{
    // Must list the same classes in the same order as the table in PersistFuzzer.cpp. A class
    // added to or moved in one list only would shift the index bytes of those after it.
    const CLSID* const classes[] = {&CLSID_ZNTRasterizerSetup, &CLSID_ZNTFileCanvasSetup, &CLSID_ZNTOutputCanvasSetup,
        &CLSID_ZNTInformationCanvasSetup, &CLSID_ZNTColorMap, &CLSID_ZNTRGBColor, &CLSID_ZNTCMYKColor,
        &CLSID_ZNTGrayColor, &CLSID_ZNTHSVColor, &CLSID_ZNTHSLColor, &CLSID_ZNTLABColor, &CLSID_ZNTXYZColor,
        &CLSID_ZNTSpotColor, &CLSID_ZNTColorManagementPolicy, &CLSID_ZNTColorManagementPolicyDescriptor, &CLSID_ZNTFont,
        &CLSID_ZNTFormattedText, &CLSID_ZNTTextFormatting, &CLSID_ZNTParagraphFormat, &CLSID_ZNTImage,
        &CLSID_ZNTDrawingTransformationManager, &CLSID_ZNTPath, &CLSID_ZNTMultiPath, &CLSID_ZNTMultiPoint,
        &CLSID_ZNTTransformationHelper, &CLSID_ZNTColorManagementPolicyCollection, &CLSID_ZNTTransformationChain,
        &CLSID_ZNTLayerEffectList, &CLSID_ZNTColorManagementSettings, &CLSID_ZNTLayerEffectDrawPassList};
    // Position among the classes that persist, not in the array. The persist fuzzer takes the
    // first byte modulo the number of such classes, so an index below that number selects exactly
    // its own class.
    std::uint8_t index = 0;
    for (const CLSID* classId : classes) {
        const auto object = fuzz::Create<IPersistStream>(*classId);
        // Skips the increment too, as the fuzzer leaves such a class out of its list. If the first
        // class did not persist, the second would get index 0.
        if (!object)
            continue;
        // A path with something in it says more than an empty one.
        if (const auto path = Kw::QueryAs<IZNTPath>(object.Get())) {
            // The curve starts at a and ends at a, so the path holds an ellipse and a second
            // figure that returns to its start.
            const Kestrum::DPoint centre{4, 4}, radii{3, 2}, a{1, 1}, b{6, 2}, c{2, 7};
            path->AddEllipse(&centre, &radii, 0.5);
            path->MoveTo(&a);
            path->BezierTo(&b, &c, &a);
        }
        const auto saved = fuzz::Output();
        if (SUCCEEDED(object->Save(saved.Get(), TRUE)))
            Write("persist", "class-" + std::to_string(index), {index}, Contents(saved.Get()));
        // Runs even when Save failed: the class still holds its place in the fuzzer's list.
        ++index;
    }
}

// Writes "scene" first and then loads those same bytes to build "nested", so a scene that cannot
// be saved or loaded ends the function without the second seed.
void RecordingSeeds()
{
    const auto setup = fuzz::Create<IZNTCanvasDescriptorSetup>(CLSID_ZNTFileCanvasSetup);
    ComPtr<IZNTCanvasDescriptor> descriptor;
    ComPtr<IZNTCanvas2> canvas;
    // The order matters: the size goes into the setup, the descriptor is made from the setup and
    // the canvas from the descriptor. The first failure stops the chain.
    if (!setup || FAILED(setup->PutSize(24, 16)) || FAILED(setup->CreateDescriptor(descriptor.Put()))
        || FAILED(fuzz::Engine()->CreateCanvas(descriptor.Get(), canvas.Put())))
        return;
    canvas->SetFirstTile(fuzz::Rgb(0xFFFFFFFF).Get());
    ComPtr<IZNTFill> fill;
    ComPtr<IZNTStroke> stroke;
    // The draw calls below take no fill or stroke argument. Colour, width and dashes reach the
    // recording through these two objects of the canvas.
    canvas->get_Fill(fill.Put());
    canvas->get_Stroke(stroke.Put());
    ComPtr<IZNTPath> disc, box;
    fuzz::Engine()->CreatePath(disc.Put());
    fuzz::Engine()->CreatePath(box.Put());
    const Kestrum::DPoint centre{12, 8}, radii{7, 5};
    disc->AddEllipse(&centre, &radii, 0.3);
    box->AddRectXYWH(3, 3, 10, 6);
    fill->putref_Color(fuzz::Rgb(0xC0208040).Get());
    stroke->putref_Color(fuzz::Rgb(0xFF102030).Get());
    stroke->put_Width(1.5);
    canvas->DrawPath(disc.Get(), tovuZNTPaintOpFillAndStroke);
    // Comes after the disc, so the disc is recorded unrotated, while the box and the multipath
    // below are drawn under the rotation.
    canvas->TransformRotate(0.4);
    double dashes[] = {2, 1};
    // Also set after the disc, so only the box's outline is drawn with this dash template.
    stroke->SetTemplate(dashes, 2);
    canvas->DrawPath(box.Get(), tovuZNTPaintOpStroke);
    ComPtr<IZNTMultiPath> both;
    fuzz::Engine()->CreateMultiPath(both.Put());
    both->AddPath(0, disc.Get());
    both->AddPath(1, box.Get());
    canvas->DrawMultiPath(both.Get(), tovuZNTPaintOpFill);
    const auto saved = fuzz::Output();
    if (FAILED(fuzz::Engine()->SaveFile(canvas.Get(), saved.Get())))
        return;
    Write("recording", "scene", {}, Contents(saved.Get()));

    // The scene painted twice into another recording, which holds it once.
    ComPtr<IZNTFile> scene;
    // Made from the same descriptor as the first canvas, so it is also 24 by 16.
    ComPtr<IZNTCanvas2> outer;
    // The stream has just been written, so it passes through Rewound before it is read back.
    if (FAILED(fuzz::Engine()->LoadFile(fuzz::Rewound(saved.Get()), scene.Put()))
        || FAILED(fuzz::Engine()->CreateCanvas(descriptor.Get(), outer.Put())))
        return;
    outer->SetFirstTile(fuzz::Rgb(0xFFF0E0D0).Get());
    // Both targets are 11 by 8 units: 1 to 12 by 1 to 9, and 12 to 23 by 6 to 14.
    Kestrum::DRect left(1, 1, 12, 9), right(12, 6, 23, 14);
    outer->ZNTFilePaint(scene.Get(), &left);
    // Falls between the two paintings, so the same scene is recorded under two different
    // transformations.
    outer->TransformRotate(0.2);
    outer->ZNTFilePaint(scene.Get(), &right);
    const auto nested = fuzz::Output();
    if (SUCCEEDED(fuzz::Engine()->SaveFile(outer.Get(), nested.Get())))
        Write("recording", "nested", {}, Contents(nested.Get()));
}

// Each form gets its own leading byte: 0 for a profile, 1 for a stream, 2 for a descriptor. A form
// that cannot be made is left out without stopping the others.
void ColorSeeds()
{
    const auto lifetime = fuzz::Create<IZNTGraphicsLifetime>(CLSID_ZNTGraphicsLifetime);
    ComPtr<IZNTColorManagement> management;
    if (!lifetime || FAILED(lifetime->get_ColorManagement(management.Put())) || !management)
        return;
    for (const auto type : {tovuZNTColorSpaceTypeRGB, tovuZNTColorSpaceTypeCMYK, tovuZNTColorSpaceTypeGray}) {
        ComPtr<IZNTColorSpace> space;
        // A type without an embedded space is passed over and the loop goes on to the next.
        if (FAILED(management->QueryEmbeddedColorSpace(type, space.Put())))
            continue;
        const std::string name = std::to_string(static_cast<int>(type));
        // Only a space that offers the ICC interface gives a profile file. The two stream forms
        // below are tried for every space.
        if (const auto icc = space.As<IZNTICCColorSpace>()) {
            ULONG size = 0;
            // Called with no buffer to learn the size. If it sets none, size stays 0 and the check
            // below skips the profile.
            management->SaveColorSpaceToMemory(icc.Get(), 0, nullptr, &size);
            // Parentheses, not braces: this makes size zero bytes, where braces would make a
            // single byte holding the size.
            Bytes profile(size);
            if (size && SUCCEEDED(management->SaveColorSpaceToMemory(icc.Get(), size, profile.data(), &size)))
                Write("color", "profile-" + name, {0}, profile);
        }
        // Two separate streams, so the descriptor is not appended to the saved space.
        const auto saved = fuzz::Output(), descriptor = fuzz::Output();
        if (SUCCEEDED(management->SaveColorSpaceToStream(space.Get(), saved.Get())))
            Write("color", "stream-" + name, {1}, Contents(saved.Get()));
        if (SUCCEEDED(management->SaveColorSpaceDescriptorToStream(space.Get(), descriptor.Get())))
            Write("color", "descriptor-" + name, {2}, Contents(descriptor.Get()));
    }
}

// A 6 x 4 RGB picture as the PNG encoder writes it.
Bytes PngFile()
{
    const LONG width = 6, height = 4;
    // Four bytes a pixel, 6 x 4 x 4 = 96 in all, matching the row length of width * 4 = 24 passed
    // to EncodeTile.
    std::vector<BYTE> pixels(width * height * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<BYTE>(i * 37);
    ComPtr<IZNTPngEncoder> png;
    if (FAILED(CoCreateInstance(CLSID_ZNTPngEncoder, nullptr, CLSCTX_INPROC_SERVER, IID_IZNTPngEncoder, png.PutVoid()))
        || FAILED(png->Initialize(width, height, tovuZNTColorSpaceTypeRGB, tovuZNTColorPrecisionType8bit)))
        return {};
    const auto encoder = png.As<IZNTRasterEncoder>();
    const auto encoded = fuzz::Output();
    ComPtr<IStream> rows;
    // The whole picture goes in as one tile. The output is read only after DetachOutput has
    // succeeded; a failure at any step gives an empty result.
    if (FAILED(encoder->AttachOutput(encoded.Get()))
        || FAILED(CreateZNTMemoryStreamOnMemory(pixels.data(), pixels.size(), true, rows.Put()))
        || FAILED(encoder->EncodeTile(rows.Get(), width, height, width * 4)) || FAILED(encoder->DetachOutput()))
        return {};
    return Contents(encoded.Get());
}

// Gives null when the file is empty or does not decode, so callers must test the result.
ComPtr<IZNTImage> DecodedImage(const Bytes& file)
{
    ComPtr<IZNTImage> image;
    if (file.empty() || FAILED(fuzz::Factory()->CreateImage(image.Put())))
        return {};
    BSTR type = SysAllocString(u"png");
    const HRESULT loaded
        = image->LoadEncoded(type, fuzz::Input(file.data(), file.size()).Get(), file.size(), VARIANT_FALSE);
    // Freed before the result is looked at, so success and failure both release it.
    SysFreeString(type);
    return SUCCEEDED(loaded) ? image : ComPtr<IZNTImage>{};
}

void ImageSeeds()
{
    const Bytes file = PngFile();
    Write("image", "png", {0}, file);
    const auto image = DecodedImage(file);
    const auto saved = fuzz::Output();
    // A picture that did not encode or decode leaves image null, and only this second file is lost
    // with it.
    if (image && SUCCEEDED(image->SavePersisted(saved.Get())))
        Write("image", "persisted", {4}, Contents(saved.Get()));
}

// A stroke whose texture follows the line, and a line of text: played onto a raster
// canvas, the text's glyphs reach the frame as one run.
void TexturedAndTextSeed()
{
    // Setup, image, canvas and brush are all needed. If one is missing nothing is written.
    const auto setup = fuzz::Create<IZNTCanvasDescriptorSetup>(CLSID_ZNTFileCanvasSetup);
    ComPtr<IZNTCanvasDescriptor> descriptor;
    ComPtr<IZNTCanvas2> canvas;
    const auto image = DecodedImage(PngFile());
    ComPtr<IZNTTextureBrush> brush;
    if (!setup || !image || FAILED(setup->PutSize(24, 16)) || FAILED(setup->CreateDescriptor(descriptor.Put()))
        || FAILED(fuzz::Engine()->CreateCanvas(descriptor.Get(), canvas.Put()))
        || FAILED(image->CreateTextureBrush(nullptr, nullptr, brush.Put())))
        return;
    canvas->SetFirstTile(fuzz::Rgb(0xFFFFFFFF).Get());
    ComPtr<IZNTFill> fill;
    ComPtr<IZNTStroke> stroke;
    canvas->get_Fill(fill.Put());
    canvas->get_Stroke(stroke.Put());
    stroke->putref_Brush(brush.Get());
    stroke->put_BrushFollowsStroke(VARIANT_TRUE);
    stroke->put_Width(4);
    stroke->put_Caps(tovuZNTCapsRound);
    ComPtr<IZNTPath> wave;
    fuzz::Engine()->CreatePath(wave.Put());
    // Two control points and an end point: one cubic curve from (2, 12) to (22, 4).
    const Kestrum::DPoint controls[3] = {{8, 0}, {14, 18}, {22, 4}};
    wave->MoveToXY(2, 12);
    wave->PolyBezierTo(controls, 3);
    canvas->DrawPath(wave.Get(), tovuZNTPaintOpStroke);

    ComPtr<IZNTFont> font;
    ComPtr<IZNTParagraphFormat> format;
    ComPtr<IZNTFormattedText> text;
    // Giving up here drops the whole seed, although the stroke is already drawn, since the canvas
    // is saved only at the end.
    if (FAILED(fuzz::Factory()->CreateFont(font.Put())) || FAILED(fuzz::Factory()->CreateParagraphFormat(format.Put()))
        || FAILED(fuzz::Factory()->CreateFormattedText(text.Put())))
        return;
    // Three characters, the last one outside ASCII.
    BSTR family = SysAllocString(u"DejaVu Sans"), chars = SysAllocString(u"Ag\u00e9");
    font->put_FamilyName(family);
    font->put_Size(9);
    const HRESULT made = text->InitializeText(chars, font.Get(), format.Get(), nullptr);
    // Both strings are released before made is tested, so no return path leaks them.
    SysFreeString(family);
    SysFreeString(chars);
    fill->putref_Color(fuzz::Rgb(0xFF202080).Get());
    canvas->TextTransformTranslate(2, 2);
    // The canvas holds the text object: TextObjectCreatePoint takes the text, and the draw calls
    // after it name none.
    if (FAILED(made) || FAILED(canvas->TextObjectCreatePoint(text.Get()))
        || FAILED(canvas->TextObjectDraw(VARIANT_FALSE)))
        return;
    // Draws the same text object again at an offset. Its result is ignored, so a failure here
    // still lets the recording be saved.
    canvas->TextObjectDrawOffset(6, 5, 0, VARIANT_FALSE);
    const auto saved = fuzz::Output();
    if (SUCCEEDED(fuzz::Engine()->SaveFile(canvas.Get(), saved.Get())))
        Write("recording", "textured-and-text", {}, Contents(saved.Get()));
}

// A TrueType subset of an installed sans-serif face, written by the embedder.
void FontSeeds()
{
    ComPtr<IZNTFont> font;
    if (FAILED(fuzz::Factory()->CreateFont(font.Put())))
        return;
    BSTR family = SysAllocString(u"DejaVu Sans");
    font->put_FamilyName(family);
    SysFreeString(family);
    for (const auto type : {tovuZNTFontTypeTrueType, tovuZNTFontTypeOpenTypeCFF}) {
        // A new embedder for each type, so glyphs appended for one do not carry over to the other.
        const auto embedder = fuzz::Create<IZNTEmbedFont>(CLSID_ZNTEmbedFont);
        if (!embedder)
            return;
        embedder->put_FontType(type);
        embedder->put_EmbedType(tovuZNTFontEmbedTypeSubset);
        // One glyph number for each character of "ABab", in order: 36 for A, 37 for B, 68 for a,
        // 69 for b. Glyph numbers belong to a face, so another family would need its own.
        unsigned int glyphs[] = {36, 37, 68, 69};
        const auto out = fuzz::Output();
        // Embed runs only once the glyphs are in. A type that fails either step just leaves no
        // file.
        if (SUCCEEDED(embedder->AppendGlyphs(font.Get(), u"ABab", glyphs, 4, nullptr))
            && SUCCEEDED(embedder->Embed(font.Get(), out.Get())))
            Write("font", "subset-" + std::to_string(static_cast<int>(type)), {}, Contents(out.Get()));
    }
}

// Path programs: an operation byte, then the numbers it reads.
void PathSeeds()
{
    // These bytes are given by hand, not made by the library, so they do not depend on any class
    // or font being available.
    Write("path", "ellipse-and-lines", {}, {7, 0x80, 0x90, 0x70, 0x88, 0x60, 0, 1, 0xA0, 0xB0, 1, 0x70, 0x70, 11});
    Write("path", "curves", {}, {0, 0x60, 0x60, 2, 0x90, 0x60, 0x90, 0x90, 0x60, 0x90, 3, 0x70, 0x50, 0x80, 0x80, 11});
    Write("path", "hostile", {}, {1, 0x20, 0x30, 1, 0x40, 0x10, 4, 0x50, 1, 2, 3, 4, 5, 6, 7, 8, 0x30, 0x40});
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds OUT_DIR\n");
        return 2;
    }
    g_Out = argv[1];
    // Called for its effect alone, before PersistSeeds creates the first object.
    fuzz::Engine();
    PersistSeeds();
    RecordingSeeds();
    TexturedAndTextSeed();
    ColorSeeds();
    ImageSeeds();
    FontSeeds();
    PathSeeds();
    std::printf("%d seeds written\n", g_Written);
    // One written file is enough for success. The result is 1 when none could be written, for
    // example when the folders do not exist.
    return g_Written > 0 ? 0 : 1;
}
