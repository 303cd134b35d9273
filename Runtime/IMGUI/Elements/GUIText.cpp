/*
 * Draws a string at the position of the element's Transform and reports the rectangle it covers on
 * screen. Render and GetScreenRect take the same path: GetFontAndMaterial picks the font, Layout
 * fetches the measured text, then the position is worked out in one of two ways. With
 * m_PixelCorrect the anchor is rounded to whole pixels and m_PixelOffset applies; otherwise the
 * Transform's scale and the font's m_PixelScale size the text. A change to the placement in one of
 * the two methods must be made in the other too, or the rectangle no longer matches the drawn
 * text.
 */
#include "Runtime/IMGUI/Elements/GUIText.h"
#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GfxDevice/DrawFunctions.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/IMGUI/Font.h"
#include "Runtime/IMGUI/UTF16String.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/TextGeneratorCache.h"
#include "Runtime/Rendering/CameraUtil.h"
#include "Runtime/Serialize/FloatFields.h"
#include "Runtime/Settings/ResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"

IMPLEMENT_CLASS(GUIText)
KYREL_REGISTER_BUILT_CLASS(GUIText)

namespace
{
// Shared by the elements and looked up on first need, then again whenever the reference no longer
// resolves.
PPtr<Font> s_DefaultFont;

Vector3f Position(GUIElement& element)
{
    Transform* transform = element.GetGameObject() ? element.GetGameObject()->GetTransform() : nullptr;
    return transform ? transform->GetPosition() : Vector3f(0, 0, 0);
}

Vector2f LossyScale(GUIElement& element)
{
    Transform* transform = element.GetGameObject() ? element.GetGameObject()->GetTransform() : nullptr;
    if (!transform)
        return Vector2f(1, 1);
    // Only the diagonal is used, so rotation or shear in the matrix's other terms does not reach
    // the text.
    Matrix3x3f m = transform->GetLossyScaleMatrix();
    return Vector2f(m.Get(0, 0), m.Get(1, 1));
}
} // namespace

GUIText::GUIText(MemLabel label, ObjectCreationMode mode) : GUIElement(label, mode)
{
}

// The text, font, material, font size, style, colour and rich text flag keep their values.
void GUIText::ResetFields()
{
    m_Anchor = 0;
    m_Alignment = 0;
    m_PixelOffset = Vector2f(0, 0);
    m_LineSpacing = 1.0f;
    m_TabSize = 4.0f;
    m_PixelCorrect = true;
}

template<class TransferFunction>
void GUIText::Transfer(TransferFunction& transfer)
{
    // Reading and writing share this order, so a field moved here no longer matches data saved
    // before. Align follows the string because its length can end anywhere.
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Text, "m_Text");
    transfer.Align();
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_Alignment, "m_Alignment");
    TransferVectorField(transfer, "m_PixelOffset", m_PixelOffset);
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_TabSize, "m_TabSize");
    transfer.Transfer(m_Font, "m_Font");
    transfer.Transfer(m_Material, "m_Material");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    TransferPackedColorField(transfer, "m_Color", m_Color);
    transfer.Transfer(m_PixelCorrect, "m_PixelCorrect");
    transfer.Transfer(m_RichText, "m_RichText");
}
IMPLEMENT_OBJECT_SERIALIZE(GUIText)

void GUIText::GetFontAndMaterial(Font*& font, Material*& material)
{
    // The element's own material wins even when its font is missing: it is then paired with the
    // fallback font.
    font = m_Font;
    material = m_Material;
    if (font && !material)
        material = font->m_DefaultMaterial;
    if (font && material)
        return;
    if (!static_cast<Font*>(s_DefaultFont))
        s_DefaultFont = PPtr<Font>(static_cast<Font*>(GetBuiltinResourceTable().GetResource(kClassID_Font, "Arial.ttf")));
    Font* fallback = s_DefaultFont;
    if (!fallback)
    {
        ErrorString("Couldn't load default font!");
        font = nullptr;
        material = nullptr;
        return;
    }
    Material* fallbackMaterial = fallback->m_DefaultMaterial;
    // Both results are cleared, even a font the element did have, so callers get a complete pair
    // or nothing.
    if (!fallbackMaterial)
    {
        ErrorString("Couldn't load default font material!");
        font = nullptr;
        material = nullptr;
        return;
    }
    if (!font)
        font = fallback;
    if (!material)
        material = fallbackMaterial;
}

Material* GUIText::GetMaterial()
{
    Font* font = nullptr;
    Material* material = nullptr;
    GetFontAndMaterial(font, material);
    return material;
}

void GUIText::SetMaterial(Material* material)
{
    m_Material = PPtr<Material>(material);
}

TextGeneratorCacheEntry* GUIText::Layout(Font* font, Vector2f& size, Vector2f& offset)
{
    // Neither size nor offset is written when null is returned, so callers test the entry first.
    if (m_Text.empty() || !font)
        return nullptr;
    TextGeneratorCacheEntry* entry = TextGeneratorCache::Get(UTF16String(m_Text.c_str()), font, m_Anchor, m_Alignment, m_RichText, m_PixelCorrect,
                                                             m_Color, m_FontSize, 0.0f, m_TabSize, m_LineSpacing, m_FontStyle);
    if (!entry)
        return nullptr;
    size = Vector2f(entry->bounds.width, entry->bounds.height);
    offset = TextLayoutPlacement::GetAlignedOrigin(*entry, Rectf(0, 0, -size.x, 2.0f * size.y));
    return entry;
}

