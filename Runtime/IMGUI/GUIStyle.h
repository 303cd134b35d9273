#pragma once
// The native values behind the immediate-mode GUI's managed RectOffset and GUIStyle: plain
// records that are copied member by member, with their serialized form. The texture and font a
// style names are held as instance IDs only: this area sits below the classes they name.
#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/STLAllocator.h"

// Four int32 borders.
struct RectOffset
{
    int32_t left;
    int32_t right;
    int32_t top;
    int32_t bottom;

    static const char* GetTypeString() { return "RectOffset"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// An engine-object reference held as its instance ID, serialized as a reference (m_FileID,
// m_PathID); the type name is that of the class it names.
struct GUIObjectReference
{
    int32_t instanceID;

    int GetInstanceID() const { return instanceID; }
    void SetInstanceID(int id) { instanceID = id; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};
struct GUITextureReference : GUIObjectReference
{
    static const char* GetTypeString() { return "PPtr<Texture2D>"; }
};
struct GUIFontReference : GUIObjectReference
{
    static const char* GetTypeString() { return "PPtr<Font>"; }
};

// A float colour with its field list: r, g, b, a.
struct GUIColor : ColorRGBAf
{
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// A float pair with its field list: x, y.
struct GUIVector2 : Vector2f
{
    static const char* GetTypeString() { return "Vector2f"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct GUIStyleState
{
    GUITextureReference m_Background;
    GUIColor m_TextColor;

    static const char* GetTypeString() { return "GUIStyleState"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

class GUIStyle
{
public:
    enum { kStateCount = 8 };

    // Empty name, no backgrounds, opaque black text, zero offsets and metrics, no font, word
    // wrap off; rich text and stretch width on.
    GUIStyle();

    static const char* GetTypeString() { return "GUIStyle"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // The states in serialized order: normal, hover, active, focused, then the four "on" ones.
    GUIStyleState& GetState(int index);
    const GUIStyleState& GetState(int index) const;

    EngineString m_Name;
    GUIStyleState m_Normal;
    GUIStyleState m_Hover;
    GUIStyleState m_Active;
    GUIStyleState m_Focused;
    GUIStyleState m_OnNormal;
    GUIStyleState m_OnHover;
    GUIStyleState m_OnActive;
    GUIStyleState m_OnFocused;
    RectOffset m_Border;
    RectOffset m_Margin;
    RectOffset m_Padding;
    RectOffset m_Overflow;
    GUIFontReference m_Font;
    int32_t m_FontSize;
    int32_t m_FontStyle;
    int32_t m_Alignment;
    bool m_WordWrap;
    bool m_RichText;
    int32_t m_TextClipping;
    int32_t m_ImagePosition;
    GUIVector2 m_ContentOffset;
    float m_FixedWidth;
    float m_FixedHeight;
    bool m_StretchWidth;
    bool m_StretchHeight;
    // Not serialized: set by text fields while they scroll their text.
    GUIVector2 m_ClipOffset;
};
