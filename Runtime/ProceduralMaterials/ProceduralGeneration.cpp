// One generation of a procedural material on the generation thread: the inputs and outputs
// sent to the kit, its image inputs, and the output cache read before and written after.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include "Runtime/Files/Atomic/AtomicFileWrite.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/ProceduralMaterials/ProceduralMaterial.h"
#include "Runtime/ProceduralMaterials/ProceduralTexture.h"
#include "Runtime/ProceduralMaterials/SubstanceCacheFile.h"
#include "Runtime/Web/CachingManager.h"
#include "platform/ios/PlatformPaths.h"

// Returns true when the cache or a computation settled the generation, and also for a broken
// material; false when nothing had to be computed. Inputs and outputs are pushed twice, first as
// values and then as hints. The order matters: the value pass leaves the input flags set so that
// the hint pass can still see them, and the hint pass clears them.
bool ProceduralMaterial::StartComputation(std::map<ProceduralTexture*, SubstanceOutputTexture>& outputs)
{
    if (HasFlag(kProceduralBroken))
        return true;
    std::set<unsigned> cached;
    if (ReadCache(cached))
    {
        // With the outputs read from the cache there is nothing to compute, so the values waiting
        // since load are no longer due. A changed flag is left in place.
        Mutex::AutoLock lock(GetInputLock());
        for (SubstanceInput& input : m_Inputs)
            input.flags &= ~kSubstanceInputSendAfterLoad;
        return true;
    }
    SubstanceSystem* system = GetSubstanceSystem();
    if (system != nullptr)
        system->SelectComputingMaterial();
    bool changed = false;
    std::set<unsigned> selection;
    ApplyInputs(changed, false, selection);
    if (HasFlag(kProceduralReadableOutputs))
        for (ProceduralTexture* texture : m_ResolvedTextures)
            if (texture != nullptr)
                selection.insert(texture->GetPackageId());
    ApplyOutputs(changed, false, selection, cached);
    ApplyInputs(changed, true, selection);
    ApplyOutputs(changed, true, selection, cached);
    SubstanceHandle* handle = GetKitHandle();
    // ApplyOutputs resets changed when its list is empty, so a change that touches no output still
    // to be computed does not start the kit.
    if (HasFlag(kProceduralReadableOutputs) || changed)
    {
        if (substanceHandleStart(handle, 0) != 0)
            ErrorStringObject("Failed to start substance computation", GetInstanceID());
        substanceHandleFlush(handle);
        WriteCache(outputs, cached);
        return true;
    }
    // The value pass may have pushed inputs although no output was left to compute, so the handle
    // is flushed on this path too.
    substanceHandleFlush(handle);
    return false;
}

