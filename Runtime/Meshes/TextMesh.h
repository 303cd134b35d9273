#pragma once
// TextMesh: a string as a mesh in the scene. Lays the text out through the text generator
// cache, copies the geometry into a mesh of its own, scaled into world units and anchored at
// the game object's origin, and hands it to the MeshRenderer on the same game object, which
// draws it with the font's material. A new text is laid out when the mesh is next wanted (its
// reader or the frame's renderer update), so several texts set in one frame build one mesh.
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

    // An equal text changes nothing; another one is applied when the mesh is next wanted.
    void SetText(const std::string& text);
    const std::string& GetText() const { return m_Text; }
    void ApplyToMesh();
    // Up to date with the text (a pending one is applied first).
    Mesh* GetMesh();
    bool IsMeshPending() const { return m_PendingSlot >= 0; }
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
    friend void ApplyPendingTextMeshes();
    Mesh* GetOrCreateMesh();
    void HookUpRenderer(bool onlyWhenActive);
    void LeavePendingList();

    PPtr<Mesh> m_Mesh; // by reference: unloading everything may destroy it first
    int32_t m_PendingSlot = -1; // place in the list of texts not applied yet
};

// Lays out every text mesh again, active or not (a font changed or rebuilt its glyphs).
void ApplyToAllTextMeshes();
// Applies the texts set since the last call, in the order they were set. Run before the
// renderers are brought up to date, and by readers of a renderer's bounds.
void ApplyPendingTextMeshes();
