// The engine side of the KyrelEngine.Mesh, MeshFilter and SkinnedMeshRenderer internal calls
// (definition lists in Runtime/Meshes/Bindings/Calls/MeshCalls.h). A mesh that is not readable
// never raises: its getters report the access error and answer an empty array, its setters
// report it and change nothing (Runtime/Meshes/MeshScripting.h holds the checks).
#include <cstring>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Meshes/Bindings/Calls/MeshCalls.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/MeshScripting.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/TextMesh.h"
#include "Runtime/Talvex/ScriptingManager.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/Transform/Transform.h"
#include "talvex/TalvexRuntime.h"

namespace
{
// Relies on the conversion raising instead of returning null, which is why the result is
// dereferenced without a test.
Mesh& MeshSelf(TalvexObject* self)
{
    return *ScriptingObjectToObjectOrRaise<Mesh>(self);
}

// Lets the readers below name an element type without touching the scripting manager;
// NewMeshScriptArray maps it to the managed class.
enum MeshScriptElement
{
    kMeshElementVector2,
    kMeshElementVector3,
    kMeshElementVector4,
    kMeshElementColor,
    kMeshElementColor32,
    kMeshElementInt32,
};

// An array of the element's managed class; null only while the scripting manager is missing.
// An array the caller fills whole is not cleared first (its elements hold no references).
TalvexArray* NewMeshScriptArray(MeshScriptElement element, size_t length, bool filledWhole = false)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    if (manager == nullptr)
        return nullptr;
    const CommonScriptingClasses& classes = manager->GetCommonClasses();
    // Starts as null so that a value outside the switch ends in the null return below and not in
    // an array of an undefined class.
    ScriptingClassPtr elementClass = nullptr;
    switch (element)
    {
        case kMeshElementVector2: elementClass = classes.vector2; break;
        case kMeshElementVector3: elementClass = classes.vector3; break;
        case kMeshElementVector4: elementClass = classes.vector4; break;
        case kMeshElementColor: elementClass = classes.color; break;
        case kMeshElementColor32: elementClass = classes.color32; break;
        case kMeshElementInt32: elementClass = classes.int32; break;
    }
    if (elementClass == nullptr)
        return nullptr;
    // With filledWhole the caller must write every element before the array reaches a script, or
    // stale memory would show in it. Leave the flag off when a reader may fill only part.
    return filledWhole ? TalvexArrayNewPlainValues(elementClass, intptr_t(length)) : CreateScriptingArray(elementClass, 0, int(length));
}

// Elements and their count of an array argument; a null array counts as empty.
template<class T>
const T* MeshArrayElements(TalvexArray* array, uint32_t& count)
{
    // The count goes out by reference, and a count of 0 always comes with a null pointer, so the
    // setters see the same pair for a null array and an empty one.
    count = array != nullptr ? uint32_t(GetScriptingArrayLength(array)) : 0;
    // The cast checks nothing: T must have the exact layout of the managed element. The pointer
    // leads into the array's own storage, not to a copy, and the count is in elements, not bytes.
    return count != 0 ? reinterpret_cast<const T*>(array->Elements()) : nullptr;
}

// A float vertex channel copied element by element from its interleaved stream; Size is the
// managed element's bytes. A channel stored in another format goes through the mesh's own
// reader, which converts nothing but copies what fits.
template<size_t Size, class Reader>
TalvexArray* ReadMeshChannel(const Mesh& mesh, MeshScriptAccess access, int channel, MeshScriptElement element, Reader reader)
{
    // The check comes before any vertex data is touched. It has already reported the error when it
    // fails, so just the empty array is left to return.
    if (!CheckMeshScriptAccess(mesh, access))
        return NewMeshScriptArray(element, 0);
    const VertexData& data = mesh.GetVertexData();
    // A missing channel leaves the source null and the count 0, so the script gets an empty array
    // and not one full of zeros.
    const uint8_t* source = data.HasChannel(channel) ? data.GetChannelPointer(channel) : nullptr;
    const size_t count = source != nullptr ? mesh.GetVertexCount() : 0;
    const ChannelInfo& info = data.GetChannel(channel);
    // Compares the bytes per vertex: three 4-byte components make 12, the size of a Vector3f, and
    // take the direct copy below. Three 2-byte components make 6, so the mesh's own reader is
    // used.
    const bool sameLayout = size_t(GetVertexFormatSize(info.format)) * info.dimension == Size;
    // The copy loop fills the array whole, so clearing can be skipped for it. The fallback reader
    // may leave elements untouched, and those have to read as zero.
    TalvexArray* array = NewMeshScriptArray(element, count, sameLayout);
    if (array == nullptr || count == 0)
        return array;
    uint8_t* out = reinterpret_cast<uint8_t*>(array->Elements());
    if (!sameLayout)
    {
        reader(out);
        return array;
    }
    // The source moves by the stride of the interleaved stream, the output by the packed element.
    // With 12-byte normals in a 32-byte vertex, source advances 32 bytes while out advances 12.
    const size_t stride = size_t(data.GetChannelStride(channel));
    for (size_t i = 0; i < count; ++i, source += stride, out += Size)
        std::memcpy(out, source, Size);
    return array;
}

