/*
 * Keeps the Metal textures and sampler settings that belong to the engine's texture IDs.
 * TextureIdMap maps an ID to a small record taken from a paged pool; the record holds a retained
 * texture and a sampler key. Uploads go through EnsureTexture, which finds or creates the texture,
 * and then UploadImage, which converts and copies one image at a time. BindMetalTexture looks the
 * record up again and gets the sampler state for its key from the cache. SetTextureParams ignores
 * an ID without a record, so it has to follow an upload or registration. The pool and the
 * placeholder texture are file-wide state.
 */
#include "Runtime/GfxDevice/Metal/MetalTextureStore.h"
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/Metal/MetalContext.h"
#include "Runtime/GfxDevice/Metal/MetalImage.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Startup/InitCleanup.h"
#include "Runtime/Strings/StringUtility.h"

// Compares the raw bytes, which gives a consistent order without a meaning. Flags count too, so
// two keys that differ just in the mipmap bit are different keys.
bool MetalSamplerKey::operator<(const MetalSamplerKey& o) const
{
    return std::memcmp(this, &o, sizeof(*this)) < 0;
}

// ---- Record pool ----

namespace
{
// 255 records of 16 bytes plus 16 bytes of page data fill the 4096 bytes. The count also lets a
// uint8_t index name each slot, with 255 left over as the end of the list.
enum { kRecordPageBytes = 4096, kRecordsPerPage = 255 };

// A block of records with its own free list. A free slot keeps the index of the next free slot in
// its first byte, and freeHead names the first one, so the links take no extra memory.
struct RecordPage
{
    MetalTextureRecord slots[kRecordsPerPage];
    RecordPage* next;
    uint8_t freeHead;
    uint8_t freeCount;
    uint8_t reserved[6];
};
static_assert(sizeof(RecordPage) == kRecordPageBytes, "a record page is 4096 bytes");

struct RecordPool
{
    RecordPage* first = nullptr;
    RecordPage* lastAllocation = nullptr;
    RecordPage* lastRelease = nullptr;
};
RecordPool s_RecordPool;

RecordPage* NewRecordPage()
{
    RecordPage* page = static_cast<RecordPage*>(KYREL_MALLOC_ALIGNED(kMemGfxDevice, sizeof(RecordPage), 16));
    std::memset(static_cast<void*>(page), 0, sizeof(RecordPage));
    // Slot 0 links to 1, 1 to 2, and slot 254 to 255, which is no slot; freeCount reaches 0 before
    // that link would be followed.
    for (int i = 0; i < kRecordsPerPage; i++)
        reinterpret_cast<uint8_t*>(&page->slots[i])[0] = uint8_t(i + 1);
    page->freeHead = 0;
    page->freeCount = kRecordsPerPage;
    return page;
}

bool PageHolds(const RecordPage* page, const MetalTextureRecord* record)
{
    return record >= page->slots && record < page->slots + kRecordsPerPage;
}

mtl::Ref<mtl::Texture> s_Placeholder;

MetalTextureRecord* FindRecord(uint64_t textureID)
{
    return reinterpret_cast<MetalTextureRecord*>(uintptr_t(TextureIdMap::Query(textureID)));
}

void MapRecord(uint64_t textureID, MetalTextureRecord* record)
{
    TextureIdMap::Update(textureID, uint64_t(uintptr_t(record)));
}

void SetRecordTexture(MetalTextureRecord& record, mtl::Texture* texture)
{
    // Retaining before releasing keeps the texture alive when the record already holds the same
    // one.
    if (texture != nullptr)
        texture->Retain();
    if (record.texture != nullptr)
        record.texture->Release();
    record.texture = texture;
}

MetalTextureRecord* NewRecord(mtl::Texture* texture)
{
    MetalTextureRecord* record = MetalTextureRecordPool::Allocate();
    // A slot from the pool still has a free-list link in its first byte, so the texture pointer is
    // cleared before SetRecordTexture, which would otherwise call Release through a stale value.
    record->texture = nullptr;
    record->sampler = MetalSamplerKey();
    SetRecordTexture(*record, texture);
    return record;
}

void FreeRecord(MetalTextureRecord* record)
{
    // The texture has to go first, since the pool overwrites the slot's first byte with a link.
    SetRecordTexture(*record, nullptr);
    MetalTextureRecordPool::Release(record);
}

mtl::Device* StoreDevice()
{
    return GetMetalContext().device.Get();
}

// Makes the texture of a record (replacing one whose shape differs) and maps the ID to it.
mtl::Texture* EnsureTexture(uint64_t textureID, mtl::TextureType type, mtl::PixelFormat format, int width, int height, int depth, int levels,
                            size_t memoryBytes)
{
    MetalTextureRecord* record = FindRecord(textureID);
    if (record != nullptr && record->texture != nullptr)
    {
        mtl::Texture* t = record->texture;
        // A re-upload of the same shape writes into the texture it has; anything else needs a
        // new one, or the level loop would write past it.
        if (t->textureType() == type && t->pixelFormat() == format && int(t->width()) == width && int(t->height()) == height &&
            int(t->depth()) == depth && int(t->mipmapLevelCount()) == levels)
            return t;
        // The old texture is unregistered while the record still holds it; SetRecordTexture below
        // may destroy it.
        GetMemoryManager().UnregisterExternalAllocation(t, "", __LINE__);
    }
    mtl::Ref<mtl::Texture> texture;
    mtl::Ref<mtl::TextureDescriptor> d =
        mtl::NewDescriptor<mtl::TextureDescriptor>(GetMetalContext().descriptorClasses[kMTLTextureDescriptor]);
    if (d && StoreDevice() != nullptr)
    {
        d->textureType = type;
        d->width = uint32_t(width);
        d->height = uint32_t(height);
        d->depth = uint32_t(depth);
        d->pixelFormat = format;
        d->arrayLength = 1;
        d->mipmapLevelCount = uint32_t(levels);
        texture = StoreDevice()->newTextureWithDescriptor(*d);
    }
    // The record is made even when no texture could be created, so sampler settings have a place
    // to go and callers see a null texture.
    if (record == nullptr)
    {
        record = NewRecord(texture.Get());
        MapRecord(textureID, record);
    }
    else
        SetRecordTexture(*record, texture.Get());
    if (texture)
        GetMemoryManager().RegisterExternalAllocation(texture.Get(), memoryBytes, reinterpret_cast<void*>(uintptr_t(textureID)), "", __LINE__);
    return texture.Get();
}

// Uploads one image, converting to the upload format first when it differs.
void UploadImage(mtl::Texture* texture, const uint8_t* data, int width, int height, int sourceFormat, int uploadFormat, int level, int slice, int z)
{
    const size_t srcRow = MetalRowBytes(width, sourceFormat);
    // Declared outside the block because bytes may point into it until replaceRegion has copied
    // the data.
    std::vector<uint8_t> converted;
    const uint8_t* bytes = data;
    size_t rowBytes = srcRow;
    if (uploadFormat != sourceFormat)
    {
        rowBytes = MetalRowBytes(width, uploadFormat);
        converted.resize(MetalImageSize(width, height, uploadFormat));
        if (!ConvertMetalPixels(data, srcRow, sourceFormat, converted.data(), rowBytes, uploadFormat, width, height))
        {
            ErrorString(FormatString("Metal: cannot convert texture format %d to %d", sourceFormat, uploadFormat));
            return;
        }
        bytes = converted.data();
    }
    const bool compressed = IsMetalCompressedFormat(uploadFormat);
    texture->replaceRegion(mtl::MakeRegion(0, 0, uint32_t(z), uint32_t(width), uint32_t(height), 1), uint32_t(level), uint32_t(slice), bytes,
                           compressed ? 0 : rowBytes, compressed ? 0 : rowBytes * size_t(height));
}

// Whether `bytes` more may be read after `used` of `dataSize`; reports the short upload once.
bool HasData(size_t used, size_t bytes, size_t dataSize, uint64_t textureID)
{
    // Data that ends exactly at dataSize is enough. The upload loops stop at the first false,
    // which is why the message comes once per upload.
    if (used + bytes <= dataSize)
        return true;
    ErrorString(FormatString("Metal: texture %llu upload needs %zu bytes of data but was given %zu; the remaining levels are left out",
                             (unsigned long long)textureID, used + bytes, dataSize));
    return false;
}
} // namespace

