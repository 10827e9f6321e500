// Fonts installed by the process for its own use, from files or streams.
// An install is counted; the faces stay in the catalogue until the last
// uninstall, and fontconfig's application fonts carry them to the fallback.
#include "Catalogue.h"

#include <KwCore/Status.h>
#include <ZNTFontFallback/FontFallback.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace ZntFont;

namespace {

// Bigger than any font a process installs for itself.
constexpr std::uint64_t kMaxStreamBytes = 512ull << 20;

// Reads 64 KiB at a time and takes a read shorter than the chunk as the end of the stream. A
// stream of exactly 65536 bytes therefore needs a second read, which returns 0. An empty stream
// gives E_INVALIDARG.
HRESULT ReadAll(IStream* stream, std::vector<char>& bytes)
{
    bytes.clear();
    char chunk[65536];
    while (true) {
        ULONG read = 0;
        const HRESULT hr = stream->Read(chunk, sizeof chunk, &read);
        if (FAILED(hr))
            return hr;
        bytes.insert(bytes.end(), chunk, chunk + read);
        // Tested after each chunk, so the buffer passes the bound by at most one chunk before
        // reading stops.
        if (bytes.size() > kMaxStreamBytes)
            return E_OUTOFMEMORY;
        if (read < sizeof chunk)
            return bytes.empty() ? E_INVALIDARG : S_OK;
    }
}

// A private copy of stream bytes in the temporary folder.
HRESULT WriteTemporaryFile(const std::vector<char>& bytes, const char* extension, std::string& path)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "znt-font-XXXXXX").string() + extension;
    // mkstemps replaces the six X with a unique name and needs the suffix length to find them: 4
    // for ".ttf". It creates and opens the file in the same step, so no other process can take the
    // name in between.
    const int descriptor = mkstemps(pattern.data(), static_cast<int>(std::strlen(extension)));
    if (descriptor < 0)
        return E_FAIL;
    // A partial write counts as a failure. The file is then removed, and path is set only on
    // success, so a caller has nothing to tidy up after an error.
    const bool written = ::write(descriptor, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(descriptor);
    if (!written) {
        std::remove(pattern.c_str());
        return E_FAIL;
    }
    path = pattern;
    return S_OK;
}

// The extension FreeType and fontconfig recognise the format by.
const char* ExtensionOf(const std::vector<char>& bytes)
{
    // The leading bytes decide, as a stream has no file name. Each size test comes before the
    // bytes are read, and content that matches none of the cases gets ".ttf".
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x80 && bytes[1] == 1)
        return ".pfb";
    if (bytes.size() >= 4 && std::equal(bytes.begin(), bytes.begin() + 4, "OTTO"))
        return ".otf";
    if (bytes.size() >= 4 && std::equal(bytes.begin(), bytes.begin() + 4, "ttcf"))
        return ".ttc";
    return ".ttf";
}

// Null becomes an empty string, which the install code reads as "no metrics file".
std::string FromWide(const char16_t* text)
{
    return text ? ToUtf8(text) : std::string();
}

} // namespace