// Shared by the triangle and strip getters: copies a native index list in one block. An empty list
// gives an empty array, and the copy is skipped because data() may then be null.
TalvexArray* MeshIntArray(const std::vector<int32_t>& values)
{
    TalvexArray* array = NewMeshScriptArray(kMeshElementInt32, values.size(), true);
    if (array != nullptr && !values.empty())
        std::memcpy(array->Elements(), values.data(), values.size() * sizeof(int32_t));
    return array;
}

// Colours as bytes, or each byte over 255, into vertex-count elements.
template<class T>
TalvexArray* ReadMeshColors(const Mesh& mesh, MeshScriptElement element)
{
    if (!CheckMeshScriptAccess(mesh, kMeshScriptColors))
        return NewMeshScriptArray(element, 0);
    // Both tests are needed: a mesh can describe a colour channel while holding no vertex buffer.
    // Either one failing gives an empty array.
    const bool present = mesh.GetVertexData().HasChannel(kShaderChannelColor) && mesh.GetVertexData().GetDataPtr() != nullptr;
    TalvexArray* array = NewMeshScriptArray(element, present ? mesh.GetVertexCount() : 0, true);
    if (array == nullptr || !present)
        return array;
    // Byte and float colours differ in size, so sizeof tells them apart at compile time. The array
    // was made without clearing, so either extractor has to write all vertex-count elements.
    if constexpr (sizeof(T) == sizeof(ColorRGBA32))
        mesh.ExtractColors32(reinterpret_cast<ColorRGBA32*>(array->Elements()));
    else
        mesh.ExtractColors(reinterpret_cast<ColorRGBA*>(array->Elements()));
    return array;
}

// ---- KyrelEngine.Mesh ------------------------------------------------------------------------

void KyrelEngine_Mesh_Internal_Create(TalvexObject* managed)
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectByClassId(kClassID_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
    if (mesh == nullptr)
        return;
    mesh->ResetFields();
    // Binding comes after the reset and before the awake call, so the mesh has its default fields
    // and its managed object by the time it awakes. With a null managed object the native mesh is
    // still created and awakened, but stays unbound.
    if (managed != nullptr)
        BindScriptingObject(managed, *mesh);
    mesh->AwakeAfterLoad(kDidLoadFromSerializedCopy);
}

void KyrelEngine_Mesh_Clear(TalvexObject* self, bool keepVertexLayout)
{
    MeshSelf(self).Clear(keepVertexLayout);
}

// The template argument is the size of one managed element, 12 bytes here. The lambda is the
// fallback for a channel whose stored size differs; it holds the mesh by reference, which works
// because it runs before this function returns.
TalvexArray* KyrelEngine_Mesh_get_vertices(TalvexObject* self)
{
    const Mesh& mesh = MeshSelf(self);
    return ReadMeshChannel<sizeof(Vector3f)>(mesh, kMeshScriptVertices, kShaderChannelVertex, kMeshElementVector3,
                                             [&](uint8_t* out) { mesh.GetVertices(reinterpret_cast<Vector3f*>(out)); });
}

// The pattern of the array setters here: MeshArrayElements must run first, since it sets the count
// passed on next to the pointer. Unpacking changes nothing, so a dead mesh still raises before any
// data is altered.
void KyrelEngine_Mesh_set_vertices(TalvexObject* self, TalvexArray* values)
{
    uint32_t count = 0;
    const Vector3f* elements = MeshArrayElements<Vector3f>(values, count);
    MeshScriptSetVertices(MeshSelf(self), elements, count);
}