// Tries the page used last, then the first page with room, and adds a page at the end when all are
// full. The slot comes back uninitialised, so NewRecord sets its fields.
MetalTextureRecord* MetalTextureRecordPool::Allocate()
{
    RecordPool& pool = s_RecordPool;
    RecordPage* page = pool.lastAllocation != nullptr && pool.lastAllocation->freeCount > 0 ? pool.lastAllocation : nullptr;
    RecordPage* last = nullptr;
    for (RecordPage* p = pool.first; page == nullptr && p != nullptr; p = p->next)
    {
        if (p->freeCount > 0)
            page = p;
        last = p;
    }
    if (page == nullptr)
    {
        page = NewRecordPage();
        if (last == nullptr)
        {
            for (last = pool.first; last != nullptr && last->next != nullptr; last = last->next)
            {
            }
        }
        if (last == nullptr)
            pool.first = page;
        else
            last->next = page;
    }
    pool.lastAllocation = page;
    MetalTextureRecord* slot = &page->slots[page->freeHead];
    page->freeHead = reinterpret_cast<uint8_t*>(slot)[0];
    page->freeCount--;
    return slot;
}

// Puts the slot at the head of its page's free list, so that page hands it out next. If slot 0 is
// released while freeHead is 2, slot 0 stores 2 and freeHead becomes 0. A record must be released
// just once, and pages stay allocated when they empty.
void MetalTextureRecordPool::Release(MetalTextureRecord* record)
{
    RecordPool& pool = s_RecordPool;
    RecordPage* page = pool.lastRelease != nullptr && PageHolds(pool.lastRelease, record) ? pool.lastRelease : nullptr;
    for (RecordPage* p = pool.first; page == nullptr && p != nullptr; p = p->next)
        if (PageHolds(p, record))
            page = p;
    if (page == nullptr)
        return;
    pool.lastRelease = page;
    reinterpret_cast<uint8_t*>(record)[0] = page->freeHead;
    page->freeHead = uint8_t(record - page->slots);
    page->freeCount++;
}