// Installs the faces of a file, or counts one more use when that file is installed already. Files
// are matched by the text of their path alone, so the same file has to arrive in the same
// spelling. The descriptor in *out carries a reference for the caller.
HRESULT Catalogue::Install(const std::string& file, const std::string& metrics, bool fromStream,
    ZNTCacheFontDescriptor** out, bool* alreadyInstalled)
{
    const std::lock_guard lock(m_Lock);
    SweepRetired();
    for (auto& install : m_Temporary) {
        if (install.file == file && !install.records.empty()) {
            ++install.count;
            if (alreadyInstalled)
                *alreadyInstalled = true;
            install.records.front()->descriptor->AddRef();
            *out = install.records.front()->descriptor;
            return S_OK;
        }
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        return ZNT_E_FONT_FILE_NOT_FOUND;

    TemporaryInstall install;
    install.file = file;
    install.metrics = metrics;
    install.ownsFile = fromStream;
    install.count = 1;
    int faceCount = 0;
    // The number of faces is known only after the first query, which fills faceCount; hence the
    // separate test for index 0. A collection of three faces is queried at 0, 1 and 2.
    for (int index = 0; index == 0 || index < faceCount; ++index) {
        FcPattern* pattern
            = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(file.c_str()), index, nullptr, &faceCount);
        if (!pattern)
            break;
        auto record = MakeRecord(pattern, true);
        FcPatternDestroy(pattern);
        if (!record)
            continue;
        if (!metrics.empty()) {
            record->descriptor->m_MetricsPath = metrics;
            record->descriptor->m_MetricsSize = std::filesystem::file_size(metrics, error);
        }
        // A face that does not open is skipped and its descriptor released, while the other faces
        // of the file still go in. The install fails only when no face is left.
        if (!Open(*record)) {
            record->descriptor->Release();
            continue;
        }
        // The plain pointer is taken before the move hands the record to m_Faces, which owns it;
        // the install entry merely refers to it.
        install.records.push_back(record.get());
        m_Faces.push_back(std::move(record));
        FamiliesChanged();
    }
    if (install.records.empty())
        return ZNT_E_FONT_NOT_AVAILABLE;
    FcConfigAppFontAddFile(m_pConfig, reinterpret_cast<const FcChar8*>(file.c_str()));
    // Both caches may hold answers found without the new font.
    m_LinkFonts.clear();
    ZntFallback::ClearFallbackCache();
    install.records.front()->descriptor->AddRef();
    *out = install.records.front()->descriptor;
    m_Temporary.push_back(std::move(install));
    return S_OK;
}

// Takes back one install. Until the count reaches 0 nothing else changes; then the faces are
// retired, files written from streams are deleted, and fontconfig's application fonts are built
// anew.
HRESULT Catalogue::Uninstall(const ZNTCacheFontDescriptor* font)
{
    const std::lock_guard lock(m_Lock);
    const FaceRecord* target = Find(font);
    const auto install = std::find_if(m_Temporary.begin(), m_Temporary.end(), [&](const TemporaryInstall& entry) {
        return std::find(entry.records.begin(), entry.records.end(), target) != entry.records.end();
    });
    if (!target || install == m_Temporary.end())
        return E_INVALIDARG;
    if (--install->count > 0)
        return S_OK;

    // Rendered glyphs name their fonts by address: every glyph of the process goes.
    m_Glyphs.Forget(nullptr);
    for (FaceRecord* record : install->records) {
        // Instances are keyed by record, so those of this face go before the record leaves
        // m_Faces. erase returns the next iterator, which keeps the walk valid.
        for (auto it = m_Instances.begin(); it != m_Instances.end();)
            it = it->first.record == record ? m_Instances.erase(it) : std::next(it);
        const auto position
            = std::find_if(m_Faces.begin(), m_Faces.end(), [&](const auto& owned) { return owned.get() == record; });
        if (position == m_Faces.end())
            continue;
        // Out of the catalogue, so that nothing new maps to it; fonts mapped to
        // it keep drawing until their last reference goes. The open face and
        // the shaping data hold the file's bytes, even once the file is removed.
        Open(*record);
        record->descriptor->m_Valid = false;
        m_Retired.push_back(std::move(*position));
        m_Faces.erase(position);
        FamiliesChanged();
    }
    if (install->ownsFile) {
        std::remove(install->file.c_str());
        if (!install->metrics.empty())
            std::remove(install->metrics.c_str());
    }
    // The iterator is dead after this, so ownsFile and both paths are read above. The entry has to
    // be gone before the loop below, or its file would be added to fontconfig again.
    m_Temporary.erase(install);
    SweepRetired();

    // fontconfig cannot drop one application font: add back those that stay.
    FcConfigAppFontClear(m_pConfig);
    for (const auto& folder : m_Folders)
        FcConfigAppFontAddDir(m_pConfig, reinterpret_cast<const FcChar8*>(folder.c_str()));
    for (const auto& other : m_Temporary)
        FcConfigAppFontAddFile(m_pConfig, reinterpret_cast<const FcChar8*>(other.file.c_str()));
    m_LinkFonts.clear();
    ZntFallback::ClearFallbackCache();
    return S_OK;
}

