#pragma once
// The state behind one texture property of a property sheet: the bound texture (or the
// default texture standing in), its dimension, the texture matrix from the material's scale
// and offset, the texgen mode and the mip bias. Draws ask it to fill a TextureBinding. Also
// the decoder of the packed fixed-function combiner words.
#include <cstdint>
#include "Runtime/GfxDevice/ShaderPropertySeams.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/ShaderValues.h"

struct DisplayListPatchRecorder;

namespace Tintforge
{
struct TextureOptions;
class PropertySheet;

// Texture dimensions as texture properties declare them.
enum
{
    kTexEnvDimensionNone = 0,
    kTexEnvDimension1D = 1,
    kTexEnvDimension2D = 2,
    kTexEnvDimension3D = 3,
    kTexEnvDimensionCube = 4,
    kTexEnvDimensionAny = 5,
    kTexEnvDimensionCount = 6,
};

// "NONE", "1D", "2D", "3D", "cubemap", "any"; "unknown" outside 0-5.
const char* GetTextureDimensionName(int dimension);

class TexEnv final : public TexturePropertyUser
{
public:
    // The defaults of an environment a sheet makes for a property without one: nothing bound,
    // any dimension accepted.
    TexEnv();
    // Copies the binding and the matrix state; owner and scale/offset link start null. A
    // source registered with a texture has the copy registered with it too.
    TexEnv(const TexEnv& other);
    TexEnv& operator=(const TexEnv&) = delete;
    ~TexEnv();

    void InitFromDeclaration(const TextureOptions& options);

    // Binds a texture ID (0: none) of a dimension, with its texture object when there is one,
    // and the sheet's "_ST" vector to keep current.
    void SetTexture(TextureID id, int dimension, Texture* texture, Vector4f* scaleOffsetLink);
    // A raw texture ID for GUI drawing: no texture object, no scale/offset link.
    void SetTextureId(TextureID id, float uvScaleX, float uvScaleY);
    // Built-in texture set-up: binds the texture and writes (texel width, texel height,
    // width, height) to the out vector and to the device's built-in vector of that index.
    void SetTextureWithTexelSize(Texture* texture, Vector4f* outTexelSize, int builtinVectorIndex);

    void SetScale(float x, float y);
    void SetOffset(float x, float y);
    void SetScaleOffsetComponent(int index, float value);
    void SetMatrix(const float matrix[16]);
    void SetTexGenMode(int mode) { m_TexGen = mode; }
    void SetMipBias(float bias) override;
    void SetUVScale(float x, float y) override;

    // Draw-time record: the binding, then the matrix.
    void PrepareData(int unit, int matrixName, const PropertySheet* sheet, TextureBinding& out);
    // The binding of the texture property for a draw that is being recorded: notes a patch
    // when the texture or its matrix comes from the global sheet, the built-ins or nowhere.
    // False (out untouched) when no environment is found for the name.
    static bool PrepareDataWithPatch(DisplayListPatchRecorder* recorder, int unit, int textureName, int matrixName, int dimension,
                                     TextureBinding& out, const void* streamStart, const PropertySheet* sheet);
    void FillTextureBinding(int unit, TextureBinding& out);
    void ComputeTextureMatrix(int matrixName, const PropertySheet* sheet, float outMatrix[16], bool& outIdentity);

    void SetOwnerSheet(PropertySheet* sheet) { m_OwnerSheet = sheet; }
    void SetScaleOffsetLink(Vector4f* link) { m_ScaleOffsetLink = link; }
    void SetDimensions(int bound, int declared)
    {
        m_BoundDimension = bound;
        m_DeclaredDimension = declared;
    }
    void SetMatrixName(int nameID) { m_MatrixName = nameID; }
    void SetIdentityFlag(bool identity) { m_Identity = identity; }
    void SetDefaultTextureName(int nameID) { m_DefaultTextureName = nameID; }

    int GetBoundDimension() const { return m_BoundDimension; }
    int GetDeclaredDimension() const { return m_DeclaredDimension; }
    TextureID GetTextureID() const { return m_TextureID; }
    TextureID GetDrawingTextureID() const { return m_DrawingTextureID; }
    PropertySheet* GetOwnerSheet() const { return m_OwnerSheet; }
    Vector4f* GetScaleOffsetLink() const { return m_ScaleOffsetLink; }
    float GetUVScaleX() const { return m_UVScaleX; }
    float GetUVScaleY() const { return m_UVScaleY; }
    float GetMipBias() const { return m_MipBias; }
    const float* GetMatrix() const { return m_Matrix; }
    int GetMatrixName() const { return m_MatrixName; }
    float GetScaleX() const { return m_ScaleX; }
    float GetScaleY() const { return m_ScaleY; }
    float GetOffsetX() const { return m_OffsetX; }
    float GetOffsetY() const { return m_OffsetY; }
    bool IsIdentity() const { return m_Identity; }
    int GetTexGenMode() const { return m_TexGen; }
    int GetDefaultTextureName() const { return m_DefaultTextureName; }
    // The scale/offset vector's value: (scale x uv scale, offset).
    Vector4f GetScaleOffsetVector() const;

private:
    void ResetMatrixState();
    void MarkOwnerChanged();
    void RebuildScaleOffsetMatrix();

    int m_BoundDimension = kTexEnvDimensionNone;
    int m_DeclaredDimension = kTexEnvDimensionAny;
    TextureID m_TextureID;
    TextureID m_DrawingTextureID;
    PropertySheet* m_OwnerSheet = nullptr;
    Vector4f* m_ScaleOffsetLink = nullptr;
    float m_UVScaleX = 1.0f;
    float m_UVScaleY = 1.0f;
    float m_MipBias = 0.0f;
    float m_Matrix[16];
    int m_MatrixName = -1;
    float m_ScaleX = 1.0f;
    float m_ScaleY = 1.0f;
    float m_OffsetX = 0.0f;
    float m_OffsetY = 0.0f;
    bool m_Identity = true;
    int m_TexGen = 0;
    int m_DefaultTextureName = -1;
};

// False only for 3D textures on a device without them.
bool IsTextureDimensionUsable(int dimension);

// One decoded combine operation of a fixed-function texture stage.
struct TextureCombinerOperation
{
    int operation;
    int sources[3];
    int modifiers[3];
    int scale;
};
// The caller flag picks operation 10 (set) or 5 (clear) for three-argument index 2; every
// caller here passes it set.
void UnpackTextureCombiner(uint32_t word, bool separateSignedAdd, TextureCombinerOperation& out);

// One fixed-function texture stage of a runtime pass.
struct PassTextureStage
{
    int textureName = -1;
    int matrixName = -1;
    uint32_t colorCombiner = 0x01010000; // the texture alone, scale 1
    uint32_t alphaCombiner = 0x01050004; // the texture's alpha alone, scale 1
    VectorVal constantColor = VectorVal::Literal(0, 0, 0, 0);
    bool hasConstantColor = false;
};

// One stage of a fixed-function pass as a device keeps it: the device copies the pass's stage
// records so it never depends on the pass's storage.
struct CombinerStageDesc
{
    int32_t texturePropertyID = -1;
    uint32_t colorCombiner = 0;
    uint32_t alphaCombiner = 0;
    int32_t constantColorPropertyID = -1; // a vector property, or -1
    int32_t constantColorFloatIDs[4] = {-1, -1, -1, -1}; // per component: a float property, or -1
    float constantColor[4] = {0, 0, 0, 0}; // the literal components
};

void CopyCombinerStage(const PassTextureStage& source, CombinerStageDesc& out);
} // namespace Tintforge
