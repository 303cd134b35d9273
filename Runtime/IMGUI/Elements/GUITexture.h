#pragma once
// The GUI element that shows a texture: a box in viewport coordinates from its Transform, moved
// edge by edge by a pixel inset, with pixel borders kept unscaled.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/IMGUI/Elements/GUIElement.h"
#include "Runtime/Math/Color.h"

class Texture;

class GUITexture : public GUIElement
{
    REGISTER_CLASS(GUITexture, GUIElement, kClassID_GUITexture);
    DECLARE_OBJECT_SERIALIZE();
public:
    GUITexture(MemLabel label, ObjectCreationMode mode);
    void ResetFields() override;

    static void InitializeClass() {}
    static void CleanupClass();

    void SetTexture(Texture* texture) { m_Texture = PPtr<Texture>(texture); }
    Texture* GetTexture() const { return m_Texture; }
    void SetColor(const ColorRGBAf& color) { m_Color = color; }
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetPixelInset(const Rectf& inset) { m_PixelInset = inset; }
    const Rectf& GetPixelInset() const { return m_PixelInset; }

    void Render(const Rectf& cameraRect) override;
    Rectf GetScreenRect(const Rectf& cameraRect) override;

    int m_LeftBorder = 0;
    int m_RightBorder = 0;
    int m_TopBorder = 0;
    int m_BottomBorder = 0;

private:
    PPtr<Texture> m_Texture;
    ColorRGBAf m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    Rectf m_PixelInset = Rectf(0, 0, 0, 0);
};
