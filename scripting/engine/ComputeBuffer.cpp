// KyrelEngine.ComputeBuffer: the class record, its constructor and members by name.
#include "scripting/engine/TextureCompute.h"
#include "talvex/TalvexMetadata.h"

namespace KyrelEngine
{
void ComputeBuffer_ctor(ComputeBuffer* self, int32_t count, int32_t stride, int32_t type)
{
    TalvexICall::KyrelEngine_ComputeBuffer::InitBuffer(self, count, stride, type);
}

ComputeBuffer* ComputeBuffer_New(int32_t count, int32_t stride, int32_t type)
{
    ComputeBuffer* buffer = TalvexNew<ComputeBuffer>(TalvexClassOf<ComputeBuffer>());
    ComputeBuffer_ctor(buffer, count, stride, type);
    return buffer;
}

void ComputeBuffer_SetData(ComputeBuffer* self, TalvexArray* data)
{
    if (data == nullptr)
        TalvexRaise<TalvexArgumentNullException>("data");
    TalvexICall::KyrelEngine_ComputeBuffer::InternalSetData(self, data, int32_t(TalvexClassGetArrayElementSize(data->klass)));
}

namespace
{
void ComputeBuffer_ctorDefaultType(ComputeBuffer* self, int32_t count, int32_t stride) { ComputeBuffer_ctor(self, count, stride, 0); }
} // namespace

TALVEX_CLASS(ComputeBuffer, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "ComputeBuffer", kPublicClass | kTalvexTypeAttrSealed)
{
    TALVEX_FIELD(m_Ptr, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(ComputeBuffer_ctorDefaultType);
    TALVEX_CONSTRUCTOR(ComputeBuffer_ctor);
    TALVEX_METHOD("Release", ComputeBuffer_Release, kTalvexMethodPublic);
    TALVEX_METHOD("SetData", ComputeBuffer_SetData, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("CopyCount", ComputeBuffer_CopyCount, kTalvexMethodPublic);
}
} // namespace KyrelEngine
