/*
 * Builds the default GUI skin from two tables: one describes small generated background textures,
 * the other one style per skin slot. AddBuiltinSkin makes the textures first, then the script
 * asset and the behaviour whose managed GUISkin instance receives the font and the filled styles.
 * Styles and textures meet only through identifiers: both sides turn the same number into an
 * instance ID of the built-in file, so the two tables must agree. The writer gets the objects only
 * after every step has worked, while `made` collects each one as soon as it exists.
 */
#include "tools/mkdata/BuiltinSkin.h"
#include <cstdio>
#include <string_view>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Settings/ResourceManager.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "Runtime/Talvex/TalvexScript.h"
#include "scripting/engine/GUIStyles.h"
#include "tools/lib/SerializedFileWriter.h"

namespace
{
// Identifiers must be unique within the built-in file. The textures below take 11001 to 11026, so
// a new texture continues from there and stays clear of these two.
const int kSkinIdentifier = 11000;
const int kSkinScriptIdentifier = 12001;
const int kSkinTextureSize = 12;

// One generated background: a rounded square with a one-pixel edge around a fill, and for the
// toggles' "on" states a mark in the middle.
struct SkinTexture
{
    // SkinStyle::backgrounds refers to a texture by this number, so renumbering one means changing
    // the style rows as well.
    int identifier;
    const char* name; // as the built-in table lists it, without "GameSkin/" and ".png"
    ColorRGBAf fill;
    ColorRGBAf edge;
    bool mark;
};

const ColorRGBAf kMark(0.9f, 0.9f, 0.9f, 1.0f);
const SkinTexture kSkinTextures[] = {
    {11001, "box", {0.12f, 0.12f, 0.12f, 0.8f}, {0.35f, 0.35f, 0.35f, 0.9f}, false},
    {11002, "button active", {0.38f, 0.38f, 0.38f, 1.0f}, {0.75f, 0.75f, 0.75f, 1.0f}, false},
    {11003, "button hover", {0.3f, 0.3f, 0.3f, 1.0f}, {0.65f, 0.65f, 0.65f, 1.0f}, false},
    {11004, "button on hover", {0.28f, 0.34f, 0.45f, 1.0f}, {0.6f, 0.7f, 0.85f, 1.0f}, false},
    {11005, "button on", {0.22f, 0.28f, 0.38f, 1.0f}, {0.5f, 0.6f, 0.75f, 1.0f}, false},
    {11006, "button", {0.22f, 0.22f, 0.22f, 1.0f}, {0.5f, 0.5f, 0.5f, 1.0f}, false},
    {11007, "horizontal scrollbar thumb", {0.4f, 0.4f, 0.4f, 1.0f}, {0.6f, 0.6f, 0.6f, 1.0f}, false},
    {11008, "horizontal scrollbar", {0.1f, 0.1f, 0.1f, 0.8f}, {0.25f, 0.25f, 0.25f, 0.9f}, false},
    {11009, "horizontalslider", {0.1f, 0.1f, 0.1f, 0.8f}, {0.3f, 0.3f, 0.3f, 0.9f}, false},
    {11010, "slider thumb active", {0.6f, 0.6f, 0.6f, 1.0f}, {0.85f, 0.85f, 0.85f, 1.0f}, false},
    {11011, "slider thumb", {0.45f, 0.45f, 0.45f, 1.0f}, {0.7f, 0.7f, 0.7f, 1.0f}, false},
    {11012, "slidert humb hover", {0.52f, 0.52f, 0.52f, 1.0f}, {0.78f, 0.78f, 0.78f, 1.0f}, false},
    {11013, "toggle active", {0.38f, 0.38f, 0.38f, 1.0f}, {0.75f, 0.75f, 0.75f, 1.0f}, false},
    {11014, "toggle hover", {0.3f, 0.3f, 0.3f, 1.0f}, {0.65f, 0.65f, 0.65f, 1.0f}, false},
    {11015, "toggle on hover", {0.3f, 0.3f, 0.3f, 1.0f}, {0.65f, 0.65f, 0.65f, 1.0f}, true},
    {11016, "toggle on", {0.22f, 0.22f, 0.22f, 1.0f}, {0.5f, 0.5f, 0.5f, 1.0f}, true},
    {11017, "toggle on active", {0.38f, 0.38f, 0.38f, 1.0f}, {0.75f, 0.75f, 0.75f, 1.0f}, true},
    {11018, "toggle", {0.22f, 0.22f, 0.22f, 1.0f}, {0.5f, 0.5f, 0.5f, 1.0f}, false},
    {11019, "vertical scrollbar thumb", {0.4f, 0.4f, 0.4f, 1.0f}, {0.6f, 0.6f, 0.6f, 1.0f}, false},
    {11020, "vertical scrollbar", {0.1f, 0.1f, 0.1f, 0.8f}, {0.25f, 0.25f, 0.25f, 0.9f}, false},
    {11021, "verticalslider", {0.1f, 0.1f, 0.1f, 0.8f}, {0.3f, 0.3f, 0.3f, 0.9f}, false},
    {11022, "window on", {0.16f, 0.16f, 0.18f, 0.95f}, {0.55f, 0.6f, 0.7f, 1.0f}, false},
    {11023, "window", {0.14f, 0.14f, 0.14f, 0.95f}, {0.4f, 0.4f, 0.4f, 1.0f}, false},
    {11024, "textfield", {0.08f, 0.08f, 0.08f, 1.0f}, {0.4f, 0.4f, 0.4f, 1.0f}, false},
    {11025, "textfield on", {0.08f, 0.08f, 0.08f, 1.0f}, {0.6f, 0.7f, 0.85f, 1.0f}, false},
    {11026, "textfield hover", {0.1f, 0.1f, 0.1f, 1.0f}, {0.55f, 0.55f, 0.55f, 1.0f}, false},
};

// A style's look: its backgrounds by state (normal, hover, active, focused, then the four "on"
// states; 0 for none), text colour, nine-slice border, padding, margin and layout values.
struct SkinStyle
{
    // The index order is the one of the `states` array in SetStyle. The button row, for example,
    // has 11003 at indices 1 and 3, so it looks the same hovered and focused.
    int backgrounds[8];
    ColorRGBAf text;
    // In the rows the first two numbers are the horizontal sides and the last two the vertical
    // ones: the horizontal slider's border is {3, 3, 0, 0}, the vertical slider's {0, 0, 3, 3}.
    RectOffset border, padding, margin;
    // The box and window rows also use 1, upper centre, which puts a window's title in the middle
    // of its top edge.
    int32_t alignment; // 0 upper left, 3 middle left, 4 middle centre
    bool wordWrap;
    // Slider and scrollbar tracks fix their thickness and stretch along their length:
    // horizontalslider has fixedHeight 12 with stretchWidth, verticalslider fixedWidth 12 with
    // stretchHeight.
    float fixedWidth, fixedHeight;
    bool stretchWidth, stretchHeight;
    RectOffset overflow;
};

const ColorRGBAf kText(0.9f, 0.9f, 0.9f, 1.0f);
const RectOffset kNone = {0, 0, 0, 0};
const RectOffset kFour = {4, 4, 4, 4};
// In the skin's slot order.
const SkinStyle kSkinStyles[KyrelEngine::kGUISkinSlotCount] = {
    /* box */ {{11001, 0, 0, 0, 11001, 0, 0, 0}, kText, {6, 6, 6, 6}, kFour, kFour, 1, false, 0, 0, false, false, kNone},
    /* button */ {{11006, 11003, 11002, 11003, 11005, 11004, 11002, 11004}, kText, {6, 6, 6, 4}, {6, 6, 3, 3}, kFour, 4, false, 0, 0, false, false, kNone},
    /* toggle */
    {{11018, 11014, 11013, 11014, 11016, 11015, 11017, 11015}, kText, {4, 4, 4, 4}, {15, 0, 3, 0}, kFour, 0, false, 0, 0, false, false, {-5, 0, -4, 0}},
    /* label */ {{0, 0, 0, 0, 0, 0, 0, 0}, kText, kNone, {0, 0, 3, 3}, kFour, 0, true, 0, 0, false, false, kNone},
    /* window */
    {{11023, 0, 0, 11022, 11022, 0, 0, 0}, kText, {8, 8, 18, 8}, {8, 8, 20, 8}, kNone, 1, false, 0, 0, false, false, {7, 7, 6, 9}},
    /* textfield */ {{11024, 11026, 0, 11025, 11025, 0, 0, 0}, kText, {3, 3, 3, 3}, {3, 3, 3, 3}, kFour, 0, false, 0, 0, true, false, kNone},
    /* textarea */ {{11024, 11026, 0, 11025, 11025, 0, 0, 0}, kText, {3, 3, 3, 3}, {3, 3, 3, 3}, kFour, 0, true, 0, 0, true, false, kNone},
    /* horizontalslider */ {{11009, 0, 0, 0, 0, 0, 0, 0}, kText, {3, 3, 0, 0}, {-1, -1, 0, 0}, kFour, 0, false, 0, 12, true, false, {0, 0, -3, -3}},
    /* horizontalsliderthumb */
    {{11011, 11012, 11010, 0, 0, 0, 0, 0}, kText, {4, 4, 0, 0}, {7, 7, 0, 0}, kNone, 0, false, 0, 12, false, false, {-1, -1, 0, 0}},
    /* verticalslider */ {{11021, 0, 0, 0, 0, 0, 0, 0}, kText, {0, 0, 3, 3}, {0, 0, -1, -1}, kFour, 0, false, 12, 0, false, true, {-3, -3, 0, 0}},
    /* verticalsliderthumb */
    {{11011, 11012, 11010, 0, 0, 0, 0, 0}, kText, {0, 0, 4, 4}, {0, 0, 7, 7}, kNone, 0, false, 12, 0, false, false, {0, 0, -1, -1}},
    /* horizontalscrollbar */ {{11008, 0, 0, 0, 0, 0, 0, 0}, kText, {9, 9, 0, 0}, kNone, {4, 4, 1, 4}, 0, false, 0, 15, true, false, kNone},
    /* horizontalscrollbarthumb */ {{11007, 0, 0, 0, 0, 0, 0, 0}, kText, {6, 6, 6, 6}, {8, 8, 0, 0}, kNone, 0, false, 0, 13, false, false, {0, 0, -1, 1}},
    /* horizontalscrollbarleftbutton */ {{0, 0, 0, 0, 0, 0, 0, 0}, kText, kNone, kNone, kNone, 0, false, 0, 0, false, false, kNone},
    /* horizontalscrollbarrightbutton */ {{0, 0, 0, 0, 0, 0, 0, 0}, kText, kNone, kNone, kNone, 0, false, 0, 0, false, false, kNone},
    /* verticalscrollbar */ {{11020, 0, 0, 0, 0, 0, 0, 0}, kText, {0, 0, 9, 9}, {0, 0, 1, 1}, {1, 4, 4, 4}, 0, false, 15, 0, false, true, kNone},
    /* verticalscrollbarthumb */ {{11019, 0, 0, 0, 0, 0, 0, 0}, kText, {6, 6, 6, 6}, {0, 0, 6, 6}, kNone, 0, false, 15, 0, false, true, {-1, -1, -1, -1}},
    /* verticalscrollbarupbutton */ {{0, 0, 0, 0, 0, 0, 0, 0}, kText, kNone, kNone, kNone, 0, false, 0, 0, false, false, kNone},
    /* verticalscrollbardownbutton */ {{0, 0, 0, 0, 0, 0, 0, 0}, kText, kNone, kNone, kNone, 0, false, 0, 0, false, false, kNone},
    /* scrollview */ {{0, 0, 0, 0, 0, 0, 0, 0}, kText, kNone, kNone, kNone, 0, false, 0, 0, false, false, kNone},
};

// Gives false itself, so that a caller can report and leave in one statement.
bool Fail(const char* what)
{
    fprintf(stderr, "kyrel-mkdata: cannot make the built-in skin (%s)\n", what);
    return false;
}

// Asks the persistent manager for the instance ID that stands for this identifier in the built-in
// file. It needs no object, only the number. MakeBuiltin creates objects under the same ID, which
// is what makes a style's background reference point at the texture made for it.
int InstanceIdOf(int identifier)
{
    return GetPersistentManager().GetInstanceIdForPath(kBuiltinResourceFilePath, identifier);
}

// Creates an object under its built-in instance ID and sets its fields to their defaults, so
// callers must fill in their own values afterwards. The object is listed in `made` at once, so
// whoever owns that list can delete it even if a later step fails. On failure the answer is null
// and the list is unchanged.
Object* MakeBuiltin(int classID, int identifier, std::vector<Object*>& made)
{
    Object* object = CreateObjectByClassId(classID, InstanceIdOf(identifier), kMemBaseObject, kCreateObjectDefault);
    if (object != nullptr)
    {
        object->ResetFields();
        made.push_back(object);
    }
    return object;
}

// Computes the square pixel by pixel from its coordinates and uploads it in one go; false when the
// texture cannot take its size and format.
bool FillSkinTexture(Texture2D& texture, const SkinTexture& look)
{
    const int size = kSkinTextureSize;
    if (!texture.InitTexture(size, size, kTexFormatRGBA32, 0, 1))
        return false;
    texture.SetName(look.name);
    std::vector<ColorRGBAf> pixels(size_t(size * size));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            // The four corner pixels become fully transparent, which gives the square its rounded
            // look.
            const bool corner = (x == 0 || x == size - 1) && (y == 0 || y == size - 1);
            const bool edge = x == 0 || y == 0 || x == size - 1 || y == size - 1;
            // With a size of 12 the mark covers x and y from 3 to 8, a 6 x 6 square that leaves
            // two pixels of fill between it and the edge.
            const bool mark = look.mark && x >= 3 && x < size - 3 && y >= 3 && y < size - 3;
            // The order of the tests matters: a corner pixel also counts as edge, so the corner
            // has to win first. Pixels are stored row by row, so x 2, y 1 lands at index 14.
            pixels[size_t(y * size + x)] = corner ? ColorRGBAf(0, 0, 0, 0) : edge ? look.edge : mark ? kMark : look.fill;
        }
    texture.SetPixels(0, 0, size, size, int(pixels.size()), pixels.data(), 0);
    return true;
}

