#pragma once
// The widget kit's managed classes as scripts see them; their bodies are thin shells over the
// drawing side (substitutes/widgetkit: WidgetGeometry, WidgetDrawing). A UIPanel gathers the
// enabled widgets under it when widgets or panels are switched on or off or move in the
// hierarchy; every LateUpdate it places the anchored ones again, remakes the quads of the
// widgets that changed and draws them in depth order through the engine; its alpha multiplies
// theirs. Widgets are rectangles of whole pixels around their pivot, in their transform's space.
#include "scripting/widgetkit/KitMemberLists.h"
#include "scripting/engine/KyrelEngine.h"
#include "talvex/corlib/List.h"

// UIWidget.Pivot: where the widget's transform sits on its rectangle.
enum UIWidgetPivot : int32_t
{
    kUIPivotTopLeft = 0,
    kUIPivotTop,
    kUIPivotTopRight,
    kUIPivotLeft,
    kUIPivotCenter,
    kUIPivotRight,
    kUIPivotBottomLeft,
    kUIPivotBottom,
    kUIPivotBottomRight,
};

// The root of a widget tree: scales it so that one unit is one pixel of a screen manualHeight
// pixels high seen by an orthographic camera of size 1 (the kit's set-up).
struct UIRoot : KyrelEngine::TalvexBehaviour
{
    int32_t manualWidth;
    int32_t manualHeight;
    TALVEX_OBJECT(UIRoot);
};

// One named rectangle of an atlas, in pixels from the texture's top-left corner.
struct UISpriteData : TalvexObject
{
    TalvexString* name;
    int32_t x, y, width, height;
    TALVEX_OBJECT(UISpriteData);
};

// An atlas: a texture and its table of named rectangles.
struct UIAtlas : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::Texture* texture;
    TalvexList<UISpriteData*>* spriteList;
    TALVEX_MEMBERS_UIAtlas TALVEX_OBJECT(UIAtlas);
};

// One side's anchor: the side lies `absolute` pixels from the target's side (relative 0: its
// left or bottom, 1: its right or top). The target is the widget's parent widget or panel.
struct UIAnchorPoint : TalvexObject
{
    KyrelEngine::Transform* target;
    float relative;
    int32_t absolute;
    TALVEX_OBJECT(UIAnchorPoint);
};

struct UIWidget : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::Color mColor;
    int32_t mDepth;
    int32_t mWidth;
    int32_t mHeight;
    int32_t mPivot;
    UIAnchorPoint* leftAnchor;
    UIAnchorPoint* rightAnchor;
    UIAnchorPoint* bottomAnchor;
    UIAnchorPoint* topAnchor;
    // What the kit's setters changed since its panel last made the widget's quads (the
    // UIWidgetChange bits): a panel reads no other input of a widget that changed nothing.
    int32_t mChanges;
    TALVEX_MEMBERS_UIWidget TALVEX_OBJECT(UIWidget);
};

struct UISprite : UIWidget
{
    UIAtlas* mAtlas;
    TalvexString* mSpriteName;
    // The atlas entry found for the name, and what it was looked up in.
    UISpriteData* mFound;
    UIAtlas* mFoundAtlas;
    TalvexList<UISpriteData*>* mFoundInList;
    int32_t mFoundListVersion;
    TalvexString* mFoundName;
    TALVEX_MEMBERS_UISprite TALVEX_OBJECT(UISprite);
};

struct UITexture : UIWidget
{
    KyrelEngine::Texture* mTexture;
    TALVEX_MEMBERS_UITexture TALVEX_OBJECT(UITexture);
};

struct UILabel : UIWidget
{
    TalvexString* mText;
    int32_t mFontSize;
    // The text laid out in the kit's font, and what it was laid out from: the glyphs' rectangles
    // and atlas coordinates (12 floats a glyph), the text block's size, the font atlas's
    // generation they hold for, and a count that moves with every layout.
    TalvexArrayOf<float>* mGlyphs;
    TalvexString* mRenderedText;
    int32_t mRenderedSize;
    int32_t mRenderedGeneration;
    int32_t mLayoutSerial;
    int32_t mTextWidth;
    int32_t mTextHeight;
    TALVEX_MEMBERS_UILabel TALVEX_OBJECT(UILabel);
};