void GUIText::Render(const Rectf& cameraRect)
{
    Font* font = nullptr;
    Material* material = nullptr;
    GetFontAndMaterial(font, material);
    Vector2f size, offset;
    TextGeneratorCacheEntry* entry = material ? Layout(font, size, offset) : nullptr;
    Mesh* mesh = entry ? entry->GetMesh() : nullptr;
    GfxDevice* device = GetGfxDevicePtr();
    if (!mesh || mesh->GetVertexCount() == 0 || !device)
        return;
    // Saved before the calls below replace them and restored at the end. The early return above
    // comes before any change, so it has nothing to restore.
    const Matrix4x4f world = device->GetWorldMatrix(), view = device->GetViewMatrix(), projection = device->GetProjectionMatrix();
    // Alignment 1 moves the mesh by half the block's width, alignment 2 by all of it. A width of
    // 101 gives 50.5, which the pixel mode rounds to 51 to keep glyphs on whole pixels.
    float a = offset.x;
    if (m_Alignment == 1)
        a += m_PixelCorrect ? std::floor(size.x / 2.0f + 0.5f) : size.x / 2.0f;
    else if (m_Alignment == 2)
        a += size.x;
    const Vector3f p = Position(*this);
    Matrix4x4f matrix;
    if (m_PixelCorrect)
    {
        LoadPixelMatrix(Rectf(0, 0, cameraRect.width, cameraRect.height), *device, true, false);
        // Adding 0.5 before floor rounds to the nearest pixel: 0.5 of a 1023 pixel wide view is
        // 511.5, which becomes 512.
        const Vector3f position(std::floor(p.x * cameraRect.width + m_PixelOffset.x + 0.5f), std::floor(p.y * cameraRect.height + m_PixelOffset.y + 0.5f), 0);
        matrix.SetTranslate(position);
        matrix.Scale(Vector3f(1, -1, 1));
        // Under the flip above, -offset.y comes out as +offset.y on screen, the same sign
        // GetScreenRect uses.
        matrix.Translate(Vector3f(a, -offset.y, 0));
    }
    else
    {
        Matrix4x4f ortho;
        // The view spans 0 to 1 on both axes, so the Transform's position is used as it stands;
        // m_PixelOffset has no effect in this mode.
        ortho.SetOrtho(0, 1, 0, 1, -1, 100);
        device->SetProjectionMatrix(ortho);
        const Vector2f s = LossyScale(*this);
        // With a Transform scale of 1 and an m_PixelScale of 0.1, a block 100 units wide covers
        // 100 * 0.1 * 0.05 = 0.5 of the view. The negative y does the job of the flip in the pixel
        // branch.
        const Vector3f scale(s.x * font->m_PixelScale * 0.05f, s.y * font->m_PixelScale * -0.05f, 1);
        matrix.SetTranslate(Vector3f(p.x + a * scale.x, p.y - offset.y * scale.y, 0));
        matrix.Scale(scale);
    }
    device->SetViewMatrix(matrix);
    device->SetWorldMatrix(Matrix4x4f::identity);
    for (int pass = 0; pass < material->GetPassCount(); ++pass)
        if (const ChannelAssigns* channels = material->SetPass(pass))
            DrawMeshSubset(*channels, mesh, 0);
    device->SetProjectionMatrix(projection);
    device->SetViewMatrix(view);
    device->SetWorldMatrix(world);
}

Rectf GUIText::GetScreenRect(const Rectf&)
{
    Font* font = nullptr;
    Material* material = nullptr;
    GetFontAndMaterial(font, material);
    Vector2f size, offset;
    if (!Layout(font, size, offset))
        return Rectf(0, 0, 0, 0);
    // The size comes from the screen manager, not from the rectangle passed in; without a manager
    // it counts as 0.
    ScreenManager* screen = GetScreenManagerPtr();
    const float sw = screen ? float(screen->GetWidth()) : 0.0f, sh = screen ? float(screen->GetHeight()) : 0.0f;
    const Vector3f p = Position(*this);
    Rectf r;
    // The alignment shift Render adds is left out here, since the rectangle starts at the block's
    // left edge.
    if (m_PixelCorrect)
        r = Rectf(std::floor(sw * p.x + m_PixelOffset.x + 0.5f) + offset.x, std::floor(sh * p.y + m_PixelOffset.y + 0.5f) + offset.y, size.x, -size.y);
    else
    {
        const Vector2f s = LossyScale(*this);
        const Vector2f scale(s.x * font->m_PixelScale * 0.05f, s.y * font->m_PixelScale * -0.05f);
        r = Rectf((p.x + offset.x * scale.x) * sw, (p.y - offset.y * scale.y) * sh, size.x * scale.x * sw, size.y * scale.y * sh);
    }
    // The negative heights above are turned round without moving the box: y 100 with height -20
    // becomes y 80 with height 20.
    if (r.height < 0)
        r = Rectf(r.x, r.y + r.height, r.width, -r.height);
    return r;
}
