// The engine side of the KyrelEngine.Texture3D and KyrelEngine.ComputeBuffer internal calls
// (definition lists in Runtime/Shaders/Bindings/Calls/TextureComputeCalls.h), registered at start-up.
#include <algorithm>
#include <cstdint>
#include <new>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/Bindings/Calls/TextureComputeCalls.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Startup/InitCleanup.h"
#include "Runtime/Talvex/ScriptingExceptions.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "talvex/TalvexMetadata.h"
#include "talvex/TalvexRuntime.h"

namespace
{
// KyrelEngine.ComputeBuffer keeps its native buffer in its first field.
struct ManagedComputeBuffer : TalvexObject
{
    ComputeBuffer* m_Ptr;
};

ComputeBuffer* ScriptComputeBuffer(TalvexObject* buffer)
{
    return buffer != nullptr ? static_cast<ManagedComputeBuffer*>(buffer)->m_Ptr : nullptr;
}

// ---- KyrelEngine.Texture3D -------------------------------------------------------------------

void KyrelEngine_Texture3D_Internal_Create(TalvexObject* managed, int32_t width, int32_t height, int32_t depth, int32_t format, bool mipmap)
{
    void* memory = AllocateWithLabel(sizeof(Texture3D), kDefaultMemoryAlignment, kMemTexture, 0, "", __LINE__);
    Texture3D* texture = new (memory) Texture3D(kMemTexture, kCreateObjectDefault);
    AssignNewInstanceId(texture);
    texture->ResetFields();
    if (!texture->InitTexture(width, height, depth, format, mipmap))
    {
        DeleteObject(texture);
        RaiseKyrelException("Failed to create texture because of invalid parameters.");
    }
    if (managed != nullptr)
        BindScriptingObject(managed, *texture);
    texture->AwakeAfterLoad(kDidLoadFromSerializedCopy);
}

// The colours go in as the array holds them: KyrelEngine.Color is four floats. The count comes
// from the array's bytes, so an array of some other element reaches no further than it holds.
void KyrelEngine_Texture3D_SetPixels(TalvexObject* self, TalvexArray* colors, int32_t mipLevel)
{
    Texture3D& texture = *ScriptingObjectToObjectOrRaise<Texture3D>(self);
    if (colors == nullptr)
        return;
    const uint64_t bytes = uint64_t(TalvexArrayLength(colors)) * TalvexClassGetArrayElementSize(colors->klass);
    const int count = int(std::min<uint64_t>(bytes / sizeof(ColorRGBAf), uint64_t(INT32_MAX)));
    texture.SetPixels(count, reinterpret_cast<const ColorRGBAf*>(colors->Elements()), mipLevel);
}

void KyrelEngine_Texture3D_Apply(TalvexObject* self, bool updateMipmaps)
{
    ScriptingObjectToObjectOrRaise<Texture3D>(self)->Apply(updateMipmaps);
}

// ---- KyrelEngine.ComputeBuffer ---------------------------------------------------------------

void KyrelEngine_ComputeBuffer_InitBuffer(TalvexObject* buffer, int32_t count, int32_t stride, int32_t type)
{
    if (buffer == nullptr)
        return;
    ManagedComputeBuffer* managed = static_cast<ManagedComputeBuffer*>(buffer);
    // A second initialisation must not leak the first buffer.
    if (managed->m_Ptr == nullptr)
        managed->m_Ptr = new ComputeBuffer();
    managed->m_Ptr->Init(count, stride, uint32_t(type));
}

void KyrelEngine_ComputeBuffer_DestroyBuffer(TalvexObject* buffer)
{
    ComputeBuffer* native = ScriptComputeBuffer(buffer);
    if (native == nullptr)
        return;
    static_cast<ManagedComputeBuffer*>(buffer)->m_Ptr = nullptr;
    native->Release();
    delete native;
}

// The byte count is the array's length times the element size the script gives, kept within
// the array so that a wrong size never reads past it.
void KyrelEngine_ComputeBuffer_InternalSetData(TalvexObject* self, TalvexArray* data, int32_t elementSize)
{
    ComputeBuffer* native = ScriptComputeBuffer(self);
    if (native == nullptr)
        RaiseNullReferenceException("GetRef");
    if (data == nullptr || elementSize <= 0)
        return;
    const size_t length = size_t(TalvexArrayLength(data));
    const size_t held = length * TalvexClassGetArrayElementSize(data->klass);
    const size_t asked = length * size_t(elementSize);
    native->SetData(data->Elements(), asked < held ? asked : held);
}

void KyrelEngine_ComputeBuffer_CopyCount(TalvexObject* source, TalvexObject* destination, int32_t destinationOffset)
{
    ComputeBuffer::CopyCount(ScriptComputeBuffer(source), ScriptComputeBuffer(destination), uint32_t(destinationOffset));
}

TALVEX_ICALL_BIND(KYRELENGINE_TEXTURE3D_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_COMPUTEBUFFER_INTERNAL_CALLS)

void RegisterTextureComputeInternalCalls()
{
    TalvexRegisterCallList(TALVEX_ICALL_BOUND(KYRELENGINE_TEXTURE3D_INTERNAL_CALLS));
    TalvexRegisterCallList(TALVEX_ICALL_BOUND(KYRELENGINE_COMPUTEBUFFER_INTERNAL_CALLS));
}

InitCleanupToken s_TextureComputeCalls(RegisterTextureComputeInternalCalls, nullptr);
} // namespace