// Fills the native style behind the managed wrapper, so `managed` must already have its native
// object in m_Ptr. The slot picks both the row of kSkinStyles and the name, which is why the rows
// have to stay in the order of kGUISkinSlotNames.
void SetStyle(KyrelEngine::GUIStyle* managed, int slot)
{
    const SkinStyle& look = kSkinStyles[slot];
    ::GUIStyle& style = *static_cast<::GUIStyle*>(managed->m_Ptr);
    style.m_Name = KyrelEngine::kGUISkinSlotNames[slot];
    // Same order as SkinStyle::backgrounds; changing one without the other would give states each
    // other's images.
    GUIStyleState* states[8] = {&style.m_Normal, &style.m_Hover, &style.m_Active, &style.m_Focused,
                                &style.m_OnNormal, &style.m_OnHover, &style.m_OnActive, &style.m_OnFocused};
    for (int i = 0; i < 8; ++i)
    {
        // A 0 in the table stays instance ID 0, no texture, instead of being looked up as
        // identifier 0. The label row has eight of these and so draws no background.
        states[i]->m_Background.SetInstanceID(look.backgrounds[i] != 0 ? InstanceIdOf(look.backgrounds[i]) : 0);
        // One text colour serves all eight states, so in this skin a state shows through its
        // background alone.
        static_cast<ColorRGBAf&>(states[i]->m_TextColor) = look.text;
    }
    style.m_Border = look.border;
    style.m_Padding = look.padding;
    style.m_Margin = look.margin;
    style.m_Overflow = look.overflow;
    style.m_Alignment = look.alignment;
    style.m_WordWrap = look.wordWrap;
    style.m_FixedWidth = look.fixedWidth;
    style.m_FixedHeight = look.fixedHeight;
    style.m_StretchWidth = look.stretchWidth;
    style.m_StretchHeight = look.stretchHeight;
    // A window's title goes up into its title bar, above the padding its contents start at.
    if (std::string_view(KyrelEngine::kGUISkinSlotNames[slot]) == "window")
    {
        // The window's top padding is 20, so an offset of -18 starts the title 2 pixels below the
        // top edge, inside the 18 pixel top border. Change these three numbers together.
        style.m_ContentOffset.x = 0;
        style.m_ContentOffset.y = -18;
    }
}
} // namespace