// Without hint, sends the values of flagged inputs and collects in selection the ids of the
// textures they alter. With hint, pushes flagged inputs with no value, sets changed and clears the
// flags.
void ProceduralMaterial::ApplyInputs(bool& changed, bool hint, std::set<unsigned>& selection)
{
    SubstanceHandle* handle = GetKitHandle();
    // Every read and write of an input's flags is under the input lock: the main thread
    // applies values to the same inputs.
    Mutex::AutoLock lock(GetInputLock());
    const bool constSizeAndSeed = HasFlag(kProceduralConstSizeAndSeed);
    size_t image = 0;
    for (SubstanceInput& input : m_Inputs)
    {
        if (constSizeAndSeed && (input.name == "$outputsize" || input.name == "$randomseed"))
            continue;
        // The slot is the input's position among the image inputs, so it is counted before
        // unflagged inputs are skipped. With image A, a float and image B, B has slot 1 even when
        // A did not change.
        const size_t slot = image;
        if (input.internalType == kSubstanceInputImage)
            image++;
        if (hint)
        {
            // kSubstanceInputHintWanted is not cleared here, so such an input counts as changed at
            // each generation, while a plain change counts once. kSubstanceInputNoHint holds back
            // the push but not the change.
            if (input.flags & (kSubstanceInputChanged | kSubstanceInputHintWanted))
            {
                if (!(input.flags & kSubstanceInputNoHint) &&
                    substanceHandlePushSetInput(handle, kSubstanceHintOption, input.internalIndex, unsigned(input.internalType), nullptr, 0) != 0)
                    ErrorStringObject("Failed to apply substance input as hint", GetInstanceID());
                changed = true;
                input.flags &= ~kSubstanceInputChanged;
            }
            if (input.flags & kSubstanceInputSendAfterLoad)
            {
                changed = true;
                input.flags &= ~kSubstanceInputSendAfterLoad;
            }
            continue;
        }
        if (!(input.flags & (kSubstanceInputChanged | kSubstanceInputSendAfterLoad)))
            continue;
        unsigned result = 0;
        const int t = input.internalType;
        if (t >= 0 && t <= 3)
            result = substanceHandlePushSetInput(handle, 0, input.internalIndex, unsigned(t), input.value.scalar, 0);
        else if (IsSubstanceIntegerType(t))
        {
            int values[4];
            for (int c = 0; c < 4; c++)
            {
                // Converting a float outside the int range is undefined, so NaN, infinities and
                // magnitudes from 2147483520 up, the largest float below 2 to the 31st, become 0.
                // Other values lose their fraction: 2.9 is sent as 2.
                const float v = input.value.scalar[c];
                values[c] = std::isfinite(v) && std::fabs(v) < 2147483520.0f ? int(v) : 0;
            }
            result = substanceHandlePushSetInput(handle, 0, input.internalIndex, unsigned(t), values, 0);
        }
        else if (t == kSubstanceInputImage)
        {
            // The kit gets the address of the slot's record, the same one in which
            // OnInputImageRequest fills in the size and the pixel buffer.
            if (slot < m_TextureInputs.size() && m_TextureInputs[slot].record != nullptr)
                result = substanceHandlePushSetInput(handle, 0, input.internalIndex, unsigned(t), m_TextureInputs[slot].record, 0);
            else
                ErrorStringObject("failed to apply substance input image", GetInstanceID());
        }
        else
            ErrorStringObject("unsupported substance input type", GetInstanceID());
        if (result != 0)
            ErrorStringObject("Failed to apply substance input", GetInstanceID());
        selection.insert(input.alteredTexturesUID.begin(), input.alteredTexturesUID.end());
    }
}

// Pushes the outputs that are selected and were not read from the cache. The pass without hint
// also selects each texture that has no data yet, so a first generation runs even if no input
// changed.
void ProceduralMaterial::ApplyOutputs(bool& changed, bool hint, std::set<unsigned>& selection, const std::set<unsigned>& cached)
{
    if (!hint)
        for (ProceduralTexture* texture : m_ResolvedTextures)
            if (texture != nullptr && texture->GetDataWidth() == 0)
            {
                selection.insert(texture->GetPackageId());
                changed = true;
            }
    SubstanceSystem* system = GetSubstanceSystem();
    if (system == nullptr)
        return;
    std::map<uint32_t, ProceduralTexture*>& outputMap = system->GetOutputMap();
    // The map leads from a linked id back to its texture and is rebuilt in each pass, so it holds
    // just the textures of the current request.
    outputMap.clear();
    std::vector<unsigned> list;
    for (ProceduralTexture* texture : m_ResolvedTextures)
        if (texture != nullptr && selection.count(texture->GetPackageId()) && !cached.count(texture->GetPackageId()))
        {
            outputMap[texture->GetLinkedId()] = texture;
            list.push_back(texture->GetLinkedId());
        }
    if (list.empty())
    {
        // Emptying the selection makes the hint pass end here as well, because hinted inputs add
        // nothing to it. That second visit resets changed again after the hinted inputs have set
        // it.
        selection.clear();
        changed = false;
        return;
    }
    const unsigned options = hint ? (kSubstancePushOutputs | kSubstanceHintOption) : kSubstancePushOutputs;
    if (substanceHandlePushOutputs(GetKitHandle(), options, list.data(), unsigned(list.size()), 0) != 0)
        ErrorStringObject("Failed to apply substance texture outputs", GetInstanceID());
}

