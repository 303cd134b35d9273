#pragma once
// The texture that stands for the lower-resolution back buffer the host blits to the screen.
// It never owns pixels: the host renders into the device surfaces behind its texture ID. The
// engine class table has no record of its own for it, so it answers as a Texture. The screen
// manager makes it through the maker this area installs.
#include "Runtime/Graphics/Texture.h"

class LowerResBlitTexture : public Texture
{
    KYREL_CLASS_IDENTITY(LowerResBlitTexture, Texture, kClassID_Texture)
public:
    LowerResBlitTexture(MemLabel label, ObjectCreationMode mode) : Texture(label, mode) {}

    int GetDimension() const override { return kTexDimension2D; }
    bool ExtractImage(ImageReference*, int) const override { return false; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    bool HasMipMap() const override { return false; }
    int CountMipmaps() const override { return 1; }
    void ApplySettings() override {}
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}

    void SetSize(int width, int height)
    {
        m_Width = width;
        m_Height = height;
    }

private:
    int m_Width = 0;
    int m_Height = 0;
};
