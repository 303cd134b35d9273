#pragma once
// A texture of six square faces sampled by direction (reflections, skyboxes): a Texture2D whose
// CPU copy holds six images of one size, faces +X, -X, +Y, -Y, +Z, -Z, each with its mip chain,
// sent to the device in one cube upload. It keeps the 2D textures the faces came from.
#include <vector>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Texture2D.h"

class Cubemap : public Texture2D
{
    REGISTER_CLASS(Cubemap, Texture2D, kClassID_Cubemap);
    DECLARE_OBJECT_SERIALIZE();
public:
    Cubemap(MemLabel label, ObjectCreationMode mode);
    ~Cubemap() override;

    int GetDimension() const override { return kTexDimensionCube; }
    // Faces must be square and of power-of-two size; the image count is always 6.
    bool InitTexture(int width, int height, int format, int flags, int imageCount, intptr_t nativeTexture = 0) override;
    // Uploads nothing unless the CPU copy holds six square faces.
    void UploadTexture(bool forceFullUpload) override;
    void RebuildMipMap() override;

    std::vector<PPtr<Texture2D>>& GetSourceTextures() { return m_SourceTextures; }

private:
    std::vector<PPtr<Texture2D>> m_SourceTextures;
};
