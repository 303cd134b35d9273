#pragma once
// The GUI element that shows a string: its Transform places the text's anchor point in viewport
// coordinates; the layout comes from the text generator cache and draws with the font's
// material, snapped to whole pixels at the font's pixel size, or scaled by the Transform.
#include <string>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/IMGUI/Elements/GUIElement.h"
#include "Runtime/Math/Color.h"

class Font;
class Material;
struct TextGeneratorCacheEntry;

class GUIText : public GUIElement
{
    REGISTER_CLASS(GUIText, GUIElement, kClassID_GUIText);
    DECLARE_OBJECT_SERIALIZE();
public:
    GUIText(MemLabel label, ObjectCreationMode mode);
    void ResetFields() override;

    // The font and material to draw with: the element's own, else the font's default
    // material, else "Arial.ttf" and its material; both null (logged) when those are missing.
    void GetFontAndMaterial(Font*& font, Material*& material);
    Material* GetMaterial();
    void SetMaterial(Material* material);

    void Render(const Rectf& cameraRect) override;
    Rectf GetScreenRect(const Rectf& cameraRect) override;

    std::string m_Text;
    int16_t m_Anchor = 0;
    int16_t m_Alignment = 0;
    Vector2f m_PixelOffset = Vector2f(0, 0);
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    PPtr<Font> m_Font;
    PPtr<Material> m_Material;
    int m_FontSize = 0;
    int m_FontStyle = 0;
    ColorRGBA32 m_Color = ColorRGBA32(255, 255, 255, 255);
    bool m_PixelCorrect = true;
    bool m_RichText = true;

private:
    // The cached layout and its block offset; null without text or font.
    TextGeneratorCacheEntry* Layout(Font* font, Vector2f& size, Vector2f& offset);
};
