// Binds the built-in textures of the texture area to the device's built-in texture
// environments, with their texel sizes in the matching "_TexelSize" vectors.
#include <string>
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Shaders/TexEnv.h"

namespace BuiltinTextureBindingDetail
{
void BindBuiltinTexture(const char* propertyName, Texture* texture)
{
    if (!IsGfxDevice())
        return;
    int texEnvIndex = -1;
    if (!FindBuiltinTexEnvParam(propertyName, texEnvIndex) || texEnvIndex < 0 || texEnvIndex >= kBuiltinTexEnvParamCount)
        return;
    Tintforge::TexEnv* texEnv = GetRealGfxDevice().GetBuiltinParamValues().texEnvs[texEnvIndex];
    if (texEnv == nullptr)
        return;
    int vectorIndex = -1;
    if (!FindBuiltinVectorParam((std::string(propertyName) + "_TexelSize").c_str(), vectorIndex))
        vectorIndex = -1;
    texEnv->SetTextureWithTexelSize(texture, nullptr, vectorIndex);
}

const bool s_BinderInstalled = (SetBuiltinTextureBinder(&BindBuiltinTexture), true);
} // namespace BuiltinTextureBindingDetail
