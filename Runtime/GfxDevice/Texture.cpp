/*
 * Takes a texture's ID at construction; the destructor body does nothing with it.
 */
#include "Runtime/GfxDevice/Texture.h"
#include "Runtime/GfxDevice/GfxDevice.h"

Texture::Texture(MemLabel label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    if (IsGfxDevice())
        m_TexID = GetRealGfxDevice().CreateTextureID();
}

Texture::~Texture() {}
