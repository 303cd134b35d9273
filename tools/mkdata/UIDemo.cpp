/*
 * Builds a level with a cube that reacts to pointer events and, when a script manager is given, an
 * overlay canvas of images and controls. AddUIDemoScene makes the scripts, camera, light, event
 * system and cube; AddDemoCanvas, AddDemoControls and AddDemoNameField then follow, each called at
 * the end of the one before. Events are wired as persistent calls on the one UIDemoLogger instance
 * on the cube, so that instance has to be fetched before the canvas is made. A null object or a
 * failed attach stops the chain, and WriteAll is then not reached.
 */
#include "tools/mkdata/UIDemo.h"
#include <cmath>
#include <cstdio>
#include <vector>
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Physics/Module/PrimitiveColliders.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/TalvexScript.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/RectTransform.h"
#include "scripting/samples/UIDemoLogger.h"
#include "scripting/ui/AutoLayout.h"
#include "scripting/ui/Controls.h"
#include "scripting/ui/EventSystems.h"
#include "scripting/ui/Graphics.h"
#include "scripting/ui/InputField.h"
#include "scripting/ui/Text.h"
#include "tools/mkdata/DemoWriter.h"

namespace
{
namespace ES = KyrelEngine::EventSystems;
namespace EV = KyrelEngine::Events;

namespace UI = KyrelEngine::UI;
using NativeRectTransform = ::UI::RectTransform;
using NativeCanvasRenderer = ::UI::CanvasRenderer;

// A script asset of the UI library's assembly.
TalvexScript* MakeUIScriptAsset(DemoWriter& demo, const char* className, const char* space = "KyrelEngine.EventSystems")
{
    // Takes a plain demo script asset and overwrites its namespace and assembly. The default
    // namespace suits the event scripts; graphics and controls have to pass KyrelEngine.UI.
    TalvexScript* script = MakeDemoScriptAsset(demo, className);
    if (script != nullptr)
    {
        script->m_Namespace = space;
        script->m_AssemblyName = "KyrelEngine.UI.dll";
    }
    return script;
}

// The managed instance of the behaviour AttachDemoScript made last on the game object.
template<typename T>
T* LastScriptInstance(GameObject& gameObject)
{
    // Relies on the script being the last component, so call it before anything else is attached
    // to the object. The casts are unchecked: T has to fit the attached script. A behaviour with
    // no instance gives null.
    TalvexBehaviour* behaviour = static_cast<TalvexBehaviour*>(gameObject.GetComponentAtIndex(gameObject.GetComponentCount() - 1));
    return static_cast<T*>(static_cast<TalvexObject*>(behaviour->GetInstance()));
}

// An entry of the type whose callback calls `method` (no argument) on the target script.
ES::EventTriggerEntry* MakeEntry(ES::EventTriggerType type, KyrelEngine::Object* target, const char* method)
{
    // EventTriggerEntry_New has to supply the callback and its call list, since only the call
    // itself is made here.
    ES::EventTriggerEntry* entry = ES::EventTriggerEntry_New();
    entry->eventID = type;
    EV::PersistentCall* call = EV::PersistentCall_New();
    call->m_Target = target;
    // The method is bound by name, so renaming it in the script is not noticed when this tool is
    // compiled.
    call->m_MethodName = TalvexStringNew(method);
    call->m_Mode = EV::PersistentListenerMode::Void;
    call->m_CallState = EV::KyrelEventCallState::RuntimeOnly;
    TalvexList_Add(entry->callback->m_PersistentCalls->m_Calls, call);
    return entry;
}
// A persistent call of `method` on the target: with no argument, or with the event's own.
EV::PersistentCall* MakeCall(KyrelEngine::Object* target, const char* method, EV::PersistentListenerMode mode)
{
    EV::PersistentCall* call = EV::PersistentCall_New();
    call->m_Target = target;
    call->m_MethodName = TalvexStringNew(method);
    // EventDefined hands over the event's own value and Void passes none, so the mode has to agree
    // with the method's parameters.
    call->m_Mode = mode;
    call->m_CallState = EV::KyrelEventCallState::RuntimeOnly;
    return call;
}
void AddCall(EV::KyrelEventBase* event, KyrelEngine::Object* target, const char* method, EV::PersistentListenerMode mode)
{
    TalvexList_Add(event->m_PersistentCalls->m_Calls, MakeCall(target, method, mode));
}
template<typename T>
T* Managed(Object* object)
{
    // Fields of script instances hold managed references, so a native object has to be turned into
    // its managed counterpart first. The cast to T is unchecked.
    return static_cast<T*>(static_cast<TalvexObject*>(ObjectToScriptingObject(object)));
}

// The canvas's colours: the frame sprite's border and inside.
const ColorRGBAf kFrameBorder(0.9f, 0.2f, 0.1f, 1.0f);
const ColorRGBAf kFrameInside(0.95f, 0.95f, 0.85f, 1.0f);

// A generated texture of the size, each pixel from `paint` (x, y).
template<typename Paint>
Texture2D* MakeDemoTexture(DemoWriter& demo, const char* name, int width, int height, Paint paint)
{
    Texture2D* texture = static_cast<Texture2D*>(demo.Make(kClassID_Texture2D));
    if (texture == nullptr || !texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1))
        return nullptr;
    texture->SetName(name);
    // Pixels are stored row by row, so (x, y) lands at y * width + x, and SetPixels takes the full
    // block for level 0 at once. `paint` is called once for each pixel, with x below width and y
    // below height.
    std::vector<ColorRGBAf> pixels(size_t(width * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[size_t(y * width + x)] = paint(x, y);
    texture->SetPixels(0, 0, width, height, int(pixels.size()), pixels.data(), 0);
    return texture;
}

// A sprite showing the whole texture, with a slicing border (left, bottom, right, top).
Sprite* MakeDemoSprite(DemoWriter& demo, const char* name, Texture2D& texture, const Vector4f& border)
{
    Sprite* sprite = static_cast<Sprite*>(demo.Make(kClassID_Sprite));
    if (sprite == nullptr)
        return nullptr;
    sprite->SetName(name);
    // Both rects cover the full texture, so a 32 x 32 texture gives (0, 0, 32, 32). The border is
    // counted in the same pixels.
    const Rectf rect(0, 0, float(texture.GetDataWidth()), float(texture.GetDataHeight()));
    sprite->m_Rect = rect;
    sprite->m_RD.textureRect = rect;
    sprite->m_RD.texture = PPtr<Texture2D>(&texture);
    sprite->m_Border = border;
    return sprite;
}

// A UI game object: a rect transform of the size at the position (from its parent's centre)
// and a canvas renderer.
GameObject* MakeUIObject(DemoWriter& demo, const char* name, Transform* parent, const Vector2f& position, const Vector2f& size)
{
    // The rect transform serves as the object's transform: AddDemoControls later casts
    // GetTransform() back to NativeRectTransform, which holds only for objects made here.
    GameObject* gameObject = static_cast<GameObject*>(demo.Make(kClassID_GameObject));
    NativeRectTransform* rect = static_cast<NativeRectTransform*>(demo.Make(kClassID_RectTransform));
    if (gameObject == nullptr || rect == nullptr)
        return nullptr;
    gameObject->SetName(name);
    gameObject->AddComponentInternal(*rect);
    rect->SetGameObjectInternal(gameObject);
    // Parenting comes before the layout values: keeping the world position can change the local
    // ones, and the calls below then have the last word.
    if (parent != nullptr)
        rect->SetParent(parent, kWorldPositionStays);
    // Both anchors lie at the parent's centre with no distance between them, so the size delta is
    // the full size and the anchored position is the offset from that centre.
    rect->SetAnchorMin(Vector2f(0.5f, 0.5f));
    rect->SetAnchorMax(Vector2f(0.5f, 0.5f));
    rect->SetSizeDelta(size);
    rect->SetAnchoredPosition(position);
    gameObject->SetActive(true);
    // The canvas object, which has no parent, gets no renderer. Other objects get it here, ahead
    // of their scripts, so a script attached later is still the last component for
    // LastScriptInstance.
    if (parent != nullptr && demo.Attach<NativeCanvasRenderer>(*gameObject, kClassID_CanvasRenderer) == nullptr)
        return nullptr;
    return gameObject;
}

// Script assets made once in AddDemoCanvas and shared by the objects that use them. AddDemoCanvas
// checks the pointers for null before passing the struct on, so the helpers dereference them
// without a test.
struct UIDemoScripts
{
    TalvexScript* image;
    TalvexScript* rawImage;
    TalvexScript* mask;
    TalvexScript* outline;
    TalvexScript* graphicRaycaster;
};

// An image script on the object, showing the sprite; the instance for its other settings.
UI::Image* AttachImage(DemoWriter& demo, GameObject& gameObject, const UIDemoScripts& scripts, TalvexManager* scripting, Sprite* sprite)
{
    // Without a manager there is no instance to set up, so that case counts as a failure too.
    if (!AttachDemoScript(demo, gameObject, *scripts.image, scripting) || scripting == nullptr)
        return nullptr;
    UI::Image* image = LastScriptInstance<UI::Image>(gameObject);
    // A null sprite is allowed: the button, the slider's track and the list's rows pass none and
    // set just the colour.
    image->m_Sprite = sprite != nullptr ? static_cast<KyrelEngine::Sprite*>(static_cast<TalvexObject*>(ObjectToScriptingObject(sprite))) : nullptr;
    return image;
}

// The name field: a light box holding the label and the grey "Name" placeholder, inset by 8
// units; the logger gives both texts their font at start and hears the end of each edit.
bool AddDemoNameField(DemoWriter& demo, TalvexManager* scripting, Transform* root, const UIDemoScripts& scripts, UIDemoLogger* logger)
{
    TalvexScript* fieldScript = MakeUIScriptAsset(demo, "InputField", "KyrelEngine.UI");
    TalvexScript* textScript = MakeUIScriptAsset(demo, "Text", "KyrelEngine.UI");
    if (fieldScript == nullptr || textScript == nullptr)
        return false;
    // The texts are centred in the box, so this leaves 8 units free at the left and right and 4
    // above and below.
    const Vector2f inner(kUIDemoFieldSize.x - 16.0f, kUIDemoFieldSize.y - 8.0f);
    GameObject* fieldObject = MakeUIObject(demo, "Name Field", root, kUIDemoFieldCentre, kUIDemoFieldSize);
    UI::Image* box = fieldObject != nullptr ? AttachImage(demo, *fieldObject, scripts, scripting, nullptr) : nullptr;
    GameObject* labelObject = fieldObject != nullptr ? MakeUIObject(demo, "Text", fieldObject->GetTransform(), Vector2f(0, 0), inner) : nullptr;
    GameObject* holderObject = fieldObject != nullptr ? MakeUIObject(demo, "Placeholder", fieldObject->GetTransform(), Vector2f(0, 0), inner) : nullptr;
    // The field's image went on before the InputField script, so the InputField is the last
    // component when its instance is read below, and the image is reached through `box`. The null
    // tests stand first because the attaches dereference the objects.
    if (box == nullptr || labelObject == nullptr || holderObject == nullptr || !AttachDemoScript(demo, *labelObject, *textScript, scripting) ||
        !AttachDemoScript(demo, *holderObject, *textScript, scripting) || !AttachDemoScript(demo, *fieldObject, *fieldScript, scripting))
        return false;
    box->m_Color = KyrelEngine::Color{0.95f, 0.95f, 0.95f, 1.0f};
    UI::Text* label = LastScriptInstance<UI::Text>(*labelObject);
    UI::Text* placeholder = LastScriptInstance<UI::Text>(*holderObject);
    for (UI::Text* text : {label, placeholder})
    {
        text->m_FontData.m_FontSize = kUIDemoFieldFontSize;
        text->m_FontData.m_Alignment = UI::TextAnchor_MiddleLeft;
        text->m_FontData.m_RichText = false;
    }
    label->m_Color = KyrelEngine::Color{0.1f, 0.1f, 0.1f, 1.0f};
    placeholder->m_Color = KyrelEngine::Color{0.5f, 0.5f, 0.5f, 1.0f};
    placeholder->m_FontData.m_FontStyle = KyrelEngine::FontStyle_Italic;
    placeholder->m_Text = TalvexStringNew("Name");

    UI::InputField* field = LastScriptInstance<UI::InputField>(*fieldObject);
    field->m_TextComponent = label;
    field->m_Placeholder = placeholder;
    field->m_TargetGraphic = box;
    // The Name preset, as the content type's setter leaves it.
    field->m_ContentType = UI::ContentType_Name;
    // Assigning m_ContentType directly goes round its setter, so this call applies the type and
    // has to come after the assignment.
    field->EnforceContentType();
    field->m_HideMobileInput = true;
    AddCall(field->m_EndEdit, logger, "OnNameEntered", EV::PersistentListenerMode::EventDefined);
    logger->nameTexts = TalvexArrayNewOf<UI::Text*>(2);
    TalvexArraySet<UI::Text*>(logger->nameTexts, 0, label);
    TalvexArraySet<UI::Text*>(logger->nameTexts, 1, placeholder);
    return true;
}

// The controls: a button, a toggle group of A and B, a slider and a clamped scroll rect over 20
// items in a vertical layout group, all calling the cube's logger.
bool AddDemoControls(DemoWriter& demo, TalvexManager* scripting, Transform* root, const UIDemoScripts& scripts, Sprite* frame,
                     UIDemoLogger* logger)
{
    TalvexScript* button = MakeUIScriptAsset(demo, "Button", "KyrelEngine.UI");
    TalvexScript* toggle = MakeUIScriptAsset(demo, "Toggle", "KyrelEngine.UI");
    TalvexScript* toggleGroup = MakeUIScriptAsset(demo, "ToggleGroup", "KyrelEngine.UI");
    TalvexScript* slider = MakeUIScriptAsset(demo, "Slider", "KyrelEngine.UI");
    TalvexScript* scrollRect = MakeUIScriptAsset(demo, "ScrollRect", "KyrelEngine.UI");
    TalvexScript* vertical = MakeUIScriptAsset(demo, "VerticalLayoutGroup", "KyrelEngine.UI");
    // The six assets are checked together before an object is made, so the steps below can
    // dereference them.
    if (button == nullptr || toggle == nullptr || toggleGroup == nullptr || slider == nullptr || scrollRect == nullptr || vertical == nullptr)
        return false;

    GameObject* buttonObject = MakeUIObject(demo, "Button", root, Vector2f(kUIDemoButtonCentre.x, kUIDemoButtonCentre.y), Vector2f(120, 40));
    UI::Image* buttonImage = buttonObject != nullptr ? AttachImage(demo, *buttonObject, scripts, scripting, nullptr) : nullptr;
    if (buttonImage == nullptr || !AttachDemoScript(demo, *buttonObject, *button, scripting))
        return false;
    buttonImage->m_Color = KyrelEngine::Color{kUIDemoButtonColour.r, kUIDemoButtonColour.g, kUIDemoButtonColour.b, 1.0f};
    AddCall(LastScriptInstance<UI::Button>(*buttonObject)->m_OnClick, logger, "OnButtonClicked", EV::PersistentListenerMode::Void);

    GameObject* groupObject = MakeUIObject(demo, "Toggles", root, Vector2f(-220, -40), Vector2f(120, 40));
    if (groupObject == nullptr || !AttachDemoScript(demo, *groupObject, *toggleGroup, scripting))
        return false;
    UI::ToggleGroup* group = LastScriptInstance<UI::ToggleGroup>(*groupObject);
    // Both arrays are read with the same index, so A reports to OnToggleA and B to OnToggleB.
    const char* const names[2] = {"A", "B"};
    const char* const methods[2] = {"OnToggleA", "OnToggleB"};
    for (int i = 0; i < 2; ++i)
    {
        // At 40 wide and 30 from the centre, the toggles cover -50 to -10 and 10 to 50 of a group
        // that reaches from -60 to 60.
        GameObject* toggleObject = MakeUIObject(demo, names[i], groupObject->GetTransform(), Vector2f(i == 0 ? -30.0f : 30.0f, 0), Vector2f(40, 40));
        GameObject* check = toggleObject != nullptr ? MakeUIObject(demo, "Checkmark", toggleObject->GetTransform(), Vector2f(0, 0), Vector2f(24, 24)) : nullptr;
        UI::Image* checkImage = check != nullptr ? AttachImage(demo, *check, scripts, scripting, nullptr) : nullptr;
        if (checkImage == nullptr || AttachImage(demo, *toggleObject, scripts, scripting, frame) == nullptr ||
            !AttachDemoScript(demo, *toggleObject, *toggle, scripting))
            return false;
        checkImage->m_Color = KyrelEngine::Color{0.1f, 0.5f, 0.1f, 1.0f};
        UI::Toggle* instance = LastScriptInstance<UI::Toggle>(*toggleObject);
        instance->m_Group = group;
        // Only A starts on, so the group begins with a single choice.
        instance->m_IsOn = i == 0;
        // The checkmark sits on a child object, apart from the frame image on the toggle itself,
        // which keeps its own image component.
        instance->graphic = checkImage;
        AddCall(instance->onValueChanged, logger, methods[i], EV::PersistentListenerMode::EventDefined);
    }

    GameObject* sliderObject = MakeUIObject(demo, "Slider", root, Vector2f(kUIDemoSliderCentre.x, kUIDemoSliderCentre.y), Vector2f(kUIDemoSliderWidth, 20));
    UI::Image* track = sliderObject != nullptr ? AttachImage(demo, *sliderObject, scripts, scripting, nullptr) : nullptr;
    GameObject* fillArea = sliderObject != nullptr ? MakeUIObject(demo, "Fill Area", sliderObject->GetTransform(), Vector2f(0, 0), Vector2f(kUIDemoSliderWidth, 20)) : nullptr;
    // Fill gets no size and Handle, below, no height. These are size deltas, counted from the
    // anchors, and the slider is handed both rects through m_FillRect and m_HandleRect.
    GameObject* fill = fillArea != nullptr ? MakeUIObject(demo, "Fill", fillArea->GetTransform(), Vector2f(0, 0), Vector2f(0, 0)) : nullptr;
    GameObject* handleArea = sliderObject != nullptr ? MakeUIObject(demo, "Handle Slide Area", sliderObject->GetTransform(), Vector2f(0, 0), Vector2f(kUIDemoSliderWidth, 20)) : nullptr;
    GameObject* handle = handleArea != nullptr ? MakeUIObject(demo, "Handle", handleArea->GetTransform(), Vector2f(0, 0), Vector2f(20, 0)) : nullptr;
    UI::Image* fillImage = fill != nullptr ? AttachImage(demo, *fill, scripts, scripting, nullptr) : nullptr;
    if (track == nullptr || fillImage == nullptr || handle == nullptr || AttachImage(demo, *handle, scripts, scripting, frame) == nullptr ||
        !AttachDemoScript(demo, *sliderObject, *slider, scripting))
        return false;
    track->m_Color = KyrelEngine::Color{0.3f, 0.3f, 0.3f, 1.0f};
    fillImage->m_Color = KyrelEngine::Color{0.3f, 0.7f, 0.3f, 1.0f};
    UI::Slider* sliderInstance = LastScriptInstance<UI::Slider>(*sliderObject);
    sliderInstance->m_Value = 0.0f;
    sliderInstance->m_FillRect = Managed<KyrelEngine::RectTransform>(fill->GetTransform());
    sliderInstance->m_HandleRect = Managed<KyrelEngine::RectTransform>(handle->GetTransform());
    AddCall(sliderInstance->m_OnValueChanged, logger, "OnSliderMoved", EV::PersistentListenerMode::EventDefined);

    GameObject* list = MakeUIObject(demo, "List", root, Vector2f(kUIDemoListCentre.x, kUIDemoListCentre.y), Vector2f(kUIDemoListSize.x, kUIDemoListSize.y));
    UI::Image* listImage = list != nullptr ? AttachImage(demo, *list, scripts, scripting, nullptr) : nullptr;
    GameObject* content = list != nullptr ? MakeUIObject(demo, "Content", list->GetTransform(), Vector2f(0, 0), Vector2f(kUIDemoListSize.x, kUIDemoListContentHeight)) : nullptr;
    // The list gets its image, then the mask, then the scroll rect, and the ScrollRect has to be
    // last because LastScriptInstance reads it further down. The rows made in between are child
    // objects, so they do not change the list's own components.
    if (listImage == nullptr || content == nullptr || !AttachDemoScript(demo, *list, *scripts.mask, scripting) ||
        !AttachDemoScript(demo, *list, *scrollRect, scripting) || !AttachDemoScript(demo, *content, *vertical, scripting))
        return false;
    listImage->m_Color = KyrelEngine::Color{0.15f, 0.15f, 0.15f, 1.0f};
    NativeRectTransform* contentRect = static_cast<NativeRectTransform*>(content->GetTransform());
    // MakeUIObject centred the content. Moving its anchors and pivot to the top edge makes
    // position (0, 0) put its top at the list's top, with the extra height hanging below. The
    // position is set last because it is measured from the anchors to the pivot.
    contentRect->SetAnchorMin(Vector2f(0.5f, 1.0f));
    contentRect->SetAnchorMax(Vector2f(0.5f, 1.0f));
    contentRect->SetPivot(Vector2f(0.5f, 1.0f));
    contentRect->SetAnchoredPosition(Vector2f(0, 0));
    for (int i = 0; i < kUIDemoListItems; ++i)
    {
        char name[16];
        // Names count from 1. The 16 bytes hold "Item ", a number of up to ten digits and the
        // terminating null.
        snprintf(name, sizeof name, "Item %d", i + 1);
        GameObject* item = MakeUIObject(demo, name, content->GetTransform(), Vector2f(0, 0), Vector2f(kUIDemoListSize.x, 30));
        UI::Image* itemImage = item != nullptr ? AttachImage(demo, *item, scripts, scripting, nullptr) : nullptr;
        if (itemImage == nullptr)
            return false;
        // Even and odd rows differ in shade, so neighbouring rows can be told apart.
        const float shade = i % 2 == 0 ? 0.8f : 0.6f;
        itemImage->m_Color = KyrelEngine::Color{shade, shade, 0.9f, 1.0f};
    }
    UI::ScrollRect* scroll = LastScriptInstance<UI::ScrollRect>(*list);
    scroll->m_Content = Managed<KyrelEngine::RectTransform>(contentRect);
    scroll->m_Horizontal = false;
    scroll->m_MovementType = UI::MovementType_Clamped;
    // This is the same managed object as the scroll rect's content, so the logger sees the rect
    // that scrolls.
    logger->listContent = scroll->m_Content;
    return AddDemoNameField(demo, scripting, root, scripts, logger);
}

// The overlay canvas: a sliced frame, a radial fill, a mask clipping a larger child, an
// outlined disc and a raw image of the banner, hit-tested by a graphic raycaster.
bool AddDemoCanvas(DemoWriter& demo, TalvexManager* scripting, UIDemoLogger* logger)
{
    // Filled by position, so the order has to follow the struct's fields. They share one type, and
    // a swap would compile and attach the wrong script.
    const UIDemoScripts scripts{MakeUIScriptAsset(demo, "Image", "KyrelEngine.UI"), MakeUIScriptAsset(demo, "RawImage", "KyrelEngine.UI"),
                                MakeUIScriptAsset(demo, "Mask", "KyrelEngine.UI"), MakeUIScriptAsset(demo, "Outline", "KyrelEngine.UI"),
                                MakeUIScriptAsset(demo, "GraphicRaycaster", "KyrelEngine.UI")};
    if (scripts.image == nullptr || scripts.rawImage == nullptr || scripts.mask == nullptr || scripts.outline == nullptr || scripts.graphicRaycaster == nullptr)
        return false;
    // The painted border is 4 pixels wide, columns and rows 0 to 3 and 28 to 31, and equals the
    // border given to MakeDemoSprite below. If one changes the other has to follow, or slicing
    // would cut through the painted edge.
    Texture2D* frameTexture = MakeDemoTexture(demo, "UI Frame", 32, 32, [](int x, int y) {
        return x < 4 || y < 4 || x >= 28 || y >= 28 ? kFrameBorder : kFrameInside;
    });
    Texture2D* discTexture = MakeDemoTexture(demo, "UI Disc", 32, 32, [](int x, int y) {
        // Measured from the pixel's centre to the texture's middle at (16, 16). In row 16, pixel 0
        // lies 15.5 to the side and stays clear, while pixel 1 at 14.5 is painted, which leaves a
        // clear rim one pixel wide.
        const float dx = float(x) + 0.5f - 16.0f, dy = float(y) + 0.5f - 16.0f;
        return dx * dx + dy * dy <= 15.0f * 15.0f ? ColorRGBAf(0.2f, 0.6f, 0.95f, 1.0f) : ColorRGBAf(0, 0, 0, 0);
    });
    Texture2D* bannerTexture = MakeDemoTexture(demo, "UI Banner", 64, 32, [](int x, int y) {
        // Dividing by the last index makes red run from 0 in column 0 to 1 in column 63, and blue
        // from 0 in row 0 to 1 in row 31.
        return ColorRGBAf(float(x) / 63.0f, 0.3f, float(y) / 31.0f, 1.0f);
    });
    if (frameTexture == nullptr || discTexture == nullptr || bannerTexture == nullptr)
        return false;
    Sprite* frame = MakeDemoSprite(demo, "UI Frame", *frameTexture, Vector4f(4, 4, 4, 4));
    Sprite* disc = MakeDemoSprite(demo, "UI Disc", *discTexture, Vector4f(0, 0, 0, 0));
    if (frame == nullptr || disc == nullptr || MakeDemoSprite(demo, "UI Banner", *bannerTexture, Vector4f(0, 0, 0, 0)) == nullptr)
        return false;

    GameObject* canvasObject = MakeUIObject(demo, "Canvas", nullptr, Vector2f(0, 0), Vector2f(640, 480));
    Canvas* canvas = canvasObject != nullptr ? demo.Attach<Canvas>(*canvasObject, kClassID_Canvas) : nullptr;
    if (canvas == nullptr || !AttachDemoScript(demo, *canvasObject, *scripts.graphicRaycaster, scripting))
        return false;
    canvas->SetRenderMode(Canvas::kScreenSpaceOverlay);
    Transform* root = canvasObject->GetTransform();

    GameObject* sliced = MakeUIObject(demo, "Sliced Frame", root, Vector2f(kUIDemoSlicedCentre.x, kUIDemoSlicedCentre.y), Vector2f(kUIDemoSlicedSize.x, kUIDemoSlicedSize.y));
    // Image pointers are kept as they are made, because a mask attached later takes the last place
    // on its object and LastScriptInstance would no longer find the image.
    UI::Image* slicedImage = sliced != nullptr ? AttachImage(demo, *sliced, scripts, scripting, frame) : nullptr;
    GameObject* filled = MakeUIObject(demo, "Radial Fill", root, Vector2f(0, 140), Vector2f(100, 100));
    UI::Image* fillImage = filled != nullptr ? AttachImage(demo, *filled, scripts, scripting, frame) : nullptr;
    GameObject* maskObject = MakeUIObject(demo, "Mask", root, Vector2f(200, 140), Vector2f(80, 80));
    UI::Image* maskImage = maskObject != nullptr ? AttachImage(demo, *maskObject, scripts, scripting, frame) : nullptr;
    // Seen from the mask's centre the child covers -30 to 90 on both axes and the mask -40 to 40,
    // so the part left after clipping is at most 70 x 70, from -30 to 40.
    GameObject* clipped = maskObject != nullptr ? MakeUIObject(demo, "Clipped", maskObject->GetTransform(), Vector2f(30, 30), Vector2f(120, 120)) : nullptr;
    GameObject* outlined = MakeUIObject(demo, "Outlined Disc", root, Vector2f(-200, -140), Vector2f(80, 80));
    GameObject* raw = MakeUIObject(demo, "Raw Banner", root, Vector2f(200, -140), Vector2f(128, 64));
    if (slicedImage == nullptr || fillImage == nullptr || maskImage == nullptr || clipped == nullptr || outlined == nullptr || raw == nullptr ||
        AttachImage(demo, *clipped, scripts, scripting, disc) == nullptr || AttachImage(demo, *outlined, scripts, scripting, disc) == nullptr ||
        !AttachDemoScript(demo, *maskObject, *scripts.mask, scripting) || !AttachDemoScript(demo, *outlined, *scripts.outline, scripting) ||
        !AttachDemoScript(demo, *raw, *scripts.rawImage, scripting))
        return false;
    slicedImage->m_Type = UI::ImageType_Sliced;
    fillImage->m_Type = UI::ImageType_Filled;
    fillImage->m_FillMethod = UI::FillMethod_Radial360;
    // A quarter of the full turn, 90 of 360 degrees.
    fillImage->m_FillAmount = 0.25f;
    // Outline was attached after the disc's image, so it is the last component. It is read as
    // UI::Shadow, which is enough for the two effect fields set here.
    UI::Shadow* outline = LastScriptInstance<UI::Shadow>(*outlined);
    outline->m_EffectColor = KyrelEngine::Color{0.1f, 0.1f, 0.1f, 1.0f};
    outline->m_EffectDistance = KyrelEngine::Vector2{3.0f, -3.0f};
    UI::RawImage* rawImage = LastScriptInstance<UI::RawImage>(*raw);
    rawImage->m_Texture = static_cast<KyrelEngine::Texture*>(static_cast<TalvexObject*>(ObjectToScriptingObject(bannerTexture)));
    return AddDemoControls(demo, scripting, root, scripts, frame, logger);
}
} // namespace

// With a null `scripting` the trigger's entries and the canvas are left out, and the rest of the
// level can still be written. With a manager, a missing instance is an error.
bool AddUIDemoScene(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath, TalvexManager* scripting)
{
    DemoWriter demo(writer, made, firstPath);
    TalvexScript* logger = MakeDemoScriptAsset(demo, "UIDemoLogger");
    TalvexScript* trigger = MakeUIScriptAsset(demo, "EventTrigger");
    TalvexScript* raycaster = MakeUIScriptAsset(demo, "PhysicsRaycaster");
    TalvexScript* system = MakeUIScriptAsset(demo, "EventSystem");
    TalvexScript* touch = MakeUIScriptAsset(demo, "TouchInputModule");
    bool ok = logger != nullptr && trigger != nullptr && raycaster != nullptr && system != nullptr && touch != nullptr;

    Camera* camera = ok ? AddDemoCamera(demo, Vector3f(0.0f, 1.0f, -6.0f), ColorRGBA(0.1f, 0.1f, 0.2f, 1.0f)) : nullptr;
    // The physics raycaster goes on the camera's object, and the cube below gets a BoxCollider for
    // its rays to hit.
    ok = camera != nullptr && AttachDemoScript(demo, *camera->GetGameObject(), *raycaster, scripting);
    ok = ok && AddDemoLight(demo) != nullptr;

    GameObject* events = ok ? demo.MakeGameObject("EventSystem", Vector3f(0.0f, 0.0f, 0.0f)) : nullptr;
    ok = events != nullptr && AttachDemoScript(demo, *events, *system, scripting) && AttachDemoScript(demo, *events, *touch, scripting);

    Material* lit = ok ? demo.MakeMaterial(DemoLitShader()) : nullptr;
    ok = ok && AddMeshObject(demo, "Cube", Vector3f(0.0f, 1.0f, 0.0f), MakeCubeMesh(demo), lit);
    // AddMeshObject reports only success or failure, so the cube is fetched as the last game
    // object, before another one is made.
    GameObject* cube = ok ? demo.LastGameObject() : nullptr;
    ok = ok && cube != nullptr && demo.Attach<BoxCollider>(*cube, kClassID_BoxCollider) != nullptr &&
         AttachDemoScript(demo, *cube, *logger, scripting);
    // Has to be read before the EventTrigger is attached: after that the last component is the
    // trigger, and this lookup would return the wrong instance.
    KyrelEngine::Object* loggerInstance = ok && scripting != nullptr ? LastScriptInstance<KyrelEngine::Object>(*cube) : nullptr;
    ok = ok && AttachDemoScript(demo, *cube, *trigger, scripting);
    if (ok && scripting != nullptr)
    {
        ES::EventTrigger* triggerInstance = LastScriptInstance<ES::EventTrigger>(*cube);
        if (loggerInstance == nullptr || triggerInstance == nullptr)
        {
            fprintf(stderr, "kyrel-mkdata: the UI demo's scripts have no instances\n");
            return false;
        }
        // Replaces the trigger's list, so it holds exactly these four entries: a click and the
        // three stages of a drag.
        triggerInstance->delegates = TalvexList_New<ES::EventTriggerEntry*>();
        TalvexList_Add(triggerInstance->delegates, MakeEntry(ES::EventTriggerType_PointerClick, loggerInstance, "OnClicked"));
        TalvexList_Add(triggerInstance->delegates, MakeEntry(ES::EventTriggerType_BeginDrag, loggerInstance, "OnDragBegun"));
        TalvexList_Add(triggerInstance->delegates, MakeEntry(ES::EventTriggerType_Drag, loggerInstance, "OnDragged"));
        TalvexList_Add(triggerInstance->delegates, MakeEntry(ES::EventTriggerType_EndDrag, loggerInstance, "OnDragEnded"));
    }
    // The logger goes back through the managed base to its own type, because the canvas helpers
    // fill in its listContent and nameTexts. A failure in the canvas fails the whole level.
    ok = ok && (scripting == nullptr || AddDemoCanvas(demo, scripting, static_cast<UIDemoLogger*>(static_cast<TalvexObject*>(loggerInstance))));
    if (!ok)
        fprintf(stderr, "kyrel-mkdata: cannot make the UI demo\n");
    return ok && demo.WriteAll();
}
