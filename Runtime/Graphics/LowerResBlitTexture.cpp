/*
 * Builds the blit texture object step by step and registers that maker with the screen manager
 * during static initialisation.
 */
#include "Runtime/Graphics/LowerResBlitTexture.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/ScreenManager.h"

namespace
{
Object* MakeLowerResBlitTexture()
{
    void* memory = AllocateWithLabel(sizeof(LowerResBlitTexture), kDefaultMemoryAlignment, kMemTexture, 0, "", __LINE__);
    LowerResBlitTexture* texture = new (memory) LowerResBlitTexture(kMemTexture, kCreateObjectDefault);
    // The object gets its instance ID before its fields are reset and it is awakened, so both
    // steps run on an identified object.
    AssignNewInstanceId(texture);
    texture->ResetFields();
    texture->AwakeAfterLoad(kDidLoadFromSerializedCopy);
    return texture;
}

const bool s_BlitTextureMakerInstalled = (SetLowerResBlitTextureFactory(&MakeLowerResBlitTexture), true);
} // namespace