namespace
{
struct RequestFormat
{
    int request;
    int engine;
    int expandedBytes; // 0: no 16-bit expansion
};
// Requests 16 and 24 use the same image formats as 0 and 8 and are then widened: 8 bytes per pixel
// are four 16-bit channels, 6 are three. A format missing from this table is refused with an
// error.
const RequestFormat kRequestFormats[] = {{0, 4, 0}, {1, 10, 0}, {8, 3, 0}, {9, 11, 0}, {12, 1, 0}, {16, 4, 8}, {17, 12, 0}, {24, 3, 6}};
} // namespace

// Fills the record of one image input with pixels of the requested size and format. Storage is
// kept between requests and remade when the width, height or format differs or the image was
// freed; the pixels are extracted anew each time.
void ProceduralMaterial::OnInputImageRequest(unsigned kitIndex, const SubstanceTextureInputRequest& request)
{
    size_t slotIndex = 0;
    const SubstanceInput* found = nullptr;
    {
        Mutex::AutoLock lock(GetInputLock());
        for (const SubstanceInput& input : m_Inputs)
        {
            if (input.internalIndex == kitIndex)
            {
                found = &input;
                break;
            }
            // Counting the image inputs before the wanted one gives the same slot number as in
            // ApplyInputs.
            if (input.internalType == kSubstanceInputImage)
                slotIndex++;
        }
    }
    if (found == nullptr || slotIndex >= m_TextureInputs.size() || m_TextureInputs[slotIndex].record == nullptr)
    {
        ErrorStringObject("Failed to push Substance texture input", GetInstanceID());
        return;
    }
    const RequestFormat* format = nullptr;
    for (const RequestFormat& f : kRequestFormats)
        if (f.request == request.pixelFormat)
            format = &f;
    if (format == nullptr || request.width <= 0 || request.height <= 0 || request.width > 4096 || request.height > 4096)
    {
        ErrorStringObject("Failed to push Substance texture input : unsupported format", GetInstanceID());
        return;
    }
    TextureInputSlot& slot = m_TextureInputs[slotIndex];
    SubstanceTextureInput& record = *slot.record;
    if (slot.image == nullptr || record.request.width != request.width || record.request.height != request.height ||
        record.request.pixelFormat != request.pixelFormat)
    {
        record.request = request;
        record.texture.level0Width = uint16_t(request.width);
        record.texture.level0Height = uint16_t(request.height);
        record.texture.mipmapCount = request.mipmapCount;
        record.texture.pixelFormat = request.pixelFormat;
        record.texture.channelsOrder = 0;
        if (slot.image == nullptr)
            slot.image = new ImageBuffer(request.width, request.height, format->engine);
        else
            slot.image->SetDimensions(request.width, request.height, format->engine, false);
        if (slot.buffer16 != nullptr)
        {
            KYREL_FREE(kMemSubstance, slot.buffer16);
            slot.buffer16 = nullptr;
        }
        if (format->expandedBytes != 0)
        {
            slot.buffer16 = static_cast<uint8_t*>(AllocateWithLabel(size_t(request.width) * request.height * format->expandedBytes, 16, kMemSubstance,
                                                                    kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__));
            if (slot.buffer16 == nullptr)
            {
                ErrorString("Could not allocate memory for textureInput.buffer (ApplyTextureInput)");
                return;
            }
            record.texture.buffer = slot.buffer16;
        }
        else
            record.texture.buffer = slot.image->GetImageData();
    }
    ImageBuffer& image = *slot.image;
    const uint8_t transparent[4] = {0, 0, 0, 0};
    // No source texture gives transparent black. An extracted picture is flipped because the kit
    // is handed its rows in the opposite order; the plain fills look the same either way.
    if (slot.source == nullptr)
        image.ClearImage(transparent, 15);
    else if (slot.source->ExtractImage(&image, 0))
        image.FlipImageY();
    else
    {
        ErrorStringObject("Incorrect ProceduralMaterial input", GetInstanceID());
        if (slot.source->GetRawImageData() != nullptr)
            ErrorStringObject("ProceduralMaterial: Texture input is compressed in undecompressable format, you should switch it to RAW, then reimport "
                              "the material",
                              slot.source->GetInstanceID());
        else
            ErrorStringObject("ProceduralMaterial: Unexpected error (Texture input is not in RAM), try a reimport", slot.source->GetInstanceID());
        const uint8_t red[4] = {255, 0, 0, 255};
        image.ClearImage(red, 15);
    }
    if (format->expandedBytes != 0 && image.GetImageData() != nullptr)
    {
        // Multiplying by 257 spreads 8 bits over the full 16-bit range: 0 stays 0, 128 becomes
        // 32896 and 255 becomes 65535. Rows are read at GetRowBytes steps, as they may be padded,
        // and written without gaps.
        const int channels = format->expandedBytes / 2;
        uint16_t* out = reinterpret_cast<uint16_t*>(slot.buffer16);
        for (int y = 0; y < request.height; y++)
        {
            const uint8_t* row = image.GetImageData() + size_t(y) * image.GetRowBytes();
            for (int x = 0; x < request.width * channels; x++)
                *out++ = uint16_t(row[x] * 257);
        }
    }
}