HRESULT ZNTFontEngine::InstallFontForTemporalUse(
    const char16_t* fontFile, const char16_t* secondFile, bool /*flag*/, ZNTCacheFontDescriptor** font)
{
    if (!font)
        return E_POINTER;
    *font = nullptr;
    if (!fontFile || !*fontFile)
        return E_INVALIDARG;
    Catalogue* catalogue = Catalogue::Get();
    if (!catalogue)
        return ZNT_E_NOT_INITIALIZED;
    return Kw::Guard([&]() -> HRESULT {
        std::error_code error;
        // Install compares paths as text, so the path is made absolute and tidied first:
        // "/a/./b.ttf" and "/a/c/../b.ttf" both become "/a/b.ttf".
        const auto path = std::filesystem::absolute(FromWide(fontFile), error).lexically_normal().string();
        std::string metrics = FromWide(secondFile);
        if (!metrics.empty() && !std::filesystem::is_regular_file(metrics, error))
            return ZNT_E_FONT_FILE_NOT_FOUND;
        return catalogue->Install(path, metrics, false, font, nullptr);
    });
}

HRESULT ZNTFontEngine::InstallFontForTemporalUseFromStreams(
    IStream* fontStream, IStream* secondStream, bool /*flag*/, ZNTCacheFontDescriptor** font, bool* alreadyInstalled)
{
    if (!font)
        return E_POINTER;
    *font = nullptr;
    if (alreadyInstalled)
        *alreadyInstalled = false;
    if (!fontStream)
        return E_POINTER;
    Catalogue* catalogue = Catalogue::Get();
    if (!catalogue)
        return ZNT_E_NOT_INITIALIZED;
    return Kw::Guard([&]() -> HRESULT {
        std::vector<char> bytes, metricsBytes;
        RETURN_IF_FAILED(ReadAll(fontStream, bytes));
        if (secondStream)
            RETURN_IF_FAILED(ReadAll(secondStream, metricsBytes));
        // The same bytes installed before are the same font.
        {
            const std::lock_guard lock(catalogue->Lock());
            for (const auto& record : catalogue->Faces()) {
                const auto& candidate = *record->descriptor;
                // Comparing sizes first means that only files of the same length are read from
                // disk.
                if (!candidate.IsTemporary() || candidate.GetFontFileSize() != bytes.size())
                    continue;
                std::ifstream file(candidate.GetFilePath(), std::ios::binary);
                std::vector<char> existing(bytes.size());
                // A match goes to Install under the path it already has, so the existing entry is
                // counted once more and no second copy is written.
                if (file.read(existing.data(), static_cast<std::streamsize>(existing.size())) && existing == bytes)
                    return catalogue->Install(
                        candidate.GetFilePath(), candidate.GetPFMPath(), true, font, alreadyInstalled);
            }
        }
        std::string path, metrics;
        RETURN_IF_FAILED(WriteTemporaryFile(bytes, ExtensionOf(bytes), path));
        // The font file is already on disk here and no install owns it yet, so it is removed by
        // hand.
        if (!metricsBytes.empty() && FAILED(WriteTemporaryFile(metricsBytes, ".afm", metrics))) {
            std::remove(path.c_str());
            return E_FAIL;
        }
        // With fromStream true, a successful install owns both files and Uninstall deletes them.
        // After a failure nobody owns them, and they are removed below.
        const HRESULT hr = catalogue->Install(path, metrics, true, font, nullptr);
        if (FAILED(hr)) {
            std::remove(path.c_str());
            if (!metrics.empty())
                std::remove(metrics.c_str());
        }
        return hr;
    });
}

HRESULT ZNTFontEngine::UninstallFontForTemporalUse(ZNTCacheFontDescriptor* font)
{
    if (!font)
        return E_POINTER;
    Catalogue* catalogue = Catalogue::Get();
    if (!catalogue)
        return ZNT_E_NOT_INITIALIZED;
    return Kw::Guard([&] { return catalogue->Uninstall(font); });
}
