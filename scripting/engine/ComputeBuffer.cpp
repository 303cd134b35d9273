// KyrelEngine.ComputeBuffer: the class record, its constructor, disposal and members by name.
#include "scripting/engine/TextureCompute.h"
#include "talvex/TalvexMetadata.h"
#include "talvex/corlib/Interfaces.h"

namespace KyrelEngine
{
// Ties a managed buffer object to a native record held in m_Ptr. Construction fills the record
// through InitBuffer; Dispose, Release and the finalizer all end in the same destroy step, which
// also clears the pointer. An explicit disposal then removes the finalizer, so the collector does
// not repeat the work. SetData passes an array on together with the size of its elements.
void ComputeBuffer_ctor(ComputeBuffer* self, int32_t count, int32_t stride, int32_t type)
{
    self->m_Ptr = nullptr;
    ComputeBuffer_InitBuffer(self, count, stride, type);
}

ComputeBuffer* ComputeBuffer_New(int32_t count, int32_t stride, int32_t type)
{
    ComputeBuffer* buffer = TalvexNew<ComputeBuffer>(TalvexClassOf<ComputeBuffer>());
    ComputeBuffer_ctor(buffer, count, stride, type);
    return buffer;
}

// Whether from Dispose or the finalizer, the native record goes the same way.
void ComputeBuffer_Dispose(ComputeBuffer* self, bool)
{
    // The pointer is cleared after the destroy call, which needs it. Disposing twice is not
    // blocked here: the second call reaches DestroyBuffer with a null m_Ptr.
    ComputeBuffer_DestroyBuffer(self);
    self->m_Ptr = nullptr;
}

void ComputeBuffer_Dispose(ComputeBuffer* self)
{
    ComputeBuffer_Dispose(self, true);
    // Replaces the finalizer with none. It comes last, so the finalizer is still in place if
    // destroying the record raises.
    TalvexRegisterFinalizer(self, nullptr, nullptr);
}

void ComputeBuffer_Release(ComputeBuffer* self)
{
    // Goes through the interface, which leads to the registered public Dispose and so also removes
    // the finalizer.
    TalvexIDisposable_Dispose(self);
}

void ComputeBuffer_Finalize(ComputeBuffer* self)
{
    ComputeBuffer_Dispose(self, false);
}

void ComputeBuffer_SetData(ComputeBuffer* self, TalvexArray* data)
{
    if (data == nullptr)
        TalvexRaiseNullReference();
    // The element size comes from the array's class, so a float array passes 4.
    ComputeBuffer_InternalSetData(self, data, int32_t(TalvexClassGetArrayElementSize(data->klass)));
}

namespace
{
// Leaves the buffer type at 0. This adapter and the two below give each overload a single name for
// the class record.
void ComputeBuffer_ctorDefaultType(ComputeBuffer* self, int32_t count, int32_t stride) { ComputeBuffer_ctor(self, count, stride, 0); }
void ComputeBuffer_DisposeInterface(ComputeBuffer* self) { ComputeBuffer_Dispose(self); }
void ComputeBuffer_DisposeChosen(ComputeBuffer* self, bool disposing) { ComputeBuffer_Dispose(self, disposing); }
} // namespace

TALVEX_CLASS(ComputeBuffer, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "ComputeBuffer", kPublicClass | kTalvexTypeAttrSealed)
{
    TALVEX_IMPLEMENTS(TalvexIDisposable);
    TALVEX_FIELD(m_Ptr, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(ComputeBuffer_ctorDefaultType);
    TALVEX_CONSTRUCTOR(ComputeBuffer_ctor);
    // Static on the managed side: the buffer is an ordinary first argument.
    TALVEX_STATIC_METHOD("InitBuffer", ComputeBuffer_InitBuffer, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("DestroyBuffer", ComputeBuffer_DestroyBuffer, kTalvexMethodPrivate);
    TALVEX_VIRTUAL_METHOD("Dispose", ComputeBuffer_DisposeInterface, kTalvexMethodPublic | kTalvexMethodFinal);
    TALVEX_METHOD("Dispose", ComputeBuffer_DisposeChosen, kTalvexMethodPrivate);
    TALVEX_METHOD("Release", ComputeBuffer_Release, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Finalize", ComputeBuffer_Finalize, kTalvexMethodFamily);
    TALVEX_METHOD("SetData", ComputeBuffer_SetData, kTalvexMethodPublic);
    TALVEX_METHOD("InternalSetData", ComputeBuffer_InternalSetData, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("CopyCount", ComputeBuffer_CopyCount, kTalvexMethodPublic);
}
} // namespace KyrelEngine