// Channel, access kind and fallback reader must all name the normals: the direct copy goes by the
// channel, the fallback by the mesh method, and a mismatch would show only for some vertex
// formats.
TalvexArray* KyrelEngine_Mesh_get_normals(TalvexObject* self)
{
    const Mesh& mesh = MeshSelf(self);
    return ReadMeshChannel<sizeof(Vector3f)>(mesh, kMeshScriptNormals, kShaderChannelNormal, kMeshElementVector3,
                                             [&](uint8_t* out) { mesh.GetNormals(reinterpret_cast<Vector3f*>(out)); });
}

void KyrelEngine_Mesh_set_normals(TalvexObject* self, TalvexArray* values)
{
    uint32_t count = 0;
    const Vector3f* elements = MeshArrayElements<Vector3f>(values, count);
    MeshScriptSetNormals(MeshSelf(self), elements, count);
}

// Tangents have four components, so the element is a Vector4f of 16 bytes, unlike the 12 of
// positions and normals.
TalvexArray* KyrelEngine_Mesh_get_tangents(TalvexObject* self)
{
    const Mesh& mesh = MeshSelf(self);
    return ReadMeshChannel<sizeof(Vector4f)>(mesh, kMeshScriptTangents, kShaderChannelTangent, kMeshElementVector4,
                                             [&](uint8_t* out) { mesh.GetTangents(reinterpret_cast<Vector4f*>(out)); });
}

void KyrelEngine_Mesh_set_tangents(TalvexObject* self, TalvexArray* values)
{
    uint32_t count = 0;
    const Vector4f* elements = MeshArrayElements<Vector4f>(values, count);
    MeshScriptSetTangents(MeshSelf(self), elements, count);
}

// The first coordinate set is named twice, as channel TexCoord0 for the direct copy and as index 0
// for the fallback. The two must stay in step, and set_uv writes the same index 0.
TalvexArray* KyrelEngine_Mesh_get_uv(TalvexObject* self)
{
    const Mesh& mesh = MeshSelf(self);
    return ReadMeshChannel<sizeof(Vector2f)>(mesh, kMeshScriptUv, kShaderChannelTexCoord0, kMeshElementVector2,
                                             [&](uint8_t* out) { mesh.GetUv(0, reinterpret_cast<Vector2f*>(out)); });
}

void KyrelEngine_Mesh_set_uv(TalvexObject* self, TalvexArray* values)
{
    uint32_t count = 0;
    const Vector2f* elements = MeshArrayElements<Vector2f>(values, count);
    MeshScriptSetUv(MeshSelf(self), 0, elements, count);
}

// The second set: channel TexCoord1 goes with index 1, both here and in set_uv2.
TalvexArray* KyrelEngine_Mesh_get_uv2(TalvexObject* self)
{
    const Mesh& mesh = MeshSelf(self);
    return ReadMeshChannel<sizeof(Vector2f)>(mesh, kMeshScriptUv2, kShaderChannelTexCoord1, kMeshElementVector2,
                                             [&](uint8_t* out) { mesh.GetUv(1, reinterpret_cast<Vector2f*>(out)); });
}

void KyrelEngine_Mesh_set_uv2(TalvexObject* self, TalvexArray* values)
{
    uint32_t count = 0;
    const Vector2f* elements = MeshArrayElements<Vector2f>(values, count);
    MeshScriptSetUv(MeshSelf(self), 1, elements, count);
}

// Answers float colours, so a stored byte of 51 reaches the script as 0.2. The template type and
// the element constant have to agree, because the first sizes the writes and the second sizes the
// array.
TalvexArray* KyrelEngine_Mesh_get_colors(TalvexObject* self)
{
    return ReadMeshColors<ColorRGBA>(MeshSelf(self), kMeshElementColor);
}

// Takes floats and leaves any conversion to the stored form to MeshScriptSetColors.
void KyrelEngine_Mesh_set_colors(TalvexObject* self, TalvexArray* values)
{
    uint32_t count = 0;
    const ColorRGBA* elements = MeshArrayElements<ColorRGBA>(values, count);
    MeshScriptSetColors(MeshSelf(self), elements, count);
}

// The byte form of the same channel, with no division by 255.
TalvexArray* KyrelEngine_Mesh_get_colors32(TalvexObject* self)
{
    return ReadMeshColors<ColorRGBA32>(MeshSelf(self), kMeshElementColor32);
}

void KyrelEngine_Mesh_set_colors32(TalvexObject* self, TalvexArray* values)
{
    uint32_t count = 0;
    const ColorRGBA32* elements = MeshArrayElements<ColorRGBA32>(values, count);
    MeshScriptSetColors32(MeshSelf(self), elements, count);
}