int MetalTextureRecordPool::GetPageCount()
{
    int count = 0;
    for (RecordPage* p = s_RecordPool.first; p != nullptr; p = p->next)
        count++;
    return count;
}

// The pool's pages live until the runtime cleans up.
static void CleanupMetalTextureRecordPool()
{
    MetalTextureRecordPool::FreeAll();
}
static InitCleanupToken s_MetalRecordPoolToken(nullptr, &CleanupMetalTextureRecordPool);

void MetalTextureRecordPool::FreeAll()
{
    for (RecordPage* p = s_RecordPool.first; p != nullptr;)
    {
        RecordPage* next = p->next;
        KYREL_FREE(kMemGfxDevice, p);
        p = next;
    }
    // Also clears the two remembered pages, which would otherwise point at freed memory.
    s_RecordPool = RecordPool();
}

// ---- Sampler states ----

mtl::SamplerState* MetalSamplerCache::Get(const MetalSamplerKey& key)
{
    // The cache owns the states and hands out plain pointers, which stay usable until Clear unless
    // someone retains them. A null result is stored as well, so creation is not tried again before
    // Clear.
    auto it = m_States.find(key);
    if (it != m_States.end())
        return it->second.Get();
    mtl::Ref<mtl::SamplerDescriptor> d = mtl::NewDescriptor<mtl::SamplerDescriptor>(GetMetalContext().descriptorClasses[kMTLSamplerDescriptor]);
    mtl::Ref<mtl::SamplerState> state;
    if (d && StoreDevice() != nullptr)
    {
        // Filter 0 is nearest throughout, 1 is linear within a level but picks the nearest level,
        // and 2 also blends between levels.
        d->minFilter = key.filter == 0 ? mtl::SamplerMinMagFilterNearest : mtl::SamplerMinMagFilterLinear;
        d->magFilter = d->minFilter;
        d->mipFilter = key.filter == 2 ? mtl::SamplerMipFilterLinear : mtl::SamplerMipFilterNearest;
        // Metal accepts 1 to 16, so 0 leaves the descriptor's default and larger values are
        // capped.
        if (key.anisotropy != 0)
            d->maxAnisotropy = key.anisotropy > 16 ? 16 : key.anisotropy;
        const mtl::SamplerAddressMode mode = key.wrap == 0 ? mtl::SamplerAddressModeRepeat : mtl::SamplerAddressModeClampToEdge;
        d->sAddressMode = d->tAddressMode = d->rAddressMode = mode;
        d->label = FormatString("Sampler_flt%i_wrap%i", int(key.filter), int(key.wrap)).c_str();
        state = StoreDevice()->newSamplerStateWithDescriptor(*d);
    }
    mtl::SamplerState* result = state.Get();
    m_States.emplace(key, std::move(state));
    return result;
}

