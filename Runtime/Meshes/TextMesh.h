#pragma once
// TextMesh: a string as a mesh in the scene. Lays the text out through the text generator
// cache, copies the geometry into a mesh of its own, scaled into world units and anchored at
// the game object's origin, and hands it to the MeshRenderer on the same game object, which
// draws it with the font's material.
#include <cstdint>
#include <string>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Gradient.h"

class Font;
class Mesh;

class TextMesh : public Component
{
    REGISTER_CLASS(TextMesh, Component, kClassID_TextMesh);
    DECLARE_OBJECT_SERIALIZE();
public:
    TextMesh(MemLabel label, ObjectCreationMode mode);
    ~TextMesh() override;

    static void InitializeClass();
    static void CleanupClass();

    void ResetFields() override;
    void AwakeAfterLoad(AwakeMode mode) override;

    // An equal text changes nothing.
    void SetText(const std::string& text);
    const std::string& GetText() const { return m_Text; }
    void ApplyToMesh();
    Mesh* GetMesh();
    Font* GetFont() const;
    void SetupMeshRenderer();

    std::string m_Text;
    float m_OffsetZ = 0;
    float m_CharacterSize = 1;
    float m_LineSpacing = 1;
    int16_t m_Anchor = 0;
    int16_t m_Alignment = 0;
    float m_TabSize = 4;
    int m_FontSize = 0;
    int m_FontStyle = 0;
    bool m_RichText = true;
    PPtr<Font> m_Font;
    GradientKeyColor m_Color{255, 255, 255, 255};

private:
    void HookUpRenderer(bool onlyWhenActive);

    PPtr<Mesh> m_Mesh; // by reference: unloading everything may destroy it first
};

// Lays out every text mesh again, active or not (a font changed or rebuilt its glyphs).
void ApplyToAllTextMeshes();