// Works in dependency order: textures, script asset, behaviour, then the managed skin, which
// exists only once the behaviour has its script. A failure at any point returns before the writer
// has received anything, but the objects made so far remain in `made`.
bool AddBuiltinSkin(SerializedFileWriter& writer, std::vector<Object*>& made, Object& font)
{
    // Holds each finished object with its identifier until the whole skin is complete.
    std::vector<std::pair<int, Object*>> objects;
    for (const SkinTexture& look : kSkinTextures)
    {
        auto* texture = static_cast<Texture2D*>(MakeBuiltin(kClassID_Texture2D, look.identifier, made));
        // The null test comes first because FillSkinTexture takes a reference.
        if (texture == nullptr || !FillSkinTexture(*texture, look))
            return Fail(look.name);
        objects.push_back({look.identifier, texture});
    }
    auto* script = static_cast<TalvexScript*>(MakeBuiltin(kClassID_TalvexScript, kSkinScriptIdentifier, made));
    auto* behaviour = static_cast<TalvexBehaviour*>(MakeBuiltin(kClassID_TalvexBehaviour, kSkinIdentifier, made));
    if (script == nullptr || behaviour == nullptr)
        return Fail("no script object");
    // These names tell the behaviour which managed class to instantiate, so they are set before
    // SetScript and GetInstance below.
    script->SetName("GUISkin");
    script->m_ClassName = "GUISkin";
    script->m_Namespace = "KyrelEngine";
    script->m_AssemblyName = "KyrelEngine.dll";
    behaviour->SetName("GameSkin");
    behaviour->SetScript(script->GetInstanceID());
    // Null when no GUISkin object could be created, for instance because the class is not loaded;
    // everything after this line writes into that object.
    auto* skin = static_cast<KyrelEngine::GUISkin*>(static_cast<TalvexObject*>(behaviour->GetInstance()));
    if (skin == nullptr)
        return Fail("the GUISkin class has no instance");
    // A managed field holds a managed object, so the native font goes in through its scripting
    // wrapper.
    skin->m_Font = static_cast<KyrelEngine::Font*>(static_cast<TalvexObject*>(ObjectToScriptingObject(&font)));
    for (int slot = 0; slot < KyrelEngine::kGUISkinSlotCount; ++slot)
    {
        // Each slot needs a style of its own: with a shared one, every pass would overwrite the
        // slots filled before it.
        KyrelEngine::GUIStyle* style = KyrelEngine::GUIStyle_New();
        SetStyle(style, slot);
        // GUISkin_Slot gives a reference to the slot's field, so this assignment stores the style
        // in the skin.
        KyrelEngine::GUISkin_Slot(skin, slot) = style;
    }
    objects.push_back({kSkinScriptIdentifier, script});
    objects.push_back({kSkinIdentifier, behaviour});
    // The identifiers are the ones the instance IDs were made from, so references between these
    // objects resolve to the right entries in the file.
    for (const auto& [identifier, object] : objects)
        writer.AddObject(identifier, *object);
    return true;
}
