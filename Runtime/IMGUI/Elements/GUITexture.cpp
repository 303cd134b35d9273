/*
 * Draws a texture as a tinted rectangle over the camera's view and reports where that rectangle
 * lies in pixels. GetScreenRect turns the Transform's position and scale plus the pixel inset into
 * a box, and Render hands that same box to the geometry builder with the borders and the packed
 * colour. The device's matrices are replaced for the draw and put back afterwards.
 */
#include "Runtime/IMGUI/Elements/GUITexture.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/IMGUI/GUITextureDrawing.h"
#include "Runtime/IMGUI/GUITextureGeometry.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Rendering/CameraUtil.h"
#include "Runtime/Serialize/FloatFields.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(GUITexture, &GUITexture::InitializeClass, nullptr, &GUITexture::CleanupClass)
KYREL_REGISTER_BUILT_CLASS(GUITexture)

GUITexture::GUITexture(MemLabel label, ObjectCreationMode mode) : GUIElement(label, mode)
{
}

// The texture reference keeps its value.
void GUITexture::ResetFields()
{
    m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    m_PixelInset = Rectf(0, 0, 0, 0);
    m_LeftBorder = m_RightBorder = m_TopBorder = m_BottomBorder = 0;
}

void GUITexture::CleanupClass()
{
    ForgetGUIMaterials();
}

template<class TransferFunction>
void GUITexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Texture, "m_Texture");
    TransferColorField(transfer, "m_Color", m_Color);
    TransferRectField(transfer, "m_PixelInset", m_PixelInset);
    transfer.Transfer(m_LeftBorder, "m_LeftBorder");
    transfer.Transfer(m_RightBorder, "m_RightBorder");
    transfer.Transfer(m_TopBorder, "m_TopBorder");
    transfer.Transfer(m_BottomBorder, "m_BottomBorder");
}
IMPLEMENT_OBJECT_SERIALIZE(GUITexture)

Rectf GUITexture::GetScreenRect(const Rectf& cameraRect)
{
    Transform* transform = GetGameObject() ? GetGameObject()->GetTransform() : nullptr;
    if (!transform)
        return Rectf(0, 0, 0, 0);
    const Vector3f p = transform->GetPosition();
    Matrix3x3f scaleMatrix = transform->GetLossyScaleMatrix();
    const Vector2f s(scaleMatrix.Get(0, 0), scaleMatrix.Get(1, 1));
    const float w = cameraRect.width, h = cameraRect.height;
    const Rectf& i = m_PixelInset;
    // Each edge is placed by itself. With a view 800 wide, position 0.5, scale 0.25 and an inset
    // of x 10, width -20, the left edge is 10 + 800 * 0.375 = 310 and the right edge 800 * 0.625 -
    // 10 = 490, so the box is 180 wide. At scale 0 the inset alone gives the size in pixels.
    const float x = i.x + w * (p.x - s.x / 2.0f);
    const float y = h * (p.y - s.y / 2.0f) + i.y;
    return Rectf(x, y, w * (p.x + s.x / 2.0f) + (i.x + i.width) - x, h * (p.y + s.y / 2.0f) + (i.y + i.height) - y);
}

void GUITexture::Render(const Rectf& cameraRect)
{
    Texture* texture = m_Texture;
    Material* material = GetGUIMaterial(kGUIMaterialTexture);
    GfxDevice* device = GetGfxDevicePtr();
    // The built-in material blends by the vertex colour's alpha and writes no depth: at alpha 0
    // the element would change no pixel.
    const ColorRGBA32 color = ColorRGBA32::FromColorRGBA(m_Color);
    // The test is on the packed colour, so a tiny alpha that packs to 0 is skipped too.
    if (!texture || !material || !device || color.a == 0)
        return;
    const Matrix4x4f world = device->GetWorldMatrix(), view = device->GetViewMatrix(), projection = device->GetProjectionMatrix();
    LoadPixelMatrix(Rectf(0, 0, cameraRect.width, cameraRect.height), *device, true, false);
    GUITextureGeometry geometry;
    // The pixel matrix and GetScreenRect both take just the width and height of cameraRect, so
    // they agree whatever its x and y are.
    BuildGUIElementGeometry(GetScreenRect(cameraRect), texture->GetDataWidth(), texture->GetDataHeight(),
                            RectOffset{m_LeftBorder, m_RightBorder, m_TopBorder, m_BottomBorder}, color, geometry);
    static FastPropertyName mainTex;
    if (!mainTex.IsValid())
        mainTex.Init("_MainTex");
    // The material comes from GetGUIMaterial and not from this element, so the texture is set
    // again at each draw.
    material->SetTexture(mainTex.index, texture);
    DrawGUITriangles(geometry.vertices, geometry.vertexCount, geometry.indices, geometry.indexCount, *material, nullptr);
    device->SetProjectionMatrix(projection);
    device->SetViewMatrix(view);
    device->SetWorldMatrix(world);
}