// Frees the 8-bit images but leaves buffer16 and the records. A null image sends the next request
// through the rebuild branch, which renews the buffer address and replaces the widened copy.
void ProceduralMaterial::FreeTextureInputs()
{
    for (TextureInputSlot& slot : m_TextureInputs)
    {
        delete slot.image;
        slot.image = nullptr;
    }
}

// ---- Output cache -----------------------------------------------------------------------------

std::string ProceduralMaterial::CacheFolder(bool create) const
{
    CachingManager* manager = GetCachingManager();
    WebCache* cache = manager != nullptr ? manager->GetCurrentCache() : nullptr;
    if (cache == nullptr)
        return std::string();
    // The folder name comes from m_Hash, so materials with equal hashes share their files.
    return cache->GetFolder(SubstanceCacheFolderName(m_Hash.bytes), create);
}

namespace
{
std::string CacheFilePath(const std::string& folder, const ProceduralTexture& texture)
{
    char name[32];
    snprintf(name, sizeof(name), "%u.cache", texture.GetPackageId());
    return folder + "/" + name;
}

void RemovePath(std::vector<std::string>& paths, const std::string& path)
{
    paths.erase(std::remove(paths.begin(), paths.end(), path), paths.end());
}
} // namespace

// Sizes are given as exponents of two: 10 means 1024 pixels, 9.7 is cut to 9 and means 512, and
// the range 0 to 12 gives 1 to 4096. A value that is not finite counts as 0, since a NaN would
// pass through the clamp into the int conversion.
void ProceduralMaterial::GetOutputSize(int& width, int& height)
{
    // The package's "$outputsize" decides; the material's own size stands in without one.
    int w = m_Width, h = m_Height;
    {
        Mutex::AutoLock lock(GetInputLock());
        if (const SubstanceInput* size = FindInput("$outputsize"))
        {
            w = std::isfinite(size->value.scalar[0]) ? int(std::clamp(size->value.scalar[0], 0.0f, 12.0f)) : 0;
            h = std::isfinite(size->value.scalar[1]) ? int(std::clamp(size->value.scalar[1], 0.0f, 12.0f)) : 0;
        }
    }
    width = 1 << std::clamp(w, 0, 12);
    height = 1 << std::clamp(h, 0, 12);
}