void MetalSamplerCache::Clear()
{
    m_States.clear();
}

// ---- Texture units ----

void ResetMetalTextureUnit(MetalTextureUnit& unit)
{
    // identityMatrix has to agree with the matrix, so both are set together. The two texGen flags
    // match what SetMetalTexGenMode works out for 255.
    unit.matrix.SetIdentity();
    for (float& c : unit.envColor)
        c = -1.0f;
    unit.colorCombiner = -1;
    unit.alphaCombiner = -1;
    unit.dimension = 0;
    unit.texGen = 255;
    unit.identityMatrix = 1;
    unit.projected = 0;
    unit.texGenUsesPosition = 0;
    unit.texGenUsesNormal = 0;
}

void SetMetalTexGenMode(MetalTextureUnit& unit, int mode)
{
    // Modes 2 and 3 need the position, modes 1, 4 and 5 the normal, others neither. A mode of -1
    // is stored as 255, the value a reset unit has.
    unit.texGen = uint8_t(mode);
    unit.texGenUsesPosition = mode == 2 || mode == 3;
    unit.texGenUsesNormal = mode == 1 || mode == 4 || mode == 5;
}

// ---- The store ----

MetalTextureRecord* MetalTextureStore::Find(uint64_t textureID)
{
    return FindRecord(textureID);
}

void MetalTextureStore::RegisterNativeTexture(uint64_t textureID, mtl::Texture* texture)
{
    MetalTextureRecord* record = FindRecord(textureID);
    if (record != nullptr)
    {
        // The record stays in place with its sampler settings; just the texture is exchanged.
        SetRecordTexture(*record, texture);
        return;
    }
    MapRecord(textureID, NewRecord(texture));
}

MetalTextureRecord* MetalTextureStore::WrapNativeTexture(mtl::Texture* texture)
{
    // This record is not in the ID map, so the caller has to keep the pointer; Find and the calls
    // by ID cannot reach it.
    return NewRecord(texture);
}

void MetalTextureStore::UnregisterNativeTexture(uint64_t textureID)
{
    if (MetalTextureRecord* record = FindRecord(textureID))
        FreeRecord(record);
    TextureIdMap::Remove(textureID);
}

mtl::Texture* MetalTextureStore::GetNativeTexture(uint64_t textureID)
{
    MetalTextureRecord* record = FindRecord(textureID);
    return record != nullptr ? record->texture : nullptr;
}

void MetalTextureStore::SetTextureParams(uint64_t textureID, int filter, int wrap, int anisotropy, bool hasMipMaps)
{
    MetalTextureRecord* record = FindRecord(textureID);
    if (record == nullptr)
        return;
    record->sampler.filter = uint8_t(filter);
    record->sampler.wrap = uint8_t(wrap);
    record->sampler.anisotropy = uint8_t(anisotropy);
    // Bit 0 holds the mipmap flag and the other bits are kept: flags 6 with mipmaps becomes 7.
    record->sampler.flags = uint8_t((record->sampler.flags & ~1u) | (hasMipMaps ? 1u : 0u));
}

