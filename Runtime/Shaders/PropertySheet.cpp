/*
 * Keeps shader property values by name ID and resolves lookups for the graphics device. An
 * ordinary name is sought in the given sheet, then in the process-wide global sheet, and ends at a
 * shared default; a built-in name is answered from the device's own tables. Setters raise the
 * sheet's version, which together with its unique identity forms the stamps handed to the device.
 * Each texture property owns a texture environment linked to two vectors, for scale and offset and
 * for texel size, which must be kept in step with it. The device reaches all this through hooks
 * installed during static initialisation.
 */
#include "Runtime/Shaders/PropertySheet.h"
#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Strings/StringUtility.h"

namespace Tintforge
{
namespace
{
// The Find lookups return the address of one of these on a miss, so their callers can read the
// result without a null test and learn from source whether it was a real value.
const float s_DefaultFloat = 0.0f;
const Vector4f s_DefaultVector(0.0f, 0.0f, 0.0f, 0.0f);
const uint64_t s_DefaultBuffer = 0;
const float s_IdentityMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Null until GetGlobalPropertySheet first makes it, so the lookups test it and do not create it.
PropertySheet* s_GlobalSheet = nullptr;

bool IsBuiltinName(int name)
{
    // -1 means no name, but it has all bits set and would pass the mask test, so it is ruled out
    // first.
    return name != -1 && (name & kPropertyNameBuiltinMask) != 0;
}

// A built-in ID is only looked up in the table of its own kind, within that table; any other
// built-in reads as not found.
Vector4f* BuiltinVector(int name)
{
    const FastPropertyName id(name);
    if (!id.IsBuiltinVector() || id.BuiltinIndex() >= kBuiltinVectorParamCount || !IsGfxDevice())
        return nullptr;
    // This points into the device's live table, so a later read through it sees the value the
    // device holds then.
    return &GetRealGfxDevice().GetBuiltinParamValues().vectors[id.BuiltinIndex()];
}

const float* BuiltinMatrix(int name)
{
    const FastPropertyName id(name);
    if (!id.IsBuiltinMatrix() || id.BuiltinIndex() >= kBuiltinMatrixParamCount || !IsGfxDevice())
        return nullptr;
    return GetRealGfxDevice().GetBuiltinParamValues().matrices[id.BuiltinIndex()].m_Data;
}

TexEnv* BuiltinTexEnv(int name)
{
    const FastPropertyName id(name);
    if (!id.IsBuiltinTexEnv() || id.BuiltinIndex() >= kBuiltinTexEnvParamCount || !IsGfxDevice())
        return nullptr;
    return GetRealGfxDevice().GetBuiltinParamValues().texEnvs[id.BuiltinIndex()];
}

// An environment without a texture never fits, even for "any", which lets a lookup move on to the
// next level. With a fixed dimension, the bound texture's dimension must be equal.
bool TexEnvFits(const TexEnv* texEnv, int dimension)
{
    return texEnv != nullptr && texEnv->GetTextureID().m_ID != 0 &&
           (dimension == kTexEnvDimensionAny || texEnv->GetBoundDimension() == dimension);
}

// The array entry that serves a matrix lookup of wantedCount floats, or null.
const float* MatrixFromSheet(const PropertySheet* sheet, int name, int wantedCount, int& outCount)
{
    if (sheet == nullptr)
        return nullptr;
    int count = 0;
    const float* values = sheet->GetArray(name, count);
    // Up to 16 floats must be there in full: 12 held for 16 wanted is a miss, while 16 held for 9
    // wanted gives 9. A request above 16 takes what there is, so 32 held for 64 wanted gives 32.
    if (values == nullptr || !(wantedCount > 16 || count >= wantedCount))
        return nullptr;
    outCount = std::min(count, wantedCount);
    return values;
}

// ---- The device's seam -------------------------------------------------------------------
// The device falls back to its own built-in values, so the seam answers only values of a
// sheet (and the default environments).

const float* FindFloatForDevice(const PropertySheet* sheet, int nameID, int& source)
{
    const float* value = PropertySheet::FindFloat(sheet, nameID, source);
    // The test relies on the order of the source values: the sheet and the global sheet must be
    // numbered no higher than kPropertySourceGlobal, and the built-in, not-found and no-name
    // sources above it. source is filled in even when null is returned.
    return source <= kPropertySourceGlobal ? value : nullptr;
}

const Vector4f* FindVectorForDevice(const PropertySheet* sheet, int nameID, int& source)
{
    // A program's material value, asked once per draw: an ordinary name the sheet holds is
    // answered here, as FindVector would answer it.
    if (sheet != nullptr && nameID != -1 && !IsBuiltinName(nameID))
    {
        if (const Vector4f* value = sheet->GetVectors().Find(nameID))
        {
            source = kPropertySourceSheet;
            return value;
        }
    }
    const Vector4f* value = PropertySheet::FindVector(sheet, nameID, source);
    return source <= kPropertySourceGlobal ? value : nullptr;
}

const Matrix4x4f* FindMatrixForDevice(const PropertySheet* sheet, int nameID, int& source)
{
    int count = 0;
    // Asking for 16 makes shorter arrays a miss, so the cast below covers a whole matrix.
    const float* value = PropertySheet::FindMatrix(sheet, nameID, 16, count, source);
    return source <= kPropertySourceGlobal ? reinterpret_cast<const Matrix4x4f*>(value) : nullptr;
}

TexEnv* FindTexEnvForDevice(const PropertySheet* sheet, int nameID, int dimension, int& source)
{
    // The devices ask in their own dimension numbers, where "any" is 1 (a 1D property here):
    // asked as it stands, no 2D texture would ever fit a fixed-function stage.
    if (dimension == kTexDimensionAny)
        dimension = kTexEnvDimensionAny;
    TexEnv* texEnv = PropertySheet::FindTexEnv(sheet, nameID, dimension, source);
    // Unlike the value lookups, a plain miss is not null here: the device gets the default
    // environment of the wanted dimension, with source saying not found.
    return source == kPropertySourceBuiltin || source == kPropertySourceNoName ? nullptr : texEnv;
}

uint64_t FindBufferForDevice(const PropertySheet* sheet, int nameID, int& source)
{
    return *PropertySheet::FindBuffer(sheet, nameID, source);
}

// Two equal sets of stamps mean the same sheets with no setter run on them in between. Identities
// start at 1, so 0 stands for no sheet. The identity is needed beside the version because a new
// sheet may have the address and version of one already deleted.
void ValueStampsForDevice(const PropertySheet* sheet, uint64_t out[4])
{
    const PropertySheet* global = GetGlobalPropertySheetPtr();
    out[0] = sheet != nullptr ? sheet->GetIdentity() : 0;
    out[1] = sheet != nullptr ? sheet->GetVersion() : 0;
    out[2] = global != nullptr ? global->GetIdentity() : 0;
    out[3] = global != nullptr ? global->GetVersion() : 0;
}

void PrepareTexEnvDataForDevice(TexEnv* texEnv, int, int, const PropertySheet* sheet, TextureBinding& out)
{
    texEnv->PrepareData(0, -1, sheet, out);
}

// Allocated with plain new, so it has to go back through DestroyTexEnvForDevice.
TexEnv* CreateTexEnvForDevice()
{
    return new TexEnv();
}

void DestroyTexEnvForDevice(TexEnv* texEnv)
{
    delete texEnv;
}

bool InstallShaderPropertyHooks()
{
    ShaderPropertyHooks& hooks = GetShaderPropertyHooks();
    hooks.findFloat = &FindFloatForDevice;
    hooks.findVector = &FindVectorForDevice;
    hooks.findMatrix = &FindMatrixForDevice;
    hooks.findTexEnv = &FindTexEnvForDevice;
    hooks.findBuffer = &FindBufferForDevice;
    hooks.prepareTexEnvData = &PrepareTexEnvDataForDevice;
    hooks.valueStamps = &ValueStampsForDevice;
    hooks.createTexEnv = &CreateTexEnvForDevice;
    hooks.destroyTexEnv = &DestroyTexEnvForDevice;
    return true;
}
// The constant exists for its initialiser: running it installs the hooks without a call from
// elsewhere.
const bool s_ShaderPropertyHooksInstalled = InstallShaderPropertyHooks();
} // namespace

// ---- Life -------------------------------------------------------------------------------------

// Sheets may be made on a loading thread.
std::atomic<uint64_t> s_NextSheetIdentity{1};

// Relaxed order is enough, since the atomic add alone makes the numbers unique and no other data
// is published through the counter.
PropertySheet::PropertySheet() : m_Identity(s_NextSheetIdentity.fetch_add(1, std::memory_order_relaxed)) {}

// The copy gets an identity of its own, so stamps taken from the source never match it. Plain
// values are copied as they are, but the texture environments are duplicated, because each sheet
// deletes its own and their links must lead to vectors of the sheet that holds them.
PropertySheet::PropertySheet(const PropertySheet& other)
    : m_Floats(other.m_Floats),
      m_Vectors(other.m_Vectors),
      m_Arrays(other.m_Arrays),
      m_FloatStore(other.m_FloatStore),
      m_ColorNames(other.m_ColorNames),
      m_Buffers(other.m_Buffers),
      m_Identity(s_NextSheetIdentity.fetch_add(1, std::memory_order_relaxed))
{
    for (const auto& source : other.m_TexEnvs.Entries())
    {
        TexEnvEntry entry{new TexEnv(*source.second.texEnv), nullptr, nullptr};
        entry.texEnv->SetOwnerSheet(this);
        // m_Vectors is copied by now, so linking finds the copied entries and does not reset them
        // to their initial values.
        LinkTexEnvVectors(source.first, entry);
        if (source.second.scaleOffset != nullptr)
            *entry.scaleOffset = *source.second.scaleOffset;
        if (source.second.texelSize != nullptr)
            *entry.texelSize = *source.second.texelSize;
        // The duplicate must write its scale and offset to this sheet's vector, not the source's,
        // and has a link only if the source's environment had one.
        entry.texEnv->SetScaleOffsetLink(source.second.texEnv->GetScaleOffsetLink() != nullptr ? entry.scaleOffset : nullptr);
        m_TexEnvs.FindOrInsert(source.first, entry);
    }
}

PropertySheet::~PropertySheet()
{
    for (auto& entry : m_TexEnvs.Entries())
        delete entry.second.texEnv;
}

PropertySheet* PropertySheet::Create(MemLabel label)
{
    return KYREL_NEW(PropertySheet, label)();
}

PropertySheet* PropertySheet::Clone(const PropertySheet& source, MemLabel label)
{
    return KYREL_NEW(PropertySheet, label)(source);
}

// A null sheet is ignored. fetch_sub returns the count from before the drop, so 1 means this was
// the last reference and the sheet is deleted.
void PropertySheet::Release(PropertySheet* sheet, MemLabel label)
{
    if (sheet == nullptr)
        return;
    if (sheet->m_RefCount.fetch_sub(1, std::memory_order_seq_cst) == 1)
        KYREL_DELETE(sheet, label);
}

// ---- Setters ------------------------------------------------------------------------------

void PropertySheet::SetFloat(int name, float value)
{
    // The version rises even when the value is the same, so stamps can report a change that is
    // none but do not miss one made here.
    m_Version++;
    // The first use of value fills a new entry; the assignment is for an entry that was already
    // there.
    m_Floats.FindOrInsert(name, value) = value;
}

void PropertySheet::SetVector(int name, const Vector4f& value)
{
    m_Version++;
    m_Vectors.FindOrInsert(name, value) = value;
}

void PropertySheet::SetVectorComponent(int name, int index, float value)
{
    m_Version++;
    if (index < 0 || index > 3)
    {
        ErrorString(FormatString("Vector component %d of '%s' is not 0 to 3", index, FastPropertyName::GetName(name)));
        return;
    }
    // A missing vector starts at zero: setting index 2 to 5 gives (0, 0, 5, 0).
    Vector4f& vector = m_Vectors.FindOrInsert(name, s_DefaultVector);
    (&vector.x)[index] = value;
}

// Arrays share m_FloatStore, each as an offset and a count. With 4 floats at offset 0 as the only
// array, setting 16 moves it to offset 4 and the store holds 20. Setting 8 after that reuses
// offset 4 and lowers the count to 8. values must not point into the store, which can move when it
// grows.
void PropertySheet::SetArray(int name, int count, const float* values)
{
    m_Version++;
    // A count of 0 is valid, with or without a pointer, and stores an empty array.
    if (count < 0 || (count > 0 && values == nullptr))
    {
        ErrorString(FormatString("Float array '%s' set with %d values", FastPropertyName::GetName(name), count));
        return;
    }
    bool inserted = false;
    ArrayEntry& entry = m_Arrays.FindOrInsert(name, ArrayEntry{0, 0}, &inserted);
    if (inserted || entry.count < count)
    {
        // A new slot at the end; a shorter old slot is abandoned. The store grows to exactly
        // what it holds.
        const size_t offset = m_FloatStore.size();
        const size_t newSize = offset + size_t(count);
        if (m_FloatStore.capacity() < newSize)
            m_FloatStore.reserve(newSize);
        m_FloatStore.resize(newSize, 0.0f);
        entry.offset = uint32_t(offset);
    }
    if (count > 0)
        std::memcpy(m_FloatStore.data() + entry.offset, values, sizeof(float) * size_t(count));
    entry.count = count;
}

void PropertySheet::SetBuffer(int name, uint64_t handle)
{
    m_Version++;
    m_Buffers.FindOrInsert(name, handle) = handle;
}

// Raises the version even for an entry already there, because the setters fetch it in order to
// write to it. A new environment is linked to its vectors before it is stored, so an entry in the
// map has both links set.
PropertySheet::TexEnvEntry& PropertySheet::GetOrCreateTexEnvEntry(int name)
{
    m_Version++;
    if (TexEnvEntry* entry = m_TexEnvs.Find(name))
        return *entry;
    TexEnvEntry entry{new TexEnv(), nullptr, nullptr};
    entry.texEnv->SetOwnerSheet(this);
    LinkTexEnvVectors(name, entry);
    return m_TexEnvs.FindOrInsert(name, entry);
}

// Finds the vectors that go with a texture by adding a suffix to its name: _MainTex is given
// _MainTex_ST and _MainTex_TexelSize. If the device has a built-in vector of that name, the link
// leads to the device's table; otherwise it leads to an entry of this sheet, made when missing.
void PropertySheet::LinkTexEnvVectors(int name, TexEnvEntry& entry)
{
    m_Version++;
    struct VectorLink
    {
        Vector4f** link;
        const char* suffix;
        Vector4f initial;
    };
    // The starting values are scale 1 and offset 0, and a texel size of all ones. They apply to a
    // newly made vector; one set earlier under that name keeps its value.
    const VectorLink links[2] = {
        {&entry.scaleOffset, "_ST", Vector4f(1, 1, 0, 0)},
        {&entry.texelSize, "_TexelSize", Vector4f(1, 1, 1, 1)},
    };
    const EngineString base = FastPropertyName::GetName(name);
    for (const VectorLink& wanted : links)
    {
        if (*wanted.link != nullptr)
            continue;
        const EngineString text = base + wanted.suffix;
        int builtinIndex = -1;
        if (FindBuiltinVectorParam(text.c_str(), builtinIndex) && IsGfxDevice())
        {
            *wanted.link = &GetRealGfxDevice().GetBuiltinParamValues().vectors[builtinIndex];
            continue;
        }
        // The link is a raw pointer into m_Vectors, so an entry must stay where it is for as long
        // as an environment is linked to it.
        FastPropertyName vectorName;
        vectorName.Init(text.c_str());
        *wanted.link = &m_Vectors.FindOrInsert(vectorName.index, wanted.initial);
    }
}

void PropertySheet::UpdateScaleOffsetVector(const TexEnvEntry& entry)
{
    if (entry.scaleOffset != nullptr)
        *entry.scaleOffset = entry.texEnv->GetScaleOffsetVector();
}

// The texel size vector holds the texel size in x and y and the texture's GL width and height in z
// and w. Without a texture it goes back to the ones it was created with, so no size of the old
// texture is left behind.
void PropertySheet::BindTexture(TexEnvEntry& entry, Texture* texture)
{
    m_Version++;
    if (texture != nullptr)
    {
        entry.texEnv->SetTexture(texture->GetTextureID(), texture->GetDimension(), texture, entry.scaleOffset);
        if (entry.texelSize != nullptr)
            *entry.texelSize = Vector4f(texture->GetTexelSizeX(), texture->GetTexelSizeY(), float(texture->GetGLWidth()), float(texture->GetGLHeight()));
    }
    else
    {
        entry.texEnv->SetTexture(TextureID(), kTexEnvDimensionNone, nullptr, entry.scaleOffset);
        if (entry.texelSize != nullptr)
            *entry.texelSize = Vector4f(1, 1, 1, 1);
    }
}

// A mismatch is only reported. The callers have bound the texture by then, and it stays bound.
void PropertySheet::CheckTextureDimension(int name, const TexEnvEntry& entry, const Texture& texture) const
{
    const int declared = entry.texEnv->GetDeclaredDimension();
    const int dimension = texture.GetDimension();
    if (declared != kTexEnvDimensionAny && declared != dimension)
        ErrorString(FormatString("Error assigning %s texture to %s texture property '%s': Dimensions must match", GetTextureDimensionName(dimension),
                                 GetTextureDimensionName(declared), FastPropertyName::GetName(name)));
}

void PropertySheet::SetTexture(int name, Texture* texture)
{
    TexEnvEntry& entry = GetOrCreateTexEnvEntry(name);
    BindTexture(entry, texture);
    if (texture != nullptr)
        CheckTextureDimension(name, entry, *texture);
    UpdateScaleOffsetVector(entry);
}

// Binds a bare texture ID with no Texture object behind it. The size cannot be asked for, so the
// caller supplies it, and the dimension is taken to be 2D. An ID of 0 unbinds and resets the texel
// size.
void PropertySheet::SetTextureId(int name, TextureID id, int width, int height, float texelWidth, float texelHeight, float uvScaleX, float uvScaleY)
{
    TexEnvEntry& entry = GetOrCreateTexEnvEntry(name);
    if (id.m_ID != 0)
    {
        entry.texEnv->SetTexture(id, kTexEnvDimension2D, nullptr, entry.scaleOffset);
        entry.texEnv->SetUVScale(uvScaleX, uvScaleY);
        if (entry.texelSize != nullptr)
            *entry.texelSize = Vector4f(texelWidth, texelHeight, float(width), float(height));
    }
    else
    {
        entry.texEnv->SetTexture(TextureID(), kTexEnvDimensionNone, nullptr, entry.scaleOffset);
        if (entry.texelSize != nullptr)
            *entry.texelSize = Vector4f(1, 1, 1, 1);
    }
    UpdateScaleOffsetVector(entry);
}

void PropertySheet::SetTextureWithScaleOffset(int name, Texture* texture, float scaleX, float scaleY, float offsetX, float offsetY)
{
    TexEnvEntry& entry = GetOrCreateTexEnvEntry(name);
    BindTexture(entry, texture);
    entry.texEnv->SetOffset(offsetX, offsetY);
    entry.texEnv->SetScale(scaleX, scaleY);
    // Refreshed once, after both offset and scale are in the environment; done earlier, the vector
    // would keep the old ones.
    UpdateScaleOffsetVector(entry);
    if (texture != nullptr)
        CheckTextureDimension(name, entry, *texture);
}

void PropertySheet::SetTextureOffset(int name, float x, float y)
{
    TexEnvEntry& entry = GetOrCreateTexEnvEntry(name);
    entry.texEnv->SetOffset(x, y);
    if (entry.scaleOffset != nullptr)
    {
        // The offset sits in z and w and takes no UV scale, so x and y can stay as they are.
        entry.scaleOffset->z = x;
        entry.scaleOffset->w = y;
    }
}

void PropertySheet::SetTextureScale(int name, float x, float y)
{
    TexEnvEntry& entry = GetOrCreateTexEnvEntry(name);
    entry.texEnv->SetScale(x, y);
    if (entry.scaleOffset != nullptr)
    {
        // The shader's scale is the property's scale times the UV scale of the bound texture: a
        // scale of 2 with a UV scale of 0.5 is stored as 1. The environment itself keeps the 2.
        entry.scaleOffset->x = x * entry.texEnv->GetUVScaleX();
        entry.scaleOffset->y = y * entry.texEnv->GetUVScaleY();
    }
}

void PropertySheet::SetTextureScaleOffsetComponent(int name, int index, float value)
{
    // Tested before the entry is fetched, so a bad index neither creates a texture property nor
    // raises the version.
    if (index < 0 || index > 3)
    {
        ErrorString(FormatString("Texture scale/offset component %d of '%s' is not 0 to 3", index, FastPropertyName::GetName(name)));
        return;
    }
    TexEnvEntry& entry = GetOrCreateTexEnvEntry(name);
    entry.texEnv->SetScaleOffsetComponent(index, value);
    if (entry.scaleOffset == nullptr)
        return;
    // Indices 0 and 1 are the scale and take the UV scale as in SetTextureScale; 2 and 3 are the
    // offset and are stored unchanged.
    float* vector = &entry.scaleOffset->x;
    if (index == 0)
        vector[0] = value * entry.texEnv->GetUVScaleX();
    else if (index == 1)
        vector[1] = value * entry.texEnv->GetUVScaleY();
    else
        vector[index] = value;
}

// ---- This sheet ---------------------------------------------------------------------------

const float* PropertySheet::GetFloatOrDefault(int name) const
{
    const float* value = m_Floats.Find(name);
    return value != nullptr ? value : &s_DefaultFloat;
}

const Vector4f* PropertySheet::GetVectorOrDefault(int name) const
{
    const Vector4f* value = m_Vectors.Find(name);
    return value != nullptr ? value : &s_DefaultVector;
}

const uint64_t* PropertySheet::GetBufferOrDefault(int name) const
{
    const uint64_t* value = m_Buffers.Find(name);
    return value != nullptr ? value : &s_DefaultBuffer;
}

const float* PropertySheet::GetArray(int name, int& outCount) const
{
    const ArrayEntry* entry = m_Arrays.Find(name);
    if (entry == nullptr)
    {
        outCount = 0;
        return nullptr;
    }
    outCount = entry->count;
    // Valid until a SetArray makes the store grow, even one for another name, since all arrays
    // share that storage.
    return m_FloatStore.data() + entry->offset;
}

TexEnv* PropertySheet::GetTexEnvPointer(int name) const
{
    const TexEnvEntry* entry = m_TexEnvs.Find(name);
    return entry != nullptr ? entry->texEnv : nullptr;
}

const PropertySheet::TexEnvEntry* PropertySheet::GetTexEnv(int name) const
{
    return m_TexEnvs.Find(name);
}

bool PropertySheet::HasProperty(int name) const
{
    return m_Floats.Find(name) != nullptr || m_Vectors.Find(name) != nullptr || m_Arrays.Find(name) != nullptr || m_TexEnvs.Find(name) != nullptr;
}

int PropertySheet::GetMemoryEstimate() const
{
    return int(344 + 8 * (m_Floats.size() + m_ColorNames.size()) + 20 * m_Vectors.size() + 12 * (m_Arrays.size() + m_Buffers.size()) +
               28 * m_TexEnvs.size() + m_FloatStore.size());
}

// ---- Lookups through the levels -------------------------------------------------------------

const float* PropertySheet::FindFloat(const PropertySheet* sheet, int name, int& source)
{
    // The levels are tried in a fixed order and the result is never null. A built-in name is
    // settled here from the device alone: a value that a sheet holds under that ID is not
    // consulted.
    if (name == -1)
    {
        source = kPropertySourceNoName;
        return &s_DefaultFloat;
    }
    if (IsBuiltinName(name))
    {
        if (const Vector4f* vector = BuiltinVector(name))
        {
            source = kPropertySourceBuiltin;
            // A built-in float is the x component of a built-in vector.
            return &vector->x;
        }
        source = kPropertySourceNotFound;
        return &s_DefaultFloat;
    }
    if (sheet != nullptr)
    {
        if (const float* value = sheet->m_Floats.Find(name))
        {
            source = kPropertySourceSheet;
            return value;
        }
    }
    if (s_GlobalSheet != nullptr)
    {
        if (const float* value = s_GlobalSheet->m_Floats.Find(name))
        {
            source = kPropertySourceGlobal;
            return value;
        }
    }
    source = kPropertySourceNotFound;
    return &s_DefaultFloat;
}

const Vector4f* PropertySheet::FindVector(const PropertySheet* sheet, int name, int& source)
{
    if (name == -1)
    {
        source = kPropertySourceNoName;
        return &s_DefaultVector;
    }
    // As in FindFloat, a built-in name ends here, found or not, and never reaches the sheets.
    if (IsBuiltinName(name))
    {
        if (const Vector4f* vector = BuiltinVector(name))
        {
            source = kPropertySourceBuiltin;
            return vector;
        }
        source = kPropertySourceNotFound;
        return &s_DefaultVector;
    }
    if (sheet != nullptr)
    {
        if (const Vector4f* value = sheet->m_Vectors.Find(name))
        {
            source = kPropertySourceSheet;
            return value;
        }
    }
    if (s_GlobalSheet != nullptr)
    {
        if (const Vector4f* value = s_GlobalSheet->m_Vectors.Find(name))
        {
            source = kPropertySourceGlobal;
            return value;
        }
    }
    source = kPropertySourceNotFound;
    return &s_DefaultVector;
}

const float* PropertySheet::FindMatrix(const PropertySheet* sheet, int name, int wantedCount, int& outCount, int& source)
{
    // The identity has 16 floats, so outCount is held to that on a fallback: a request for 64 that
    // finds nothing reports 16. Reading by wantedCount would run past the end.
    const int limited = std::min(wantedCount, 16);
    if (name == -1)
    {
        source = kPropertySourceNoName;
        outCount = limited;
        return s_IdentityMatrix;
    }
    if (IsBuiltinName(name))
    {
        const float* matrix = BuiltinMatrix(name);
        source = matrix != nullptr ? kPropertySourceBuiltin : kPropertySourceNotFound;
        outCount = limited;
        return matrix != nullptr ? matrix : s_IdentityMatrix;
    }
    if (const float* values = MatrixFromSheet(sheet, name, wantedCount, outCount))
    {
        source = kPropertySourceSheet;
        return values;
    }
    if (const float* values = MatrixFromSheet(s_GlobalSheet, name, wantedCount, outCount))
    {
        source = kPropertySourceGlobal;
        return values;
    }
    source = kPropertySourceNotFound;
    outCount = limited;
    return s_IdentityMatrix;
}

const uint64_t* PropertySheet::FindBuffer(const PropertySheet* sheet, int name, int& source)
{
    if (name == -1)
    {
        source = kPropertySourceNoName;
        return &s_DefaultBuffer;
    }
    if (sheet != nullptr)
    {
        const uint64_t* value = sheet->m_Buffers.Find(name);
        // A handle of 0 counts as not set, so a sheet holding 0 does not hide a buffer in the
        // global sheet.
        if (value != nullptr && *value != 0)
        {
            source = kPropertySourceSheet;
            return value;
        }
    }
    if (s_GlobalSheet != nullptr)
    {
        const uint64_t* value = s_GlobalSheet->m_Buffers.Find(name);
        if (value != nullptr && *value != 0)
        {
            source = kPropertySourceGlobal;
            return value;
        }
    }
    source = kPropertySourceNotFound;
    return &s_DefaultBuffer;
}

TexEnv* PropertySheet::FindTexEnv(const PropertySheet* sheet, int name, int dimension, int& source)
{
    // A dimension outside the table, as "any" may be for some callers, selects the default for
    // "any", while the fit tests still use the number as given.
    const int defaultDimension = dimension >= 0 && dimension < kTexEnvDimensionCount ? dimension : int(kTexEnvDimensionAny);
    if (name == -1)
    {
        source = kPropertySourceNoName;
        return &GetDefaultTexEnv(defaultDimension);
    }
    if (IsBuiltinName(name))
    {
        if (!FastPropertyName(name).IsBuiltinTexEnv())
        {
            source = kPropertySourceNotFound;
            return &GetDefaultTexEnv(defaultDimension);
        }
        // A built-in texture that does not fit is no final miss: the search goes on in the sheets
        // under the same ID.
        TexEnv* builtin = BuiltinTexEnv(name);
        if (TexEnvFits(builtin, dimension))
        {
            source = kPropertySourceBuiltin;
            return builtin;
        }
    }
    if (TexEnv* own = sheet != nullptr ? sheet->GetTexEnvPointer(name) : nullptr)
    {
        if (TexEnvFits(own, dimension))
        {
            source = kPropertySourceSheet;
            return own;
        }
        // The sheet has the property but nothing usable bound, so the texture named as its default
        // is tried, in the device's table or the global sheet depending on the kind of name.
        const int standIn = own->GetDefaultTextureName();
        if (IsBuiltinName(standIn))
        {
            TexEnv* builtin = BuiltinTexEnv(standIn);
            if (TexEnvFits(builtin, dimension))
            {
                source = kPropertySourceBuiltin;
                return builtin;
            }
        }
        else if (s_GlobalSheet != nullptr)
        {
            TexEnv* global = s_GlobalSheet->GetTexEnvPointer(standIn);
            if (TexEnvFits(global, dimension))
            {
                source = kPropertySourceGlobal;
                return global;
            }
        }
    }
    if (s_GlobalSheet != nullptr)
    {
        TexEnv* global = s_GlobalSheet->GetTexEnvPointer(name);
        if (TexEnvFits(global, dimension))
        {
            source = kPropertySourceGlobal;
            return global;
        }
    }
    source = kPropertySourceNotFound;
    return &GetDefaultTexEnv(defaultDimension);
}

// No fit is asked for here, so an environment without a texture still answers for its name. The
// global sheet is used only when the given sheet has no environment at all, and both results are
// -1 when neither has one.
void PropertySheet::GetTexEnvDimensionAndTexGen(const PropertySheet* sheet, int name, int& outDimension, int& outTexGen)
{
    const TexEnv* texEnv = nullptr;
    if (IsBuiltinName(name))
    {
        texEnv = BuiltinTexEnv(name);
    }
    else
    {
        texEnv = sheet != nullptr ? sheet->GetTexEnvPointer(name) : nullptr;
        if (texEnv == nullptr && s_GlobalSheet != nullptr)
            texEnv = s_GlobalSheet->GetTexEnvPointer(name);
    }
    outDimension = texEnv != nullptr ? texEnv->GetBoundDimension() : -1;
    outTexGen = texEnv != nullptr ? texEnv->GetTexGenMode() : -1;
}

// ---- Process-wide sheets ------------------------------------------------------------------

PropertySheet& GetGlobalPropertySheet()
{
    if (s_GlobalSheet == nullptr)
        s_GlobalSheet = PropertySheet::Create(kMemShader);
    return *s_GlobalSheet;
}

// Does not create the sheet, so the result is null before first use and after release.
PropertySheet* GetGlobalPropertySheetPtr()
{
    return s_GlobalSheet;
}

void ReleaseGlobalPropertySheet()
{
    PropertySheet* sheet = s_GlobalSheet;
    // Cleared before the release, so nothing finds the sheet while it is being deleted. A later
    // GetGlobalPropertySheet makes a new one with a new identity.
    s_GlobalSheet = nullptr;
    PropertySheet::Release(sheet, kMemShader);
}

TexEnv& GetDefaultTexEnv(int dimension)
{
    // The lambda runs once, on first use, and gives each entry its own index as both dimensions.
    // The table is shared by all sheets and stays for the life of the process.
    static TexEnv* s_Defaults = [] {
        static TexEnv defaults[kTexEnvDimensionCount];
        for (int i = 0; i < kTexEnvDimensionCount; i++)
            defaults[i].SetDimensions(i, i);
        return defaults;
    }();
    // An index out of range is clamped to the nearest entry, so the reference is always valid.
    return s_Defaults[std::clamp(dimension, 0, kTexEnvDimensionCount - 1)];
}
} // namespace Tintforge

void SetGlobalTextureProperty(Texture* texture, int name)
{
    Tintforge::PropertySheet& global = Tintforge::GetGlobalPropertySheet();
    global.SetTexture(name, texture);
    // SetTexture has just made the entry if it was missing, so this is not null.
    Tintforge::TexEnv* texEnv = global.GetTexEnvPointer(name);
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // A global texture starts from a plain transform, so nothing set for an earlier texture of
    // that name remains in the environment.
    texEnv->SetMatrix(kIdentity);
    texEnv->SetIdentityFlag(true);
    texEnv->SetScale(1.0f, 1.0f);
    texEnv->SetOffset(0.0f, 0.0f);
}