// Centre, then extents: the managed Bounds has the layout of AABB.
void KyrelEngine_Mesh_INTERNAL_get_bounds(TalvexObject* self, KyrelEngine::Bounds* bounds)
{
    // The mesh is resolved before the pointer is tested, so a dead mesh raises even when there is
    // nowhere to write.
    const AABB& box = MeshSelf(self).GetBounds();
    // Writes sizeof(AABB) bytes, so a change to AABB needs the same change in the managed struct;
    // otherwise the copy would overrun it or shift its fields.
    if (bounds != nullptr)
        std::memcpy(static_cast<void*>(bounds), &box, sizeof(AABB));
}

void KyrelEngine_Mesh_RecalculateBounds(TalvexObject* self)
{
    MeshScriptRecalculateBounds(MeshSelf(self));
}

void KyrelEngine_Mesh_RecalculateNormals(TalvexObject* self)
{
    MeshScriptRecalculateNormals(MeshSelf(self));
}

// Kept for scripts that call it; the mesh's buffers are laid out when they are built.
void KyrelEngine_Mesh_Optimize(TalvexObject* self)
{
    // Resolving self is the whole effect: a destroyed mesh still raises here as it does in the
    // other calls.
    MeshSelf(self);
}

// The property covers the whole mesh, while GetTriangles further down takes one sub-mesh. Their
// names differ in little more than form, so take care which one a change is meant for.
TalvexArray* KyrelEngine_Mesh_get_triangles(TalvexObject* self)
{
    return MeshIntArray(MeshScriptGetTriangles(MeshSelf(self)));
}

void KyrelEngine_Mesh_set_triangles(TalvexObject* self, TalvexArray* values)
{
    uint32_t count = 0;
    const int32_t* elements = MeshArrayElements<int32_t>(values, count);
    MeshScriptSetTriangles(MeshSelf(self), elements, count);
}

TalvexArray* KyrelEngine_Mesh_GetTriangles(TalvexObject* self, int32_t subMesh)
{
    return MeshIntArray(MeshScriptGetSubMeshTriangles(MeshSelf(self), subMesh));
}

// The sub-mesh index comes last in both the managed and the native call, after the pointer and
// count that replace the array.
void KyrelEngine_Mesh_SetTriangles(TalvexObject* self, TalvexArray* values, int32_t subMesh)
{
    uint32_t count = 0;
    const int32_t* elements = MeshArrayElements<int32_t>(values, count);
    MeshScriptSetSubMeshTriangles(MeshSelf(self), elements, count, subMesh);
}

// In a strip each index after the first two adds a triangle that shares the two before it, so 5
// indices describe 3 triangles. The list is therefore not in groups of three as in SetTriangles.
void KyrelEngine_Mesh_SetTriangleStrip(TalvexObject* self, TalvexArray* strip, int32_t subMesh)
{
    uint32_t count = 0;
    const int32_t* elements = MeshArrayElements<int32_t>(strip, count);
    MeshScriptSetTriangleStrip(MeshSelf(self), elements, count, subMesh);
}

TalvexArray* KyrelEngine_Mesh_GetTriangleStrip(TalvexObject* self, int32_t subMesh)
{
    return MeshIntArray(MeshScriptGetTriangleStrip(MeshSelf(self), subMesh));
}

// Makes no access check, so an unreadable mesh still tells its count although the channel getters
// answer it with empty arrays.
int32_t KyrelEngine_Mesh_get_vertexCount(TalvexObject* self)
{
    return int32_t(MeshSelf(self).GetVertexCount());
}

int32_t KyrelEngine_Mesh_get_subMeshCount(TalvexObject* self)
{
    return MeshSelf(self).GetSubMeshCount();
}

void KyrelEngine_Mesh_set_subMeshCount(TalvexObject* self, int32_t count)
{
    MeshScriptSetSubMeshCount(MeshSelf(self), count);
}

void KyrelEngine_Mesh_MarkDynamic(TalvexObject* self)
{
    MeshScriptMarkDynamic(MeshSelf(self));
}

// ---- KyrelEngine.MeshFilter ------------------------------------------------------------------

TalvexObject* KyrelEngine_MeshFilter_get_mesh(TalvexObject* self)
{
    // Goes through the filter's instantiated mesh, whereas get_sharedMesh returns the stored
    // reference, so the two properties need not give the same object.
    return ObjectToScriptingObject(ScriptingObjectToObjectOrRaise<MeshFilter>(self)->GetInstantiatedMesh());
}