// Returns true if each resolved texture was read from its file. On partial success it returns
// false but leaves the ids it read in cached, so ApplyOutputs computes just the others. Once
// inputs were modified the cache is skipped, as its files belong to the loaded values.
bool ProceduralMaterial::ReadCache(std::set<unsigned>& cached)
{
    if ((m_LoadingBehavior != 4 && m_LoadingBehavior != 5) || HasFlag(kProceduralInputsModified))
        return false;
    const std::string folder = CacheFolder(false);
    if (folder.empty() || !IsDirectoryCreated(folder))
        return false;
    std::vector<std::string> paths;
    int64_t stamp = 0;
    if (!ReadCacheInfoFile(folder, &stamp, &paths) || paths.empty())
        return false;
    bool all = true;
    std::map<ProceduralTexture*, SubstanceOutputTexture> read;
    for (ProceduralTexture* texture : m_ResolvedTextures)
    {
        if (texture == nullptr)
            continue;
        const std::string path = CacheFilePath(folder, *texture);
        const int64_t length = GetFileLength(path);
        std::vector<uint8_t> bytes;
        bool ok = false;
        // A file can hold no more than its header and the largest output a texture asks for.
        const int64_t limit = int64_t(kSubstanceCacheHeaderSize) + int64_t(4096) * 4096 * 4 * 2;
        // The upper bound, the header plus 134217728 bytes, limits the allocation and keeps the
        // length within the int that ReadFromFile is given.
        if (length >= int64_t(kSubstanceCacheHeaderSize) && length <= limit)
        {
            bytes.resize(size_t(length));
            if (ReadFromFile(path, bytes.data(), int(length)))
            {
                int width, height;
                GetOutputSize(width, height);
                const SubstanceCacheRequest request{width, height, texture->GetEngineFormat()};
                SubstanceOutputTexture output;
                // The pixels are allocated through OnMalloc, so each buffer has to end up with the
                // system or in OnFree, as happens after the loop.
                ok = ReadSubstanceCacheFile(bytes.data(), bytes.size(), request, &SubstanceSystem::OnMalloc, output);
                if (ok)
                    read[texture] = output;
            }
        }
        if (ok)
            cached.insert(texture->GetPackageId());
        else
        {
            // A damaged or missing file: deleted, unlisted and computed again.
            DeleteFileOrDirectory(path);
            RemovePath(paths, path);
            all = false;
        }
    }
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->AdoptCachedOutputs(read);
    else
        for (auto& [texture, output] : read)
            SubstanceSystem::OnFree(output.buffer);
    // No listed file survived: the folder goes, and with cached emptied the generation treats no
    // output as already read.
    if (paths.empty())
    {
        DeleteFileOrDirectory(folder);
        cached.clear();
        return false;
    }
    const int64_t now = int64_t(std::time(nullptr));
    WriteCacheInfoFile(folder, paths, now);
    if (CachingManager* manager = GetCachingManager())
        if (WebCache* cache = manager->GetCurrentCache())
            cache->TouchCachedFile(folder, now);
    return all;
}

// Stores the outputs that did not come from the cache. kProceduralCacheWritten stops later
// generations from writing again; it is set at the very end and not when no file could be kept, so
// the next generation then tries again.
void ProceduralMaterial::WriteCache(const std::map<ProceduralTexture*, SubstanceOutputTexture>& outputs, const std::set<unsigned>& cached)
{
    if ((m_LoadingBehavior != 4 && m_LoadingBehavior != 5) || HasFlag(kProceduralCacheWritten) || HasFlag(kProceduralInputsModified))
        return;
    const std::string folder = CacheFolder(true);
    if (folder.empty())
        return;
    std::vector<std::string> paths;
    int64_t stamp = 0;
    // Starts from the list already on disk, so files kept by an earlier run stay listed.
    ReadCacheInfoFile(folder, &stamp, &paths);
    CachingManager* manager = GetCachingManager();
    WebCache* cache = manager != nullptr ? manager->GetCurrentCache() : nullptr;
    for (const auto& [texture, output] : outputs)
    {
        if (cached.count(texture->GetPackageId()))
            continue;
        const std::string path = CacheFilePath(folder, *texture);
        bool ok = false;
        const int state = texture->GetUploadState();
        if (IsFileCreated(path) && (state == kProceduralUploadBaked || state == kProceduralUploadGenerated))
            ok = true;
        else
        {
            const std::vector<uint8_t> bytes = WriteSubstanceCacheFile(output, texture->GetEngineFormat());
            std::string error;
            // Evaluated left to right: room is asked for just when there are bytes to store, and
            // nothing is written unless the room was granted.
            ok = !bytes.empty() && (cache == nullptr || cache->FreeSpace(bytes.size())) &&
                 WriteFileAtomically(path, bytes.data(), bytes.size(), &error);
            if (ok)
                SetExcludedFromBackup(path.c_str());
        }
        if (!ok)
        {
            DeleteFileOrDirectory(path);
            RemovePath(paths, path);
        }
        else if (std::find(paths.begin(), paths.end(), path) == paths.end())
            paths.push_back(path);
    }
    if (paths.empty())
    {
        DeleteFileOrDirectory(folder);
        return;
    }
    WriteCacheInfoFile(folder, paths, int64_t(std::time(nullptr)));
    SetFlag(kProceduralCacheWritten);
}