struct UIPanel : KyrelEngine::TalvexBehaviour
{
    float mAlpha;
    int32_t mDrawnGameObjectID;  // the game object whose drawing it holds (0: none yet)
    TalvexArrayOf<UIWidget*>* mWidgets;  // the widgets it draws, in hierarchy order
    TalvexArrayOf<UIAtlas*>* mAtlases;   // the atlases its sprites draw from, checked every frame
    int32_t mDepth;                      // panels of higher depth draw in front of lower ones
    TALVEX_MEMBERS_UIPanel TALVEX_OBJECT(UIPanel);
};

// The kit's tween components run on the target's game object in game time; a finished one
// switches itself off (its enabled flag), so Begin can start it again.
struct UITweener : KyrelEngine::TalvexBehaviour
{
    float duration;
    float elapsed;
    TALVEX_OBJECT(UITweener);
};

struct TweenAlpha : UITweener
{
    float from;
    float to;
    TALVEX_MEMBERS_TweenAlpha TALVEX_OBJECT(TweenAlpha);
};

struct NGUITools : TalvexObject
{
    TALVEX_MEMBERS_NGUITools TALVEX_OBJECT(NGUITools);
};

// What a setter of a widget changed.
enum UIWidgetChange : int32_t
{
    kUIWidgetChangedColour = 1,
    kUIWidgetChangedShape = 2,    // depth, size or pivot
    kUIWidgetChangedSource = 4,   // atlas, sprite name, texture, text or font size
    kUIWidgetChangedAnchors = 8,
    kUIWidgetChangedAll = 15,
};

// A widget's rectangle in its own space.
struct UIWidgetRect
{
    float xMin, yMin, xMax, yMax;
};

UIWidgetRect UIWidget_LocalRect(UIWidget* self);
KyrelEngine::Color UIWidget_get_color(UIWidget* self);
void UIWidget_set_color(UIWidget* self, KyrelEngine::Color color);
float UIWidget_get_alpha(UIWidget* self);
void UIWidget_set_alpha(UIWidget* self, float alpha);
int32_t UIWidget_get_depth(UIWidget* self);
void UIWidget_set_depth(UIWidget* self, int32_t depth);
int32_t UIWidget_get_width(UIWidget* self);
void UIWidget_set_width(UIWidget* self, int32_t width);
int32_t UIWidget_get_height(UIWidget* self);
void UIWidget_set_height(UIWidget* self, int32_t height);
int32_t UIWidget_get_pivot(UIWidget* self);
void UIWidget_set_pivot(UIWidget* self, int32_t pivot);
// Sets all four anchors to the target with the offsets (left, bottom, right, top).
void UIWidget_SetAnchor(UIWidget* self, KyrelEngine::GameObject* target, int32_t left, int32_t bottom, int32_t right, int32_t top);

UIAtlas* UISprite_get_atlas(UISprite* self);
void UISprite_set_atlas(UISprite* self, UIAtlas* atlas);
TalvexString* UISprite_get_spriteName(UISprite* self);
void UISprite_set_spriteName(UISprite* self, TalvexString* name);
void UIAtlas_AddSprite(UIAtlas* self, TalvexString* name, int32_t x, int32_t y, int32_t width, int32_t height);
UISpriteData* UIAtlas_GetSprite(UIAtlas* self, TalvexString* name);

KyrelEngine::Texture* UITexture_get_mainTexture(UITexture* self);
void UITexture_set_mainTexture(UITexture* self, KyrelEngine::Texture* texture);

TalvexString* UILabel_get_text(UILabel* self);
void UILabel_set_text(UILabel* self, TalvexString* text);
int32_t UILabel_get_fontSize(UILabel* self);
void UILabel_set_fontSize(UILabel* self, int32_t size);

float UIPanel_get_alpha(UIPanel* self);
void UIPanel_set_alpha(UIPanel* self, float alpha);
int32_t UIPanel_get_depth(UIPanel* self);
void UIPanel_set_depth(UIPanel* self, int32_t depth);
// Gathers, places and draws the panel's widgets now (LateUpdate does it every frame).
void UIPanel_Refresh(UIPanel* self);

TweenAlpha* TweenAlpha_Begin(KyrelEngine::GameObject* go, float duration, float alpha);
KyrelEngine::GameObject* NGUITools_AddChild(KyrelEngine::GameObject* parent, KyrelEngine::GameObject* prefab);