void KyrelEngine_MeshFilter_set_mesh(TalvexObject* self, TalvexObject* mesh)
{
    // Only self uses the raising conversion. The mesh argument takes the plain one, so a script
    // can assign no mesh without an exception.
    ScriptingObjectToObjectOrRaise<MeshFilter>(self)->SetInstantiatedMesh(ScriptingObjectToObject<Mesh>(mesh));
}

TalvexObject* KyrelEngine_MeshFilter_get_sharedMesh(TalvexObject* self)
{
    return ObjectToScriptingObject(ScriptingObjectToObjectOrRaise<MeshFilter>(self)->GetSharedMesh().Get());
}

// The reference keeps the managed object's instance ID, so a mesh not loaded yet is named too.
void KyrelEngine_MeshFilter_set_sharedMesh(TalvexObject* self, TalvexObject* mesh)
{
    MeshFilter& filter = *ScriptingObjectToObjectOrRaise<MeshFilter>(self);
    PPtr<Mesh> reference;
    // ID 0 stands for no mesh, so passing null clears the reference. Unlike set_mesh, nothing is
    // looked up natively here.
    reference.SetInstanceID(mesh != nullptr ? GetScriptingObjectInstanceId(mesh) : 0);
    filter.SetSharedMesh(reference);
}

// ---- KyrelEngine.SkinnedMeshRenderer ---------------------------------------------------------

// A bone that no longer resolves leaves its slot null.
TalvexArray* KyrelEngine_SkinnedMeshRenderer_get_bones(TalvexObject* self)
{
    const SkinnedMeshRenderer& renderer = *ScriptingObjectToObjectOrRaise<SkinnedMeshRenderer>(self);
    ScriptingManager* manager = GetScriptingManagerPtr();
    // The array has to be typed as Transform[], so without the manager or the class there is
    // nothing to create and the script gets null.
    ScriptingClassPtr elementClass = manager != nullptr ? manager->GetClassForClassId(kClassID_Transform) : nullptr;
    if (elementClass == nullptr)
        return nullptr;
    const DynamicArray<PPtr<Transform>>& bones = renderer.GetBones();
    // The elements are references, hence the pointer size. The order of the bone list is kept, so
    // index i in the array is bone i of the renderer.
    TalvexArray* array = CreateScriptingArray(elementClass, sizeof(void*), int(bones.size()));
    for (size_t i = 0; i < bones.size(); ++i)
        SetScriptingArrayObjectElement(array, int(i), ObjectToScriptingObject(bones[i].Get()));
    return array;
}

// A null element names no bone (0); a null array empties the list.
void KyrelEngine_SkinnedMeshRenderer_set_bones(TalvexObject* self, TalvexArray* bones)
{
    SkinnedMeshRenderer& renderer = *ScriptingObjectToObjectOrRaise<SkinnedMeshRenderer>(self);
    const int count = bones != nullptr ? GetScriptingArrayLength(bones) : 0;
    // IDs are gathered instead of pointers, so a bone need not be loaded to be named.
    std::vector<int32_t> instanceIDs(size_t(count), 0);
    for (int i = 0; i < count; ++i)
    {
        TalvexObject* bone = GetScriptingArrayObjectElement(bones, i);
        // Null elements keep their place: an array of a, null, b gives the ID of a, then 0, then
        // the ID of b, and the count stays 3. Dropping them would shift the later bones.
        instanceIDs[size_t(i)] = bone != nullptr ? GetScriptingObjectInstanceId(bone) : 0;
    }
    // The list is local, so the pointer holds only for the length of this call; an empty list goes
    // on as null with count 0.
    renderer.SetBones(instanceIDs.empty() ? nullptr : instanceIDs.data(), count);
}
// A null string clears the text. Otherwise std::string takes its own copy of the UTF-8 bytes, so
// nothing points into the conversion's result after the call.
void KyrelEngine_TextMesh_set_text(TalvexObject* self, TalvexString* text)
{
    TextMesh& textMesh = *ScriptingObjectToObjectOrRaise<TextMesh>(self);
    textMesh.SetText(text != nullptr ? std::string(ScriptingStringToUtf8(text).c_str()) : std::string());
}
} // namespace

// The binds refer to the functions defined above and so come after them. The TextMesh list is
// bound here too, since its set_text is defined in this source.
TALVEX_ICALL_BIND(KYRELENGINE_TEXTMESH_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_MESH_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_MESHFILTER_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_SKINNEDMESHRENDERER_INTERNAL_CALLS)