void MetalTextureStore::UploadTexture2D(uint64_t textureID, const uint8_t* data, size_t dataSize, int width, int height, int format, int mipCount,
                                        int colorSpace)
{
    if (width <= 0 || height <= 0)
        return;
    if (mipCount < 1)
        mipCount = 1;
    if (mipCount > MetalMipMapCount(width, height))
        mipCount = MetalMipMapCount(width, height);
    int uploadFormat = format;
    const mtl::PixelFormat pixel = MetalPixelFormatForTexture(format, colorSpace == 1, &uploadFormat);
    // A full chain adds about a third (1/4 + 1/16 + ...), hence 1.33: a 256 x 256 RGBA32 texture
    // with mipmaps counts as 348651 bytes. The size is that of the source format, not of the
    // upload format.
    const size_t memory = size_t(double(MetalImageSize(width, height, format)) * (mipCount < 2 ? 1.0 : 1.33));
    mtl::Texture* texture = EnsureTexture(textureID, mtl::TextureType2D, pixel, width, height, 1, mipCount, memory);
    size_t used = 0;
    for (int level = 0; level < mipCount; level++)
    {
        const size_t bytes = MetalImageSize(width, height, format);
        if (data == nullptr || !HasData(used, bytes, dataSize, textureID))
            break;
        if (texture != nullptr)
            UploadImage(texture, data + used, width, height, format, uploadFormat, level, 0, 0);
        used += bytes;
        // Levels halve down to 1 per side: 8 x 2, 4 x 1, 2 x 1, 1 x 1. The data holds them back to
        // back.
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
}

void MetalTextureStore::UploadTextureSubData2D(uint64_t textureID, const uint8_t* data, size_t dataSize, int mipLevel, int x, int y, int width,
                                               int height, int format, int)
{
    MetalTextureRecord* record = FindRecord(textureID);
    if (record == nullptr || record->texture == nullptr || data == nullptr)
        return;
    mtl::Texture* t = record->texture;
    // Sums are taken in 64 bits so that a large x or width cannot overflow and pass the test.
    if (mipLevel < 0 || mipLevel >= int(t->mipmapLevelCount()) || x < 0 || y < 0 || width <= 0 || height <= 0 ||
        int64_t(x) + width > int64_t(t->LevelWidth(uint32_t(mipLevel))) || int64_t(y) + height > int64_t(t->LevelHeight(uint32_t(mipLevel))))
    {
        ErrorString(FormatString("Metal: texture %llu sub-image (%d, %d, %d x %d) at level %d does not fit the texture", (unsigned long long)textureID, x,
                                 y, width, height, mipLevel));
        return;
    }
    const size_t rowBytes = MetalRowBytes(width, format);
    // No conversion happens here, so the pixel size must equal the texture's. RGB24 data for a
    // four-byte texture is refused, 3 bytes against 4.
    if (rowBytes == 0 || IsMetalCompressedFormat(format) || rowBytes != size_t(width) * t->BytesPerPixel())
    {
        ErrorString(FormatString("Metal: texture %llu sub-image of format %d does not match the texture", (unsigned long long)textureID, format));
        return;
    }
    if (!HasData(0, rowBytes * size_t(height), dataSize, textureID))
        return;
    t->replaceRegion(mtl::MakeRegion(uint32_t(x), uint32_t(y), 0, uint32_t(width), uint32_t(height), 1), uint32_t(mipLevel), data, rowBytes);
}

void MetalTextureStore::UploadTextureCube(uint64_t textureID, const uint8_t* data, size_t dataSize, size_t faceDataSize, int size, int format,
                                          int mipCount, int colorSpace)
{
    if (size <= 0)
        return;
    const int minimum = (format == kMetalTexPVRTC_RGB4 || format == kMetalTexPVRTC_RGBA4) ? 16 : MetalMinimumTextureSize(format);
    const int m = MetalMipMapCount(minimum, minimum);
    // Leaves out the levels below the format's minimum size. With m at 5, a mipCount of 7 gives 3
    // levels; for a 64-pixel face these are 64, 32 and 16.
    int levels = mipCount < m ? 1 : mipCount - m + 1;
    if (levels > MetalMipMapCount(size, size))
        levels = MetalMipMapCount(size, size);
    int uploadFormat = format;
    const mtl::PixelFormat pixel = MetalPixelFormatForTexture(format, colorSpace == 1, &uploadFormat);
    const size_t memory = size_t(double(MetalImageSize(size, size, format)) * 6.0 * (mipCount < 2 ? 1.0 : 1.33));
    mtl::Texture* texture = EnsureTexture(textureID, mtl::TextureTypeCube, pixel, size, size, 1, levels, memory);
    for (int face = 0; face < 6; face++)
    {
        // Faces start at fixed distances because the data may still contain the levels left out
        // above.
        size_t used = size_t(face) * faceDataSize;
        int levelSize = size;
        for (int level = 0; level < levels; level++)
        {
            const size_t bytes = MetalImageSize(levelSize, levelSize, format);
            if (data == nullptr || !HasData(used, bytes, dataSize, textureID))
                return;
            if (texture != nullptr)
                UploadImage(texture, data + used, levelSize, levelSize, format, uploadFormat, level, face, 0);
            used += bytes;
            levelSize = levelSize > 1 ? levelSize / 2 : 1;
        }
    }
}

void MetalTextureStore::UploadTexture3D(uint64_t textureID, const uint8_t* data, size_t dataSize, int width, int height, int depth, int format,
                                        int mipCount)
{
    if (width <= 0 || height <= 0 || depth <= 0)
        return;
    int uploadFormat = format;
    const mtl::PixelFormat pixel = MetalPixelFormatForTexture(format, false, &uploadFormat);
    // Depth shrinks along with width and height, so the longest of the three decides the number of
    // levels.
    int maxLevels = MetalMipMapCount(width > depth ? width : depth, height);
    if (mipCount < 1)
        mipCount = 1;
    if (mipCount > maxLevels)
        mipCount = maxLevels;
    const size_t memory = size_t(double(MetalImageSize(width, height, format)) * depth * (mipCount < 2 ? 1.0 : 1.33));
    mtl::Texture* texture = EnsureTexture(textureID, mtl::TextureType3D, pixel, width, height, depth, mipCount, memory);
    size_t used = 0;
    for (int level = 0; level < mipCount; level++)
    {
        const size_t bytes = MetalImageSize(width, height, format);
        for (int z = 0; z < depth; z++)
        {
            if (data == nullptr || !HasData(used, bytes, dataSize, textureID))
                return;
            if (texture != nullptr)
                UploadImage(texture, data + used, width, height, format, uploadFormat, level, 0, z);
            used += bytes;
        }
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
        // Later levels hold fewer slices: 4 x 4 x 4 RGBA32 takes 256, 32 and 4 bytes.
        depth = depth > 1 ? depth / 2 : 1;
    }
}

void MetalTextureStore::DeleteTexture(uint64_t textureID)
{
    MetalTextureRecord* record = FindRecord(textureID);
    if (record == nullptr)
        return;
    if (record->texture != nullptr)
        GetMemoryManager().UnregisterExternalAllocation(record->texture, "", __LINE__);
    FreeRecord(record);
    TextureIdMap::Remove(textureID);
}

void MetalTextureStore::RegisterPlaceholderTexture(uint64_t textureID)
{
    // Created on first use and then shared. Without a device the ID still gets a record, with a
    // null texture.
    if (!s_Placeholder && StoreDevice() != nullptr)
    {
        mtl::Ref<mtl::TextureDescriptor> d = mtl::TextureDescriptor::texture2DDescriptorWithPixelFormat(mtl::PixelFormatBGRA8Unorm, 4, 4, false);
        s_Placeholder = StoreDevice()->newTextureWithDescriptor(*d);
    }
    RegisterNativeTexture(textureID, s_Placeholder.Get());
    SetTextureParams(textureID, 1, 1, 1, false);
}

void MetalTextureStore::ReleasePlaceholder()
{
    // Records that use the placeholder keep it alive; the next registration creates a new one.
    s_Placeholder = nullptr;
}

bool MetalTextureStore::BindMetalTexture(MetalSamplerCache& cache, mtl::RenderCommandEncoder* encoder, int stage, int textureIndex, int samplerIndex,
                                         uint64_t textureID)
{
    MetalTextureRecord* record = FindRecord(textureID);
    // False means just that the ID is unknown. A known ID gives true even when there is no encoder
    // or the stage is neither 1 (vertex) nor 2 (fragment), in which case nothing is bound.
    if (record == nullptr)
        return false;
    if (encoder == nullptr)
        return true;
    mtl::SamplerState* sampler = cache.Get(record->sampler);
    if (stage == 2)
    {
        encoder->setFragmentTexture(record->texture, uint32_t(textureIndex));
        encoder->setFragmentSamplerState(sampler, uint32_t(samplerIndex));
    }
    else if (stage == 1)
    {
        encoder->setVertexTexture(record->texture, uint32_t(textureIndex));
        encoder->setVertexSamplerState(sampler, uint32_t(samplerIndex));
    }
    return true;
}
