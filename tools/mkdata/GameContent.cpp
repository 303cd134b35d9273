#include "tools/mkdata/GameContent.h"
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/GameObjectQueries.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/TextAsset.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Physics/Module/CharacterController.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Settings/ResourceManager.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Talvex/ScriptingManager.h"
#include "Runtime/Utilities/DataFolders.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "Runtime/Talvex/TalvexScript.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/TextMesh.h"
#include "Runtime/Physics/Module/PrimitiveColliders.h"
#include "Runtime/Animation/Clip/Animation.h"
#include "game/GameNames.h"
#include "game/JsonRecords.h"
#include "game/Masters.h"
#include "game/SaveFixtures.h"
#include "platform/ios/PlatformInfo.h"
#include "scripting/widgetkit/WidgetKit.h"
#include "talvex/TalvexRuntime.h"
#include "tools/lib/GameMasterTexts.h"
#include "tools/lib/GameRoomFrame.h"
#include "tools/mkdata/DemoWriter.h"
#include "tools/mkdata/GameDanger.h"
#include "tools/mkdata/GameExtras.h"
#include "tools/mkdata/GameScenes.h"
#include "tools/mkdata/GameRoomPieces.h"
#include "tools/mkdata/GameStory.h"

namespace gamecontent
{
const char* const kResourcesFile = "resources.assets";
const char* const kRoomFile = GameNames::kRoomScene;

namespace
{
// The layers the room's cameras split the scene by.
const int kUILayer = 5;
const int kItemLayer = 8;
const int kIgnoreRaycastLayer = 2;
// The hall around the raised corner: its own light reaches only this layer, so the corner keeps
// the main light's look.
const int kHallLayer = 9;
// The opaque queue the hall draws in: after the room's objects (2000).
const int kBehindRoomQueue = 2100;
const char* const kHallLayerName = "Hall";
// The HUD's design screen: the player's default screen.
const int kHudWidth = 640;
const int kHudHeight = 480;
// The HUD's drawing order: backdrops, icons, then text.
const int32_t kHudBackdropDepth = 0;
const int32_t kHudIconDepth = 1;
const int32_t kHudLabelDepth = 2;
// Levels 0 to 98.
const int kLevelCount = 99;
// The sound manager's tones: short, quiet, each its own pitch.
const double kToneSeconds = 0.15;
const int kToneRate = 22050;
// The built-in resources' row of the built-in font's material, which text meshes draw with.
const int32_t kBuiltinFontMaterialRow = 10100;
// The dictionary plates' letter size, in the units of the slot that holds a plate.
const float kDictPlateCharacterSize = 0.13f;
// The dictionary's grid on a page, seen from its camera (5.55 in front of the stage, the page's
// x at the screen's middle): slots of this scale, cells this far apart, the first row's centre
// this high.
const float kDictSlotScale = 0.55f;
const float kDictColumnStep = 2.2f;
const float kDictRowStep = 2.1f;
const float kDictRowTop = -0.85f;
// The sub-screens' two tabs along the top, in the HUD's pixels: above the back button and left of
// the points box.
const float kScreenTabX[2] = {-215.0f, -45.0f};
const float kScreenTabY = 200.0f;
const int32_t kScreenTabWidth = 160;
const int32_t kScreenTabHeight = 40;

// The one appear point of the test data (0: the game's own tables).
int s_OnlyAppearPoint = 0;
// The room's debug ghost, acting on every visit it can (0: the visits' own draws).
int32_t s_DebugGhost = 0;

// ---- Scripted objects ----

// Writes a value into the field of that name of the behaviour's managed instance.
bool SetField(TalvexBehaviour& behaviour, const char* name, const void* value, size_t size)
{
    ScriptingObjectPtr instance = behaviour.GetInstance();
    ScriptingFieldPtr field = instance != nullptr ? GetScriptingFieldByName(behaviour.GetClass(), name) : nullptr;
    if (field == nullptr)
    {
        fprintf(stderr, "kyrel-mkdata: the script has no instance with a field \"%s\"\n", name);
        return false;
    }
    memcpy(reinterpret_cast<uint8_t*>(instance) + GetScriptingFieldOffset(field), value, size);
    return true;
}

// A reference field: the object's managed twin (a script's own instance for a behaviour).
bool SetReference(TalvexBehaviour& behaviour, const char* name, Object* object)
{
    ScriptingObjectPtr twin = object != nullptr ? ObjectToScriptingObject(object) : nullptr;
    return object != nullptr && twin != nullptr && SetField(behaviour, name, &twin, sizeof(twin));
}

bool SetTable(TalvexBehaviour& behaviour, const char* name, int (*valueAt)(int level))
{
    TalvexArrayOf<int32_t>* table = TalvexArrayNewOf<int32_t>(kLevelCount);
    for (int level = 0; level < kLevelCount; ++level)
        TalvexArrayAt(table, level) = valueAt(level);
    return SetField(behaviour, name, &table, sizeof(table));
}

// The behaviour running the script (the asset made on first use in this file) on the object.
TalvexBehaviour* AttachScript(DemoWriter& demo, GameObject& gameObject, const char* className, TalvexManager* scripting,
                              std::vector<std::pair<std::string, TalvexScript*>>& scripts)
{
    TalvexScript* script = nullptr;
    for (const auto& entry : scripts)
        if (entry.first == className)
            script = entry.second;
    if (script == nullptr)
    {
        script = MakeDemoScriptAsset(demo, className);
        if (script == nullptr)
            return nullptr;
        scripts.push_back({className, script});
    }
    if (!AttachDemoScript(demo, gameObject, *script, scripting))
        return nullptr;
    return dynamic_cast<TalvexBehaviour*>(gameObject.GetComponentAtIndex(gameObject.GetComponentCount() - 1));
}

// The object's behaviour running the script of that class.
TalvexBehaviour* FindScript(GameObject& gameObject, const char* className)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        if (TalvexBehaviour* behaviour = dynamic_cast<TalvexBehaviour*>(gameObject.GetComponentAtIndex(i)))
            if (behaviour->GetScriptClassName() == className)
                return behaviour;
    return nullptr;
}

void SetTag(GameObject& gameObject, const char* tag)
{
    gameObject.SetTag(uint16_t(FindTagIndex(tag)));
}

AudioSource* AddSoundSource(DemoWriter& demo, GameObject& holder, AudioClip* clip, bool loop)
{
    AudioSource* source = demo.Attach<AudioSource>(holder, kClassID_AudioSource);
    if (source != nullptr)
    {
        source->SetAudioClip(clip);
        source->SetLoop(loop);
        source->SetPlayOnAwake(loop);
    }
    return source;
}

Camera* AddCamera(DemoWriter& demo, const char* name, const Vector3f& position, uint32_t cullingMask, float depth, int clearFlags)
{
    GameObject* holder = demo.MakeGameObject(name, position);
    Camera* camera = holder != nullptr ? demo.Attach<Camera>(*holder, kClassID_Camera) : nullptr;
    if (camera != nullptr)
    {
        camera->SetClearFlags(clearFlags);
        camera->SetBackgroundColor(ColorRGBA(0.08f, 0.06f, 0.12f, 1.0f));
        camera->SetCullingMask(cullingMask);
        camera->SetDepth(depth);
        camera->SetRenderingPath(kRenderPathForward);
    }
    return camera;
}

// A label of the HUD under the parent, its text set by the room at run time.
TalvexBehaviour* AddLabel(DemoWriter& demo, const char* name, GameObject& parent, const Vector3f& position, TalvexManager* scripting,
                          std::vector<std::pair<std::string, TalvexScript*>>& scripts)
{
    GameObject* holder = demo.MakeChild(name, parent, position);
    return holder != nullptr ? AttachScript(demo, *holder, "UILabel", scripting, scripts) : nullptr;
}

// The label's stored look: its rectangle, pixel size and the text it shows until the room sets one.
bool ShapeLabel(TalvexBehaviour* behaviour, int32_t width, int32_t height, int32_t fontSize, const char* text)
{
    UILabel* label = behaviour != nullptr ? static_cast<UILabel*>(behaviour->GetInstance()) : nullptr;
    if (label == nullptr)
        return false;
    UIWidget_set_width(label, width);
    UIWidget_set_height(label, height);
    UIWidget_set_depth(label, kHudLabelDepth);
    UILabel_set_fontSize(label, fontSize);
    UILabel_set_text(label, TalvexStringNew(text));
    return true;
}

// A sprite of the HUD's atlas under the parent, tinted by the colour.
bool AddHudSprite(DemoWriter& demo, const char* name, GameObject& parent, const Vector3f& position, UIAtlas* atlas, const char* spriteName,
                  int32_t width, int32_t height, int32_t depth, const KyrelEngine::Color& colour, TalvexManager* scripting,
                  std::vector<std::pair<std::string, TalvexScript*>>& scripts)
{
    GameObject* holder = demo.MakeChild(name, parent, position);
    TalvexBehaviour* behaviour = holder != nullptr ? AttachScript(demo, *holder, "UISprite", scripting, scripts) : nullptr;
    UISprite* sprite = behaviour != nullptr ? static_cast<UISprite*>(behaviour->GetInstance()) : nullptr;
    if (sprite == nullptr || atlas == nullptr)
        return false;
    UISprite_set_atlas(sprite, atlas);
    UISprite_set_spriteName(sprite, TalvexStringNew(spriteName));
    UIWidget_set_width(sprite, width);
    UIWidget_set_height(sprite, height);
    UIWidget_set_depth(sprite, depth);
    UIWidget_set_color(sprite, colour);
    return true;
}

// ---- The resource folder ----

struct ResourceEntry
{
    std::string path;
    Object* object;
    // Loaded before the object: the script assets of a prefab's behaviours, whose fields are
    // read only once their script is loaded.
    std::vector<Object*> dependencies = {};
};

// A ghost's see-through material: its own colour in the property the ghosts fade by.
Material* GhostMaterial(DemoWriter& demo, int ghostId)
{
    // Hues around the circle, one per ghost.
    const float hue = float(ghostId - 1) / float(GameNames::kGhostCount) * 6.0f;
    const float x = 1.0f - std::fabs(std::fmod(hue, 2.0f) - 1.0f);
    const float rgb[6][3] = {{1, x, 0}, {x, 1, 0}, {0, 1, x}, {0, x, 1}, {x, 0, 1}, {1, 0, x}};
    const float* c = rgb[int(hue) % 6];
    char colour[64];
    snprintf(colour, sizeof(colour), "(%.3f,%.3f,%.3f,1)", c[0], c[1], c[2]);
    return demo.MakeMaterial(std::string("Shader \"Game/Ghost ") + std::to_string(ghostId) + "\" { Properties { " + GameNames::kGhostColorProperty +
                             " (\"Colour\", Color) = " + colour + " } SubShader { Tags { \"Queue\"=\"Transparent\" } Pass { Blend SrcAlpha OneMinusSrcAlpha ZWrite Off Lighting Off Color [" +
                             GameNames::kGhostColorProperty + "] } } }");
}

// A figure of a ghost: a root of the name with a box of the ghost's material under it (the
// renderers the fading reaches sit one level below the figure).
GameObject* GhostFigure(DemoWriter& demo, const char* name, Mesh* cube, Material* material)
{
    GameObject* figure = demo.MakeGameObject(name, Vector3f(0.0f, 0.0f, 0.0f));
    GameObject* body = figure != nullptr ? demo.MakeChild("Body", *figure, Vector3f(0.0f, 0.8f, 0.0f)) : nullptr;
    if (body == nullptr)
        return nullptr;
    body->GetTransform()->SetLocalScale(Vector3f(0.8f, 1.6f, 0.5f));
    MeshFilter* filter = demo.Attach<MeshFilter>(*body, kClassID_MeshFilter);
    MeshRenderer* renderer = demo.Attach<MeshRenderer>(*body, kClassID_MeshRenderer);
    if (filter == nullptr || renderer == nullptr)
        return nullptr;
    filter->SetSharedMesh(PPtr<Mesh>(cube));
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(material), 0);
    return figure;
}

// The ghosts' prefabs: the base (collider, voice, Ghost), a model per ghost and every act object
// the action table names with its switch on, the pulls' effects and ghost 12's tap object.
bool MakeGhostResources(DemoWriter& demo, TalvexManager* scripting, std::vector<ResourceEntry>& entries, const std::vector<std::string>& masters)
{
    std::vector<std::pair<std::string, TalvexScript*>> scripts;
    GameObject* base = demo.MakeGameObject("Ghost", Vector3f(0.0f, 0.0f, 0.0f));
    if (base == nullptr || demo.Attach<CapsuleCollider>(*base, kClassID_CapsuleCollider) == nullptr ||
        demo.Attach<AudioSource>(*base, kClassID_AudioSource) == nullptr || AttachScript(demo, *base, "Ghost", scripting, scripts) == nullptr)
        return MkdataFail("cannot make the ghost prefab");
    SetTag(*base, GameNames::kGhostTag);
    entries.push_back({GameNames::kGhostBasePrefab, base});
    // The room's ghost slots are made by name at run time: the scripting manager lists their script.
    TalvexScript* slots = MakeDemoScriptAsset(demo, "InRoomGhost");
    if (slots == nullptr)
        return MkdataFail("cannot make the ghost slots' script");
    if (scripting != nullptr)
        scripting->m_Scripts.insert(PPtr<Object>(slots));
    const std::string& ghostText = masters[0];
    const std::string& actionText = masters[2];
    auto* ghosts = static_cast<TalvexArrayOf<GhostData*>*>(JsonRecords_Read(TalvexClassOf<GhostData>(), ghostText.data(), ghostText.size()));
    auto* actions = static_cast<TalvexArrayOf<GhostActionData*>*>(JsonRecords_Read(TalvexClassOf<GhostActionData>(), actionText.data(), actionText.size()));
    Mesh* cube = MakeCubeMesh(demo);
    if (ghosts == nullptr || actions == nullptr || cube == nullptr)
        return MkdataFail("cannot read the ghost tables");
    std::set<std::string> made;
    auto figure = [&](TalvexString* name, Material* material) {
        const std::string text = TalvexStringToUtf8(name);
        if (text.empty() || !made.insert(text).second)
            return true;
        GameObject* object = GhostFigure(demo, text.c_str(), cube, material);
        if (object == nullptr)
            return false;
        entries.push_back({GameNames::kGhostModelFolder + text, object});
        return true;
    };
    for (uintptr_t i = 0; i < ghosts->length; ++i)
    {
        GhostData* ghost = TalvexArrayGet(ghosts, intptr_t(i));
        Material* material = GhostMaterial(demo, ghost->id);
        if (material == nullptr || !figure(ghost->prefabId1, material))
            return MkdataFail("cannot make a ghost model");
        GhostActionData* action = nullptr;
        for (uintptr_t j = 0; j < actions->length && action == nullptr; ++j)
            if (TalvexArrayGet(actions, intptr_t(j))->id == ghost->id)
                action = TalvexArrayGet(actions, intptr_t(j));
        if (action == nullptr)
            continue;
        const std::pair<int32_t, TalvexString*> pairs[] = {
            {action->moveFlg, action->moveObjName}, {action->vibrationFlg, action->vibrationObjName},
            {action->inCameraComeFlg, action->inCameraComeObjName}, {action->inCameraVibrationFlg, action->inCameraVibrationObjName},
            {action->tapComeFlg, action->tapComeObjName}, {action->tapVibrationFlg, action->tapVibrationObjName},
            {action->tapRunFlg, action->tapRunObjName},
        };
        for (const auto& [flag, name] : pairs)
            if (flag == 1 && !figure(name, material))
                return MkdataFail("cannot make a ghost's act object");
        // The opening tutorial switches ghost 1's approach on a tap on.
        if (ghost->id == 1 && !figure(action->tapComeObjName, material))
            return MkdataFail("cannot make a ghost's act object");
    }
    // The dictionary's plates (a text mesh in the built-in font, drawn with the font's material
    // from the built-in resources, its text hanging from its top left) and its models: a figure
    // per ghost by the master's dictionary model name.
    GameObject* plate = demo.MakeGameObject("DictText", Vector3f(0.0f, 0.0f, 0.0f));
    MeshRenderer* plateRenderer = plate != nullptr ? demo.Attach<MeshRenderer>(*plate, kClassID_MeshRenderer) : nullptr;
    TextMesh* plateText = plateRenderer != nullptr ? demo.Attach<TextMesh>(*plate, kClassID_TextMesh) : nullptr;
    if (plateText == nullptr)
        return MkdataFail("cannot make the dictionary's text plate");
    PPtr<Material> fontMaterial;
    fontMaterial.SetInstanceID(GetPersistentManager().GetInstanceIdForPath(kBuiltinResourceFilePath, kBuiltinFontMaterialRow));
    plateRenderer->SetMaterialCount(1);
    plateRenderer->SetMaterial(fontMaterial, 0);
    plateText->m_Anchor = 0;
    plateText->m_CharacterSize = kDictPlateCharacterSize;
    plateText->m_Color = GradientKeyColor(235, 230, 245, 255);
    entries.push_back({GameNames::kDictTextPrefab, plate});
    for (uintptr_t i = 0; i < ghosts->length; ++i)
    {
        GhostData* ghost = TalvexArrayGet(ghosts, intptr_t(i));
        const std::string text = TalvexStringToUtf8(ghost->dictPrefab);
        if (text.empty() || !made.insert(GameNames::kDictModelFolder + text).second)
            continue;
        GameObject* model = GhostFigure(demo, text.c_str(), cube, GhostMaterial(demo, ghost->id));
        if (model == nullptr)
            return MkdataFail("cannot make a dictionary model");
        entries.push_back({GameNames::kDictModelFolder + text, model});
        // The new-ghost notice's picture of the ghost: a square of its shade.
        Texture2D* picture = static_cast<Texture2D*>(demo.Make(kClassID_Texture2D));
        if (picture == nullptr || !picture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1))
            return MkdataFail("cannot make a ghost's picture");
        const float shade = 0.3f + 0.6f * float(ghost->id) / float(GameNames::kDictSlotCount);
        std::vector<ColorRGBAf> pixels(16, ColorRGBAf(shade, 1.0f - shade, 0.8f, 1.0f));
        picture->SetName((text + "Picture").c_str());
        picture->SetPixels(0, 0, 4, 4, int(pixels.size()), pixels.data(), 0);
        entries.push_back({GameNames::kGhostPictureFolder + text, picture});
    }
    const std::pair<const char*, const char*> effects[] = {{GameNames::kGhostEffectA, GameNames::kGhostEffectAPrefab},
                                                           {GameNames::kGhostEffectB, GameNames::kGhostEffectBPrefab},
                                                           {GameNames::kGhostEffectC, GameNames::kGhostEffectCPrefab},
                                                           {GameNames::kGhost12TapObject, GameNames::kGhost12TapPrefab}};
    for (const auto& [name, path] : effects)
    {
        GameObject* effect = demo.MakeGameObject(name, Vector3f(0.0f, 1.0f, 0.0f));
        if (effect == nullptr)
            return MkdataFail("cannot make a ghost effect");
        if (path == GameNames::kGhost12TapPrefab)
            SetTag(*effect, GameNames::kGhost12CleanupTag);
        entries.push_back({path, effect});
    }
    return true;
}

// The fire: a warm square widget on the interface layer with its touch box and its three tweens
// off until it is faded in or pressed; the position tween reports its arrival by name.
bool MakeFirePrefab(DemoWriter& demo, TalvexManager* scripting, std::vector<ResourceEntry>& entries, std::vector<std::pair<std::string, TalvexScript*>>& scripts)
{
    GameObject* fire = demo.MakeGameObject("Fire", Vector3f(0.0f, 0.0f, 0.0f));
    Texture2D* texture = fire != nullptr ? static_cast<Texture2D*>(demo.Make(kClassID_Texture2D)) : nullptr;
    if (texture == nullptr || !texture->InitTexture(8, 8, kTexFormatRGBA32, 0, 1))
        return MkdataFail("cannot make the fire prefab");
    fire->SetLayer(kUILayer);
    SetTag(*fire, GameNames::kFireTag);
    std::vector<ColorRGBAf> pixels(64, ColorRGBAf(1.0f, 0.55f, 0.1f, 1.0f));
    texture->SetName("FireTexture");
    texture->SetPixels(0, 0, 8, 8, int(pixels.size()), pixels.data(), 0);
    TalvexBehaviour* widget = AttachScript(demo, *fire, "UITexture", scripting, scripts);
    TalvexBehaviour* box = widget != nullptr ? AttachScript(demo, *fire, "UITouchBox", scripting, scripts) : nullptr;
    TalvexBehaviour* scale = box != nullptr ? AttachScript(demo, *fire, "TweenScale", scripting, scripts) : nullptr;
    TalvexBehaviour* move = scale != nullptr ? AttachScript(demo, *fire, "TweenPosition", scripting, scripts) : nullptr;
    TalvexBehaviour* fade = move != nullptr ? AttachScript(demo, *fire, "TweenAlpha", scripting, scripts) : nullptr;
    TalvexBehaviour* script = fade != nullptr ? AttachScript(demo, *fire, "Fire", scripting, scripts) : nullptr;
    const int32_t size = 36;
    const float duration = 0.4f;
    const Vector3f small(0.5f, 0.5f, 0.5f);
    const float faded = 0.0f;
    const float bobGate = 0.0f;
    TalvexString* arrival = TalvexStringNew("positionTweenEnded");
    const KyrelEngine::Color transparent{1.0f, 1.0f, 1.0f, 0.0f};
    const bool ok = script != nullptr && SetField(*widget, "mWidth", &size, sizeof(size)) && SetField(*widget, "mHeight", &size, sizeof(size)) &&
                    SetField(*widget, "mColor", &transparent, sizeof(transparent)) && SetReference(*widget, "mTexture", texture) &&
                    SetField(*scale, "duration", &duration, sizeof(duration)) && SetField(*scale, "to", &small, sizeof(small)) &&
                    SetField(*move, "duration", &duration, sizeof(duration)) && SetField(*move, "callWhenFinished", &arrival, sizeof(arrival)) &&
                    SetField(*fade, "duration", &duration, sizeof(duration)) && SetField(*fade, "to", &faded, sizeof(faded)) &&
                    SetField(*script, "bobGate", &bobGate, sizeof(bobGate));
    if (!ok)
        return MkdataFail("cannot make the fire prefab");
    for (TalvexBehaviour* off : {box, scale, move, fade})
        off->SetEnabled(false);
    std::vector<Object*> fireScripts;
    for (const auto& entry : scripts)
        fireScripts.push_back(entry.second);
    entries.push_back({GameNames::kFirePrefab, fire, fireScripts});
    return true;
}

// A see-through material of one colour in the main colour the fades change.
Material* FadingMaterial(DemoWriter& demo, const char* name, const char* colour)
{
    return demo.MakeMaterial(std::string("Shader \"Game/") + name + "\" { Properties { _Color (\"Colour\", Color) = (" + colour +
                             ") } SubShader { Tags { \"Queue\"=\"Transparent\" } Pass { Blend SrcAlpha OneMinusSrcAlpha ZWrite Off Lighting Off Color [_Color] } } }");
}

// A box of the material, scaled, as a child of the parent (or a root when none).
GameObject* Box(DemoWriter& demo, const char* name, GameObject* parent, const Vector3f& position, const Vector3f& scale, Mesh* cube, Material* material)
{
    if (!AddMeshObject(demo, name, position, cube, material))
        return nullptr;
    GameObject* box = demo.LastGameObject();
    if (parent != nullptr)
    {
        box->GetTransform()->SetParent(parent->GetTransform(), kDisableTransformMessages);
        box->GetTransform()->SetLocalPosition(position);
    }
    box->GetTransform()->SetLocalScale(scale);
    return box;
}

// A generated image of one colour.
Texture2D* PlainImage(DemoWriter& demo, const char* name, const ColorRGBAf& colour)
{
    Texture2D* texture = static_cast<Texture2D*>(demo.Make(kClassID_Texture2D));
    if (texture == nullptr || !texture->InitTexture(16, 16, kTexFormatRGBA32, 0, 1))
        return nullptr;
    std::vector<ColorRGBAf> pixels(256, colour);
    texture->SetName(name);
    texture->SetPixels(0, 0, 16, 16, int(pixels.size()), pixels.data(), 0);
    return texture;
}

std::vector<Object*> ScriptsOf(const std::vector<std::pair<std::string, TalvexScript*>>& scripts)
{
    std::vector<Object*> list;
    for (const auto& entry : scripts)
        list.push_back(entry.second);
    return list;
}

// The phenomena's and pickups' prefabs: the blood hands (six hands with the blood tag, shown in
// turn) and the blood, the heal item (a trigger), the charm base and its six models,
// action 4's carriers and carry point, action 3's flash images and action 9's two OMEN images.
bool MakePhenomenaResources(DemoWriter& demo, TalvexManager* scripting, std::vector<ResourceEntry>& entries,
                            std::vector<std::pair<std::string, TalvexScript*>>& scripts)
{
    Mesh* cube = MakeCubeMesh(demo);
    Material* blood = FadingMaterial(demo, "Blood", "0.55,0.02,0.05,1");
    bool ok = cube != nullptr && blood != nullptr;
    GameObject* hands = ok ? demo.MakeGameObject("BloodHand", Vector3f(0.0f, 1.4f, 5.9f)) : nullptr;
    TalvexBehaviour* appear = hands != nullptr ? AttachScript(demo, *hands, "AppearBloodHand", scripting, scripts) : nullptr;
    ok = appear != nullptr;
    for (int i = 1; i <= 6 && ok; ++i)
    {
        const std::string name = "Hand" + std::to_string(i);
        GameObject* hand = Box(demo, name.c_str(), hands, Vector3f(-1.5f + 0.5f * float(i), 0.2f * float(i % 2), 0.0f), Vector3f(0.3f, 0.4f, 0.02f), cube, blood);
        ok = hand != nullptr && SetReference(*appear, ("hand" + std::to_string(i)).c_str(), hand);
        if (ok)
        {
            SetTag(*hand, GameNames::kBloodTag);
            hand->SetActive(false);
        }
    }
    if (ok)
        entries.push_back({GameNames::kBloodHandPrefab, hands, ScriptsOf(scripts)});
    GameObject* stain = ok ? Box(demo, "Blood", nullptr, Vector3f(0.0f, 0.01f, 3.0f), Vector3f(1.0f, 0.01f, 1.0f), cube, blood) : nullptr;
    ok = stain != nullptr && AttachScript(demo, *stain, "BloodEffect", scripting, scripts) != nullptr;
    if (ok)
    {
        SetTag(*stain, GameNames::kBloodTag);
        entries.push_back({GameNames::kBloodPrefab, stain, ScriptsOf(scripts)});
    }
    // The heal item stands on its point: the box rests on it, half its height above.
    Material* green = ok ? FadingMaterial(demo, "HealItem", "0.2,0.9,0.4,1") : nullptr;
    GameObject* heal = green != nullptr ? demo.MakeGameObject("HealItem", Vector3f(0.0f, 0.0f, 0.0f)) : nullptr;
    const Vector3f healSize(0.3f, 0.3f, 0.3f), healRest(0.0f, 0.15f, 0.0f);
    BoxCollider* healTrigger = heal != nullptr && Box(demo, "HealBox", heal, healRest, healSize, cube, green) != nullptr
                                   ? demo.Attach<BoxCollider>(*heal, kClassID_BoxCollider)
                                   : nullptr;
    ok = healTrigger != nullptr && AttachScript(demo, *heal, "Heal", scripting, scripts) != nullptr;
    if (ok)
    {
        healTrigger->SetSize(healSize);
        healTrigger->SetCenter(healRest);
        healTrigger->SetIsTrigger(true);
        SetTag(*heal, GameNames::kHealTag);
        entries.push_back({GameNames::kHealItemPrefab, heal, ScriptsOf(scripts)});
    }
    GameObject* charm = ok ? demo.MakeGameObject("Mayoke", Vector3f(0.0f, 0.2f, 0.0f)) : nullptr;
    BoxCollider* charmTrigger = charm != nullptr ? demo.Attach<BoxCollider>(*charm, kClassID_BoxCollider) : nullptr;
    ok = charmTrigger != nullptr && AttachScript(demo, *charm, "Mayoke", scripting, scripts) != nullptr;
    if (ok)
    {
        charmTrigger->SetIsTrigger(true);
        SetTag(*charm, GameNames::kCharmTag);
        entries.push_back({GameNames::kCharmBasePrefab, charm, ScriptsOf(scripts)});
    }
    const char* const charmColours[6] = {"0.9,0.9,0.2,1", "0.9,0.5,0.1,1", "0.3,0.7,0.9,1", "0.8,0.3,0.8,1", "0.9,0.9,0.9,1", "0.9,0.2,0.2,1"};
    for (int kind = 0; kind < 6 && ok; ++kind)
    {
        const std::string path = GameNames::kCharmModels[kind];
        const std::string name = path.substr(path.rfind('/') + 1);
        Material* colour = FadingMaterial(demo, name.c_str(), charmColours[kind]);
        GameObject* model = colour != nullptr ? Box(demo, name.c_str(), nullptr, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.25f, 0.25f, 0.05f), cube, colour) : nullptr;
        ok = model != nullptr;
        if (ok)
            entries.push_back({path, model});
    }
    for (const char* path : {GameNames::kCarrier13Prefab, GameNames::kCarrier19Prefab})
    {
        const std::string name = std::string(path).substr(std::string(path).rfind('/') + 1);
        GameObject* carrier = ok ? demo.MakeGameObject(name.c_str(), Vector3f(0.0f, 0.0f, 0.0f)) : nullptr;
        ok = carrier != nullptr && demo.MakeChild(GameNames::kCarryPointChild, *carrier, Vector3f(0.0f, 0.0f, 0.0f)) != nullptr;
        if (ok)
            entries.push_back({path, carrier});
    }
    GameObject* point = ok ? demo.MakeGameObject("CarryPoint", Vector3f(0.0f, 0.0f, 0.0f)) : nullptr;
    ok = point != nullptr;
    if (ok)
        entries.push_back({GameNames::kCarryPointPrefab, point});
    const char* const flashes[] = {GameNames::kFlashImage6, GameNames::kFlashImage7, GameNames::kFlashImage15, GameNames::kFlashImage27, GameNames::kFlashImage34};
    for (const char* flash : flashes)
    {
        Texture2D* image = ok ? PlainImage(demo, flash, ColorRGBAf(0.9f, 0.9f, 0.95f, 1.0f)) : nullptr;
        ok = image != nullptr;
        if (ok)
            entries.push_back({std::string(GameNames::kImageFolder) + flash, image});
    }
    // The OMEN images: dark red and black squares of the interface, faded in by the action.
    const ColorRGBAf omenColours[2] = {ColorRGBAf(0.6f, 0.0f, 0.0f, 1.0f), ColorRGBAf(0.05f, 0.05f, 0.05f, 1.0f)};
    for (int i = 0; i < 2 && ok; ++i)
    {
        GameObject* omen = demo.MakeGameObject(GameNames::kOmenImages[i], Vector3f(0.0f, 0.0f, 0.0f));
        Texture2D* image = omen != nullptr ? PlainImage(demo, (std::string(GameNames::kOmenImages[i]) + "Texture").c_str(), omenColours[i]) : nullptr;
        TalvexBehaviour* widget = image != nullptr ? (omen->SetLayer(kUILayer), AttachScript(demo, *omen, "UITexture", scripting, scripts)) : nullptr;
        const int32_t width = 240, height = 160;
        const KyrelEngine::Color transparent{1.0f, 1.0f, 1.0f, 0.0f};
        ok = widget != nullptr && SetField(*widget, "mWidth", &width, sizeof(width)) && SetField(*widget, "mHeight", &height, sizeof(height)) &&
             SetField(*widget, "mColor", &transparent, sizeof(transparent)) && SetReference(*widget, "mTexture", image);
        if (ok)
            entries.push_back({std::string(GameNames::kImageFolder) + GameNames::kOmenImages[i], omen, ScriptsOf(scripts)});
    }
    return ok || MkdataFail("cannot make the phenomena's prefabs");
}

// The tap's spray and the banish's effect (plain holders where the effects stand), and the
// banish voices: one clip per name, the tones above the sound manager's.
bool MakeBanishResources(DemoWriter& demo, std::vector<ResourceEntry>& entries)
{
    for (const char* path : {GameNames::kSprayEffectPrefab, GameNames::kBanishEffectPrefab})
    {
        const std::string name = std::string(path).substr(std::string(path).rfind('/') + 1);
        GameObject* effect = demo.MakeGameObject(name.c_str(), Vector3f(0.0f, 0.0f, 0.0f));
        if (effect == nullptr)
            return MkdataFail("cannot make an effect prefab");
        entries.push_back({path, effect});
    }
    for (int voice = 1; voice <= GameNames::kBanishVoiceCount; ++voice)
    {
        const std::string name = GameNames::kBanishVoicePrefix + std::to_string(voice);
        AudioClip* clip = static_cast<AudioClip*>(demo.Make(kClassID_AudioClip));
        if (clip == nullptr)
            return MkdataFail("cannot make a banish voice");
        clip->SetName(name.c_str());
        const std::vector<uint8_t> wav = MakeDemoToneWav(2300.0 + 40.0 * voice, 0.2, kToneRate, int(kToneSeconds * kToneRate));
        clip->InitFromMemory(wav.data(), wav.size(), false, false, 0, 20, 2);
        entries.push_back({GameNames::kBanishVoiceFolder + name, clip});
    }
    return true;
}

// ---- The scenario's objects: the message panel, the talk picture, the fade panel, the level-up
// window ----

using ScriptList = std::vector<std::pair<std::string, TalvexScript*>>;

// What the HUD's controller refers to of the scenario's objects.
struct ScenarioObjects
{
    GameObject* messagePanel = nullptr;
    GameObject* haze = nullptr;
    GameObject* hazeFace = nullptr;
    GameObject* bkPanel = nullptr;
};

// Widget depths: the fade panel over the HUD, the message panel over it, the tap catcher in
// front of all; the level-up window's own panel (of a higher panel depth) draws in front of the HUD's.
const int32_t kFadeDepth = 25;
const int32_t kMessageDepth = 30;
const int32_t kFrontTapDepth = 40;
const int32_t kWindowDepth = 50;
// The room's control buttons: a column at the screen's right edge, in the HUD's pixels.
const float kScreenButtonX = 280.0f;
const float kScreenButtonTop = 150.0f;
const float kScreenButtonStep = 64.0f;
const int32_t kScreenButtonSize = 56;
// The points box's middle: left of the column, clear of its buttons.
const float kPointBoxX = 150.0f;
// The presence marks' height: under the column's last button.
const float kPresenceMarkY = -222.0f;
// The column's and the back button's distance from their edges of the screen.
const int32_t kScreenButtonInset = kHudWidth / 2 - int32_t(kScreenButtonX) - kScreenButtonSize / 2;
const int32_t kScreenBackDepth = 530;
// Below the fires (depth 0), which a banish may scatter over the column: a press there takes the
// fire.
const int32_t kScreenButtonDepth = -1;

// A widget's shared look: size, depth and colour.
bool ShapeWidget(TalvexBehaviour* behaviour, int32_t width, int32_t height, int32_t depth, const KyrelEngine::Color& colour)
{
    UIWidget* widget = behaviour != nullptr ? static_cast<UIWidget*>(behaviour->GetInstance()) : nullptr;
    if (widget == nullptr)
        return false;
    UIWidget_set_width(widget, width);
    UIWidget_set_height(widget, height);
    UIWidget_set_depth(widget, depth);
    UIWidget_set_color(widget, colour);
    return true;
}

// The HUD's widgets stand at the screen's edges at any aspect: a widget anchored to a side of the
// HUD panel (whose rectangle is the screen's, the room's HUD fitting its root to the screen)
// keeps `inset` pixels from that edge of the screen; its other sides keep its size, and its
// height stays where it was placed.
enum class ScreenEdge
{
    Left,
    Right,
};
bool AnchorToScreenEdge(TalvexBehaviour* behaviour, GameObject& hudPanel, ScreenEdge edge, int32_t inset)
{
    UIWidget* widget = behaviour != nullptr ? static_cast<UIWidget*>(behaviour->GetInstance()) : nullptr;
    if (widget == nullptr)
        return false;
    UIAnchorPoint* anchor = edge == ScreenEdge::Left ? widget->leftAnchor : widget->rightAnchor;
    anchor->target = static_cast<KyrelEngine::Transform*>(ObjectToScriptingObject(hudPanel.GetTransform()));
    anchor->relative = edge == ScreenEdge::Left ? 0.0f : 1.0f;
    anchor->absolute = edge == ScreenEdge::Left ? inset : -inset;
    return true;
}

// The same for a widget (pivot in its middle) placed on the HUD panel for the 640 x 480 screen:
// it keeps the distance from the given edge at which it stands there.
bool AnchorWhereItStands(TalvexBehaviour* behaviour, GameObject& hudPanel, ScreenEdge edge)
{
    UIWidget* widget = behaviour != nullptr ? static_cast<UIWidget*>(behaviour->GetInstance()) : nullptr;
    if (widget == nullptr || behaviour->GetGameObject() == nullptr)
        return false;
    const float x = behaviour->GetGameObject()->GetTransform()->GetLocalPosition().x;
    const float half = 0.5f * float(widget->mWidth);
    const float inset = edge == ScreenEdge::Left ? x - half + 0.5f * float(kHudWidth) : 0.5f * float(kHudWidth) - x - half;
    return AnchorToScreenEdge(behaviour, hudPanel, edge, int32_t(std::lround(inset)));
}

// A scene button: a click on the object sends the message to the target's scripts.
bool AddButtonMessage(DemoWriter& demo, GameObject& button, GameObject& target, const char* message, TalvexManager* scripting, ScriptList& scripts)
{
    TalvexBehaviour* box = AttachScript(demo, button, "UITouchBox", scripting, scripts);
    TalvexBehaviour* wiring = box != nullptr ? AttachScript(demo, button, "UIButtonMessage", scripting, scripts) : nullptr;
    TalvexString* name = TalvexStringNew(message);
    return wiring != nullptr && SetReference(*wiring, "target", &target) && SetField(*wiring, "functionName", &name, sizeof(name));
}

// A label of the given look under the parent.
bool AddShapedLabel(DemoWriter& demo, const char* name, GameObject& parent, const Vector3f& position, int32_t width, int32_t height,
                    int32_t fontSize, int32_t depth, const char* text, TalvexManager* scripting, ScriptList& scripts)
{
    TalvexBehaviour* label = AddLabel(demo, name, parent, position, scripting, scripts);
    return ShapeLabel(label, width, height, fontSize, text) && (static_cast<UIWidget*>(label->GetInstance())->mDepth = depth, true);
}

// A button's or bar's words: a label over its middle, inside its rectangle (width x height),
// drawn over it at the depth given.
bool AddCaption(DemoWriter& demo, GameObject& widget, const char* text, int32_t width, int32_t height, int32_t fontSize, int32_t depth,
                TalvexManager* scripting, ScriptList& scripts)
{
    return AddShapedLabel(demo, "Caption", widget, Vector3f(0.0f, 0.0f, 0.0f), width, height, fontSize, depth, text, scripting, scripts);
}

// A quad facing the camera with texture coordinates over the whole texture.
Mesh* MakeTexturedQuad(DemoWriter& demo)
{
    Mesh* mesh = static_cast<Mesh*>(demo.Make(kClassID_Mesh));
    if (mesh == nullptr)
        return nullptr;
    mesh->SetName("Talk Quad");
    const Vector3f positions[4] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
    const Vector2f uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    mesh->SetVertices(positions, 4);
    mesh->SetUv(0, uvs, 4);
    const uint32_t indices[6] = {0, 2, 1, 0, 3, 2};
    mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles);
    return mesh;
}

// The talk picture's sheet: four frames in a 2 x 2 grid, each a face of its own colour (frame A
// at the offset (0, 0), the bottom left), shown a quarter at a time.
Material* MakeTalkSheet(DemoWriter& demo)
{
    Texture2D* sheet = static_cast<Texture2D*>(demo.Make(kClassID_Texture2D));
    if (sheet == nullptr || !sheet->InitTexture(64, 64, kTexFormatRGBA32, 0, 1))
        return nullptr;
    const ColorRGBAf faces[4] = {ColorRGBAf(0.85f, 0.75f, 0.95f, 1.0f), ColorRGBAf(0.95f, 0.7f, 0.7f, 1.0f), ColorRGBAf(0.7f, 0.9f, 0.75f, 1.0f),
                                 ColorRGBAf(0.95f, 0.9f, 0.6f, 1.0f)};
    std::vector<ColorRGBAf> pixels(64 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const int frame = (x / 32) + 2 * (y / 32);
            const int fx = x % 32, fy = y % 32;
            // Two eyes and a mouth, darker, on the frame's face.
            const bool eye = fy >= 18 && fy < 22 && ((fx >= 9 && fx < 13) || (fx >= 19 && fx < 23));
            const bool mouth = fy >= 8 && fy < 10 + frame && fx >= 11 && fx < 21;
            pixels[size_t(y * 64 + x)] = eye || mouth ? ColorRGBAf(0.15f, 0.1f, 0.2f, 1.0f) : faces[frame];
        }
    sheet->SetName("TalkSheet");
    sheet->SetPixels(0, 0, 64, 64, int(pixels.size()), pixels.data(), 0);
    Material* material = demo.MakeMaterial("Shader \"Game/Talk Picture\" { Properties { _MainTex (\"Sheet\", 2D) = \"white\" {} } SubShader { Tags { "
                                           "\"Queue\"=\"Transparent\" } Pass { ZWrite Off Lighting Off SetTexture [_MainTex] { combine texture } } } }");
    if (material == nullptr)
        return nullptr;
    KyrelTexEnv quarter;
    quarter.m_Scale = Vector2f(0.5f, 0.5f);
    quarter.m_Texture = PPtr<Texture>(sheet);
    material->GetSavedProperties().m_TexEnvs[FastPropertyName().Init("_MainTex")] = quarter;
    return material;
}

// The names a talk window gives its parts (the room's are looked up by name; the exchange's
// window has names of its own).
struct TalkWindowNames
{
    const char* backdrop;
    const char* label;
    const char* const* marks;
    const char* catcher;
};
const TalkWindowNames kRoomTalkWindow = {GameNames::kObjectMessageBackdrop, GameNames::kObjectMessageLabel, GameNames::kObjectTalkerMarks,
                                         GameNames::kObjectFrontTapPanel};

// A talk window on the object (165 pixels below the screen's middle), hidden: MessageController
// with the backdrop as its tap area, the label, five talker marks and the tap catcher in front
// of the screen.
bool AddTalkWindow(DemoWriter& demo, GameObject& window, const TalkWindowNames& names, UIAtlas* atlas, TalvexManager* scripting, ScriptList& scripts)
{
    TalvexBehaviour* controller = AttachScript(demo, window, "MessageController", scripting, scripts);
    bool ok = controller != nullptr;
    GameObject* backdrop = ok ? demo.MakeChild(names.backdrop, window, Vector3f(0.0f, 0.0f, 0.0f)) : nullptr;
    TalvexBehaviour* backdropSprite = backdrop != nullptr ? AttachScript(demo, *backdrop, "UISprite", scripting, scripts) : nullptr;
    // Nearly opaque: the words read as well over the lit room (the ending's talk) as over the dark.
    ok = backdropSprite != nullptr && ShapeWidget(backdropSprite, 600, 130, kMessageDepth, KyrelEngine::Color{0.05f, 0.03f, 0.1f, 0.9f}) &&
         AddButtonMessage(demo, *backdrop, window, "onClick", scripting, scripts);
    if (ok)
    {
        UISprite* sprite = static_cast<UISprite*>(backdropSprite->GetInstance());
        UISprite_set_atlas(sprite, atlas);
        UISprite_set_spriteName(sprite, TalvexStringNew(GameNames::kWhiteSprite));
    }
    TalvexBehaviour* label = ok ? AddLabel(demo, names.label, window, Vector3f(30.0f, 0.0f, 0.0f), scripting, scripts) : nullptr;
    ok = ShapeLabel(label, 500, 110, 18, "") && (static_cast<UIWidget*>(label->GetInstance())->mDepth = kMessageDepth + 2, true) &&
         SetReference(*controller, "messageLabel", label);
    // The talkers' marks: one colour each, at the panel's left.
    const KyrelEngine::Color talkerColours[5] = {{0.9f, 0.8f, 1.0f, 1.0f}, {1.0f, 0.6f, 0.6f, 1.0f}, {0.6f, 0.9f, 0.6f, 1.0f}, {0.6f, 0.7f, 1.0f, 1.0f},
                                                 {1.0f, 0.9f, 0.4f, 1.0f}};
    const char* const markFields[5] = {"talker01Obj", "talker02Obj", "talker03Obj", "talker04Obj", "talker05Obj"};
    for (int i = 0; i < 5 && ok; ++i)
    {
        ok = AddHudSprite(demo, names.marks[i], window, Vector3f(-265.0f, 20.0f, 0.0f), atlas, GameNames::kWhiteSprite, 44,
                          44, kMessageDepth + 1, talkerColours[i], scripting, scripts);
        GameObject* mark = ok ? demo.LastGameObject() : nullptr;
        ok = mark != nullptr && SetReference(*controller, markFields[i], mark);
        if (ok)
            mark->SetActive(false);
    }
    // The tap catcher covers the screen (the panel sits 165 below its middle).
    GameObject* catcher = ok ? demo.MakeChild(names.catcher, window, Vector3f(0.0f, 165.0f, 0.0f)) : nullptr;
    TalvexBehaviour* catcherSprite = catcher != nullptr ? AttachScript(demo, *catcher, "UISprite", scripting, scripts) : nullptr;
    ok = catcherSprite != nullptr && ShapeWidget(catcherSprite, kHudWidth, kHudHeight, kFrontTapDepth, KyrelEngine::Color{0.0f, 0.0f, 0.0f, 0.01f}) &&
         AddButtonMessage(demo, *catcher, window, "onClick", scripting, scripts) && SetReference(*controller, "frontTapPanel", catcher);
    if (ok)
    {
        UISprite* sprite = static_cast<UISprite*>(catcherSprite->GetInstance());
        UISprite_set_atlas(sprite, atlas);
        UISprite_set_spriteName(sprite, TalvexStringNew(GameNames::kWhiteSprite));
        catcher->SetActive(false);
        window.SetActive(false);
    }
    return ok;
}

// The new-ghost notice: a backdrop, the ghost's name and text, its picture and the OK button
// that sends the notice off (onClickNewGhostWindow on the notice). OK lies where the message
// panel's taps land (160 below the middle), so a player reading on finds it.
bool MakeNewGhostNoticePrefab(DemoWriter& demo, TalvexManager* scripting, std::vector<ResourceEntry>& entries, ScriptList& scripts)
{
    GameObject* notice = demo.MakeGameObject(GameNames::kObjectNewGhostNotice, Vector3f(0.0f, 0.0f, 0.0f));
    Texture2D* white = notice != nullptr ? static_cast<Texture2D*>(demo.Make(kClassID_Texture2D)) : nullptr;
    if (white == nullptr || !white->InitTexture(4, 4, kTexFormatRGBA32, 0, 1))
        return MkdataFail("cannot make the new-ghost notice");
    std::vector<ColorRGBAf> pixels(16, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    white->SetName("NoticeWhite");
    white->SetPixels(0, 0, 4, 4, int(pixels.size()), pixels.data(), 0);
    notice->SetLayer(kUILayer);
    TalvexBehaviour* script = AttachScript(demo, *notice, "onClickNewGhostWindow", scripting, scripts);
    bool ok = script != nullptr;
    auto picture = [&](const char* name, const Vector3f& at, int32_t width, int32_t height, int32_t depth, const KyrelEngine::Color& colour) -> GameObject* {
        GameObject* holder = ok ? demo.MakeChild(name, *notice, at) : nullptr;
        TalvexBehaviour* widget = holder != nullptr ? AttachScript(demo, *holder, "UITexture", scripting, scripts) : nullptr;
        ok = widget != nullptr && ShapeWidget(widget, width, height, depth, colour) && SetReference(*widget, "mTexture", white);
        return ok ? holder : nullptr;
    };
    picture("NoticeBackdrop", Vector3f(0.0f, -20.0f, 0.0f), 460, 370, kWindowDepth, KyrelEngine::Color{0.1f, 0.08f, 0.2f, 0.95f});
    picture(GameNames::kNewGhostNoticePicture, Vector3f(-140.0f, 40.0f, 0.0f), 128, 128, kWindowDepth + 1, KyrelEngine::Color{1.0f, 1.0f, 1.0f, 1.0f});
    ok = ok && AddShapedLabel(demo, "NoticeTitle", *notice, Vector3f(0.0f, 135.0f, 0.0f), 400, 30, 20, kWindowDepth + 2, "A new ghost in the dictionary", scripting, scripts) &&
         AddShapedLabel(demo, GameNames::kNewGhostNoticeName, *notice, Vector3f(60.0f, 90.0f, 0.0f), 260, 32, 22, kWindowDepth + 2, "", scripting, scripts) &&
         AddShapedLabel(demo, GameNames::kNewGhostNoticeText, *notice, Vector3f(60.0f, 20.0f, 0.0f), 260, 110, 16, kWindowDepth + 2, "", scripting, scripts);
    GameObject* button = picture(GameNames::kNewGhostNoticeOK, Vector3f(0.0f, -160.0f, 0.0f), 160, 44, kWindowDepth + 1, KyrelEngine::Color{0.35f, 0.3f, 0.5f, 1.0f});
    ok = ok && button != nullptr && AddButtonMessage(demo, *button, *notice, "onNewGhostOKClick", scripting, scripts) &&
         AddShapedLabel(demo, "NoticeOKLabel", *button, Vector3f(0.0f, 0.0f, 0.0f), 140, 32, 20, kWindowDepth + 3, "OK", scripting, scripts);
    if (!ok)
        return MkdataFail("cannot make the new-ghost notice");
    entries.push_back({GameNames::kNewGhostNoticePrefab, notice});
    return true;
}

// The heal tip, made under the popup parent (the HUD's pixels) by the first heal item taken: a
// panel with a title, what heal items do and the OK button that closes it (HealTipWindow on the
// tip), clear of the control column at the right.
bool MakeHealTipPrefab(DemoWriter& demo, TalvexManager* scripting, std::vector<ResourceEntry>& entries, ScriptList& scripts)
{
    GameObject* tip = demo.MakeGameObject("HealTip", Vector3f(0.0f, 0.0f, 0.0f));
    Texture2D* white = tip != nullptr ? static_cast<Texture2D*>(demo.Make(kClassID_Texture2D)) : nullptr;
    if (white == nullptr || !white->InitTexture(4, 4, kTexFormatRGBA32, 0, 1))
        return MkdataFail("cannot make the heal tip");
    std::vector<ColorRGBAf> pixels(16, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    white->SetName("HealTipWhite");
    white->SetPixels(0, 0, 4, 4, int(pixels.size()), pixels.data(), 0);
    tip->SetLayer(kUILayer);
    bool ok = AttachScript(demo, *tip, "HealTipWindow", scripting, scripts) != nullptr;
    auto picture = [&](const char* name, const Vector3f& at, int32_t width, int32_t height, int32_t depth, const KyrelEngine::Color& colour) -> GameObject* {
        GameObject* holder = ok ? demo.MakeChild(name, *tip, at) : nullptr;
        TalvexBehaviour* widget = holder != nullptr ? AttachScript(demo, *holder, "UITexture", scripting, scripts) : nullptr;
        ok = widget != nullptr && ShapeWidget(widget, width, height, depth, colour) && SetReference(*widget, "mTexture", white);
        return ok ? holder : nullptr;
    };
    picture("HealTipBackdrop", Vector3f(0.0f, 0.0f, 0.0f), 440, 250, kWindowDepth, KyrelEngine::Color{0.1f, 0.08f, 0.2f, 0.95f});
    // The heal item's green box beside the text, as the player saw it in the room.
    picture("HealTipPicture", Vector3f(-160.0f, 20.0f, 0.0f), 56, 56, kWindowDepth + 1, KyrelEngine::Color{0.2f, 0.9f, 0.4f, 1.0f});
    ok = ok && AddShapedLabel(demo, "HealTipTitle", *tip, Vector3f(0.0f, 95.0f, 0.0f), 400, 30, 22, kWindowDepth + 2, "Heal items", scripting, scripts) &&
         AddShapedLabel(demo, "HealTipText", *tip, Vector3f(40.0f, 20.0f, 0.0f), 300, 80, 16, kWindowDepth + 2,
                        "Heal items give her a heart back.\nTap a green box in the room\nto take it.", scripting, scripts);
    GameObject* button = picture("HealTipOK", Vector3f(0.0f, -80.0f, 0.0f), 160, 44, kWindowDepth + 1, KyrelEngine::Color{0.35f, 0.3f, 0.5f, 1.0f});
    ok = ok && button != nullptr && AddButtonMessage(demo, *button, *tip, "closeWindow", scripting, scripts) &&
         AddShapedLabel(demo, "HealTipOKLabel", *button, Vector3f(0.0f, 0.0f, 0.0f), 140, 32, 20, kWindowDepth + 3, "OK", scripting, scripts);
    if (!ok)
        return MkdataFail("cannot make the heal tip");
    entries.push_back({GameNames::kHealTipPrefab, tip, ScriptsOf(scripts)});
    return true;
}

// The room's scenario objects under the HUD's panel: the fade panel, the message panel (backdrop
// as its tap area, label, five talker marks, the tap catcher in front of the room), the talk
// picture, all hidden until the scenario shows them; and the level-up sound.
bool MakeScenarioObjects(DemoWriter& demo, GameObject& hudPanel, UIAtlas* atlas, const std::vector<AudioClip*>& clips, TalvexManager* scripting,
                         ScriptList& scripts, ScenarioObjects& made)
{
    // The fade panel dims the room rather than hiding it: the tutorial shows it from its first
    // step, and the room behind it (the ghost, the fires) stays in view until a chapter hides it.
    const KyrelEngine::Color black{0.0f, 0.0f, 0.0f, 0.7f};
    made.bkPanel = demo.MakeChild(GameNames::kObjectBkPanel, hudPanel, Vector3f(0.0f, 0.0f, 0.0f));
    bool ok = made.bkPanel != nullptr &&
              AddHudSprite(demo, "BlackPanelSprite", *made.bkPanel, Vector3f(0.0f, 0.0f, 0.0f), atlas, GameNames::kWhiteSprite, kHudWidth, kHudHeight,
                           kFadeDepth, black, scripting, scripts);
    made.messagePanel = ok ? demo.MakeChild(GameNames::kObjectMessagePanel, hudPanel, Vector3f(0.0f, -165.0f, 0.0f)) : nullptr;
    ok = made.messagePanel != nullptr && AddTalkWindow(demo, *made.messagePanel, kRoomTalkWindow, atlas, scripting, scripts);
    if (ok)
        made.bkPanel->SetActive(false);
    // The talk picture: a quad of 150 pixels above the panel's left end.
    made.haze = ok ? demo.MakeChild(GameNames::kObjectHaze, hudPanel, Vector3f(-220.0f, -10.0f, 0.0f)) : nullptr;
    made.hazeFace = made.haze != nullptr ? demo.MakeChild(GameNames::kObjectHazeFace, *made.haze, Vector3f(0.0f, 0.0f, 0.0f)) : nullptr;
    Mesh* quad = made.hazeFace != nullptr ? MakeTexturedQuad(demo) : nullptr;
    Material* sheet = quad != nullptr ? MakeTalkSheet(demo) : nullptr;
    MeshFilter* filter = sheet != nullptr ? demo.Attach<MeshFilter>(*made.hazeFace, kClassID_MeshFilter) : nullptr;
    MeshRenderer* renderer = filter != nullptr ? demo.Attach<MeshRenderer>(*made.hazeFace, kClassID_MeshRenderer) : nullptr;
    ok = renderer != nullptr;
    if (ok)
    {
        made.hazeFace->GetTransform()->SetLocalScale(Vector3f(150.0f, 150.0f, 1.0f));
        filter->SetSharedMesh(PPtr<Mesh>(quad));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Material>(sheet), 0);
        made.haze->SetActive(false);
    }
    GameObject* sound = ok ? demo.MakeGameObject(GameNames::kObjectLevelUpSound, Vector3f(0.0f, 1.4f, 0.0f)) : nullptr;
    return (sound != nullptr && AddSoundSource(demo, *sound, clips[30], false) != nullptr) || MkdataFail("cannot make the scenario's objects");
}

// The HUD controller's references to the scenario's objects.
bool SetScenarioReferences(TalvexBehaviour& hud, const ScenarioObjects& made)
{
    return SetReference(hud, "messageArea", made.messagePanel) && SetReference(hud, "HazeObj", made.haze) &&
           SetReference(hud, "HazeFace", made.hazeFace) && SetReference(hud, "BkPanel", made.bkPanel);
}

// The level-up window: its own interface root and panel in front of the HUD's, a backdrop, a
// title, the next-level part, the six pairs of messages (a caption and its picture, all at the
// same place: a level-up leaves at most one pair) and the close button.
bool MakeLevelUpWindowPrefab(DemoWriter& demo, TalvexManager* scripting, std::vector<ResourceEntry>& entries, ScriptList& scripts)
{
    GameObject* window = demo.MakeGameObject(GameNames::kObjectLevelUpWindow, Vector3f(0.0f, 0.0f, 0.0f));
    Texture2D* white = window != nullptr ? static_cast<Texture2D*>(demo.Make(kClassID_Texture2D)) : nullptr;
    if (white == nullptr || !white->InitTexture(4, 4, kTexFormatRGBA32, 0, 1))
        return MkdataFail("cannot make the level-up window");
    std::vector<ColorRGBAf> pixels(16, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    white->SetName("WindowWhite");
    white->SetPixels(0, 0, 4, 4, int(pixels.size()), pixels.data(), 0);
    window->SetLayer(kUILayer);
    TalvexBehaviour* root = AttachScript(demo, *window, "UIRoot", scripting, scripts);
    TalvexBehaviour* panel = root != nullptr ? AttachScript(demo, *window, "UIPanel", scripting, scripts) : nullptr;
    TalvexBehaviour* script = panel != nullptr ? AttachScript(demo, *window, "LevelUpWindow", scripting, scripts) : nullptr;
    const int32_t inFront = 1;
    bool ok = script != nullptr && SetField(*root, "manualWidth", &kHudWidth, sizeof(kHudWidth)) &&
              SetField(*root, "manualHeight", &kHudHeight, sizeof(kHudHeight)) && SetField(*panel, "mDepth", &inFront, sizeof(inFront));
    auto picture = [&](const char* name, const Vector3f& at, int32_t width, int32_t height, int32_t depth, const KyrelEngine::Color& colour) -> GameObject* {
        GameObject* holder = ok ? demo.MakeChild(name, *window, at) : nullptr;
        TalvexBehaviour* widget = holder != nullptr ? AttachScript(demo, *holder, "UITexture", scripting, scripts) : nullptr;
        ok = widget != nullptr && ShapeWidget(widget, width, height, depth, colour) && SetReference(*widget, "mTexture", white);
        return ok ? holder : nullptr;
    };
    auto caption = [&](const char* name, const Vector3f& at, int32_t fontSize, int32_t depth, const char* text) -> GameObject* {
        ok = ok && AddShapedLabel(demo, name, *window, at, 400, 32, fontSize, depth, text, scripting, scripts);
        return ok ? demo.LastGameObject() : nullptr;
    };
    // Behind the window and over the whole screen at any aspect, a touch box that draws nothing
    // takes the taps the window does not: nothing of the room behind it (its column, its fires)
    // answers while the window is open. It lies just over the fires, under the message panel's
    // parts, which a chapter may show with the window.
    GameObject* blocker = ok ? demo.MakeChild("LvUpBlocker", *window, Vector3f(0.0f, 0.0f, 0.0f)) : nullptr;
    TalvexBehaviour* blockerWidget = blocker != nullptr ? AttachScript(demo, *blocker, "UIWidget", scripting, scripts) : nullptr;
    ok = blockerWidget != nullptr && ShapeWidget(blockerWidget, 4 * kHudWidth, 2 * kHudHeight, 1, KyrelEngine::Color{1.0f, 1.0f, 1.0f, 1.0f}) &&
         AttachScript(demo, *blocker, "UITouchBox", scripting, scripts) != nullptr;
    picture("LvUpBackdrop", Vector3f(0.0f, 0.0f, 0.0f), 440, 320, kWindowDepth, KyrelEngine::Color{0.12f, 0.08f, 0.22f, 0.95f});
    caption("LvUpTitle", Vector3f(0.0f, 120.0f, 0.0f), 30, kWindowDepth + 2, "LEVEL UP!");
    GameObject* next = caption(GameNames::kObjectLevelUpNext, Vector3f(0.0f, -70.0f, 0.0f), 16, kWindowDepth + 2, "More fires bring the next level");
    ok = ok && next != nullptr && SetReference(*script, "upObj", next);
    // Each pair: what the level brings, and a picture of its colour.
    const struct
    {
        const char* text;
        KyrelEngine::Color colour;
    } pairs[6] = {
        {"One more ghost may visit at once", {0.9f, 0.25f, 0.3f, 1.0f}}, {"A new charm may appear", {0.3f, 0.8f, 0.4f, 1.0f}},
        {"Your spray grows stronger", {0.3f, 0.5f, 0.95f, 1.0f}},       {"", {0.5f, 0.5f, 0.5f, 1.0f}},
        {"The ghosts grow bolder", {0.95f, 0.6f, 0.2f, 1.0f}},          {"A new chapter begins", {0.75f, 0.4f, 0.95f, 1.0f}},
    };
    for (int i = 0; i < 6 && ok; ++i)
    {
        caption(GameNames::kLevelUpWindowObjects[2 * i], Vector3f(0.0f, 60.0f, 0.0f), 20, kWindowDepth + 2, pairs[i].text);
        picture(GameNames::kLevelUpWindowObjects[2 * i + 1], Vector3f(0.0f, 0.0f, 0.0f), 64, 64, kWindowDepth + 1, pairs[i].colour);
    }
    GameObject* close = picture(GameNames::kObjectLevelUpClose, Vector3f(0.0f, -120.0f, 0.0f), 160, 44, kWindowDepth + 1,
                                KyrelEngine::Color{0.35f, 0.3f, 0.5f, 1.0f});
    ok = ok && close != nullptr && AddButtonMessage(demo, *close, *window, "closeWindow", scripting, scripts) &&
         AddShapedLabel(demo, "LvUpCloseLabel", *close, Vector3f(0.0f, 0.0f, 0.0f), 140, 32, 20, kWindowDepth + 3, "OK", scripting, scripts);
    if (!ok)
        return MkdataFail("cannot make the level-up window");
    entries.push_back({GameNames::kLevelUpWindowPrefab, window});
    return true;
}

const DangerKit kDangerKit{AttachScript, SetField, SetReference, AddSoundSource};

bool MakeResources(DemoWriter& demo, TalvexManager* scripting, std::vector<ResourceEntry>& entries, std::vector<AudioClip*>& clips)
{
    const std::vector<std::string> texts = GameMasterTexts(s_OnlyAppearPoint);
    for (size_t i = 0; i < texts.size(); ++i)
    {
        TextAsset* table = static_cast<TextAsset*>(demo.Make(kClassID_TextAsset));
        if (table == nullptr)
            return MkdataFail("cannot make a master table");
        const std::string path = GameNames::kMasterPaths[i];
        table->SetName(path.substr(path.rfind('/') + 1).c_str());
        table->SetText(EngineString(texts[i].c_str()));
        entries.push_back({path, table});
    }
    int index = 0;
    for (const GameNames::SoundClipName& sound : GameNames::kSoundClips)
    {
        AudioClip* clip = static_cast<AudioClip*>(demo.Make(kClassID_AudioClip));
        if (clip == nullptr)
            return MkdataFail("cannot make a sound clip");
        clip->SetName(sound.key);
        const std::vector<uint8_t> wav = MakeDemoToneWav(200.0 + 20.0 * index++, 0.2, kToneRate, int(kToneSeconds * kToneRate));
        clip->InitFromMemory(wav.data(), wav.size(), false, false, 0, 20, 2);
        entries.push_back({sound.path, clip});
        clips.push_back(clip);
    }
    std::vector<std::pair<std::string, TalvexScript*>> scripts;
    GameObject* soundManager = demo.MakeGameObject(GameNames::kObjectSoundManager, Vector3f(0.0f, 0.0f, 0.0f));
    if (soundManager == nullptr || AttachScript(demo, *soundManager, "SoundManager", scripting, scripts) == nullptr)
        return MkdataFail("cannot make the sound manager prefab");
    SetTag(*soundManager, GameNames::kSoundManagerTag);
    entries.push_back({GameNames::kSoundManagerPrefab, soundManager});
    std::vector<std::pair<std::string, Object*>> danger;
    if (!MakeDangerResources(demo, kDangerKit, scripting, scripts, danger))
        return MkdataFail("cannot make the life, item window and shot prefabs");
    if (!MakeStoryResources(demo, kDangerKit, scripting, scripts, danger))
        return false;
    for (const auto& [path, object] : danger)
        entries.push_back({path, object, ScriptsOf(scripts)});
    std::vector<gamescenes::Resource> scenes;
    const bool ok = MakeGhostResources(demo, scripting, entries, texts) && MakeFirePrefab(demo, scripting, entries, scripts) && MakeBanishResources(demo, entries) &&
                    MakeLevelUpWindowPrefab(demo, scripting, entries, scripts) && MakeNewGhostNoticePrefab(demo, scripting, entries, scripts) &&
                    MakeHealTipPrefab(demo, scripting, entries, scripts) && MakePhenomenaResources(demo, scripting, entries, scripts) &&
                    gamescenes::MakeSceneResources(demo, scripting, scenes);
    for (const gamescenes::Resource& scene : scenes)
        entries.push_back({scene.path, scene.object, scene.dependencies});
    return ok;
}

// ---- The room ----

// A vertex-lit material of one colour (its shader named after it).
Material* RoomMaterial(DemoWriter& demo, const char* name, const char* colour)
{
    return demo.MakeMaterial(std::string("Shader \"Game/Room ") + name + "\" { SubShader { Pass { Tags { \"LightMode\"=\"Vertex\" } Material { Diffuse (" +
                             colour + ",1) Ambient (" + colour + ",1) } Lighting On } } }");
}

int MaxLifeAt(int level) { return 3 + level / 10; }
int HealChanceAt(int level) { return 60 - level / 3; }
int AttackAt(int level) { return 1 + level / 5; }

// The room camera's holder on the rig.
const char* const kCameraMountName = "CameraMount";

// A holder under the parent with an empty child of each name.
GameObject* ControlGroup(DemoWriter& demo, const char* name, GameObject& parent, const char* const* children, size_t count)
{
    GameObject* group = demo.MakeChild(name, parent, Vector3f(0.0f, 0.0f, 0.0f));
    for (size_t i = 0; i < count && group != nullptr; ++i)
        if (demo.MakeChild(children[i], *group, Vector3f(0.0f, 0.0f, 0.0f)) == nullptr)
            return nullptr;
    return group;
}

// An opaque material of one colour for the dictionary's stage, unlit (the stage stands apart
// from the room's lights).
Material* DictStageMaterial(DemoWriter& demo, const char* name, const char* colour)
{
    return demo.MakeMaterial(std::string("Shader \"Game/") + name + "\" { Properties { _Color (\"Colour\", Color) = (" + colour +
                             ",1) } SubShader { Pass { Lighting Off Color [_Color] } } }");
}

// The screens' shared header, the dictionary's root (tabs, groups, frame) and the exchange's
// root under the screen object; the dictionary stage (36 slots six a page 10 apart from the
// first page's camera x, the charm area, the detail anchor); the switch sound and the two
// screens' music; UIDict on the screen object, off until its mode.
bool AddDictionaryScreen(DemoWriter& demo, TalvexManager* scripting, std::vector<std::pair<std::string, TalvexScript*>>& scripts, GameObject& screen,
                         UIAtlas* atlas, Camera& dictCamera, Mesh* cube, const std::vector<AudioClip*>& clips)
{
    GameObject* header = ControlGroup(demo, GameNames::kObjectScreenHeader, screen, GameNames::kScreenHeaderChildren, std::size(GameNames::kScreenHeaderChildren));
    const char* const rootChildren[] = {GameNames::kDictGhostTab, GameNames::kDictMayokeTab, GameNames::kDictGhostGroup, GameNames::kDictMayokeGroup,
                                        GameNames::kDictDetailGroup, GameNames::kDictFrame[0], GameNames::kDictFrame[1]};
    GameObject* root = header != nullptr ? ControlGroup(demo, GameNames::kObjectDictRoot, screen, rootChildren, std::size(rootChildren)) : nullptr;
    GameObject* exchange = root != nullptr ? ControlGroup(demo, GameNames::kObjectExchangeRoot, screen, GameNames::kExchangeRootChildren,
                                                          std::size(GameNames::kExchangeRootChildren))
                                           : nullptr;
    bool ok = exchange != nullptr;
    // The tabs' sprites (the active one is drawn on top) and their buttons.
    const KyrelEngine::Color tabColour{0.25f, 0.25f, 0.35f, 0.9f};
    const struct
    {
        const char* tab;
        const char* sprite;
        const char* call;
        float x;
        const char* caption;
    } tabs[] = {{GameNames::kDictGhostTab, GameNames::kObjectDictGhostTabSprite, "setGhostMode", kScreenTabX[0], "Ghosts"},
                {GameNames::kDictMayokeTab, GameNames::kObjectDictMayokeTabSprite, "setMayokeMode", kScreenTabX[1], "Charms"}};
    for (const auto& tab : tabs)
    {
        Transform* holder = ok ? root->GetTransform()->FindDescendantByPath(tab.tab) : nullptr;
        ok = holder != nullptr &&
             AddHudSprite(demo, tab.sprite, *holder->GetGameObject(), Vector3f(tab.x, kScreenTabY, 0.0f), atlas, GameNames::kWhiteSprite, kScreenTabWidth,
                          kScreenTabHeight, 500, tabColour, scripting, scripts);
        GameObject* made = ok ? demo.LastGameObject() : nullptr;
        ok = ok && AddButtonMessage(demo, *made, screen, tab.call, scripting, scripts) &&
             AddCaption(demo, *made, tab.caption, kScreenTabWidth - 8, kScreenTabHeight - 6, 18, 502, scripting, scripts);
    }
    // The exchange's items group: per kind its button with a hidden owned mark and its
    // confirmation group, and the talisman tab's sprite.
    Transform* items = ok ? exchange->GetTransform()->FindDescendantByPath(GameNames::kExchangeRootChildren[1]) : nullptr;
    ok = items != nullptr;
    for (int i = 0; i < 6 && ok; ++i)
    {
        GameObject* button = demo.MakeChild(GameNames::kExchangeItemButtons[i], *items->GetGameObject(), Vector3f(-250.0f + 100.0f * float(i % 3), 0.0f, 0.0f));
        GameObject* owned = button != nullptr ? demo.MakeChild(GameNames::kExchangeOwnedMark, *button, Vector3f(0.0f, 28.0f, 0.0f)) : nullptr;
        ok = owned != nullptr && demo.MakeChild(GameNames::kExchangeConfirmGroups[i], *items->GetGameObject(), Vector3f(0.0f, -120.0f, 0.0f)) != nullptr &&
             AddCaption(demo, *owned, "Owned", 72, 20, 14, 512, scripting, scripts);
        if (ok)
            owned->SetActive(false);
    }
    ok = ok && AddHudSprite(demo, GameNames::kObjectOfudaTabSprite, *exchange, Vector3f(kScreenTabX[1], kScreenTabY, 0.0f), atlas, GameNames::kWhiteSprite,
                            kScreenTabWidth, kScreenTabHeight, 499, tabColour, scripting, scripts) &&
         AddCaption(demo, *demo.LastGameObject(), "Talismans", kScreenTabWidth - 8, kScreenTabHeight - 6, 18, 502, scripting, scripts);
    // The stage, where the dictionary camera looks: six slots a page, two rows of three. A slot
    // is turned half about y, as its plates are turned back, so that they read toward the
    // camera; its cell (the number plate at its top left, the model, the name plate below)
    // spans about 3.2 x 3.1 of its units, centred 0.4 to the side of and 0.95 above its origin.
    // The cells stand below the header's bars and between the back button and the room's
    // column, within the middle of the narrowest screen (4:3), so no edge or bar cuts them at
    // any aspect. Each cell has a grey silhouette where a met ghost's model covers it: an unmet
    // slot reads as one not met yet.
    const float firstPageX = -11.87f;
    GameObject* stage = ok ? demo.MakeGameObject("DictStage", Vector3f(0.0f, 0.0f, 0.0f)) : nullptr;
    Material* shadowMaterial = stage != nullptr ? DictStageMaterial(demo, "Dict Silhouette", "0.3,0.28,0.36") : nullptr;
    ok = shadowMaterial != nullptr;
    for (int n = 1; n <= GameNames::kDictSlotCount && ok; ++n)
    {
        char name[16];
        snprintf(name, sizeof(name), "%s%02d", GameNames::kDictSlotPrefix, n);
        const int k = (n - 1) % 6;
        const Vector3f cell(firstPageX + 10.0f * float((n - 1) / 6) + kDictColumnStep * float(k % 3 - 1), kDictRowTop - kDictRowStep * float(k / 3), 0.0f);
        GameObject* slot = demo.MakeChild(name, *stage, cell + Vector3f(0.4f * kDictSlotScale, -0.95f * kDictSlotScale, 0.0f));
        BoxCollider* box = slot != nullptr ? demo.Attach<BoxCollider>(*slot, kClassID_BoxCollider) : nullptr;
        ok = box != nullptr;
        if (!ok)
            break;
        slot->GetTransform()->SetLocalRotation(Quaternionf(0.0f, 1.0f, 0.0f, 0.0f));
        slot->GetTransform()->SetLocalScale(Vector3f(kDictSlotScale, kDictSlotScale, kDictSlotScale));
        // A tap anywhere on the cell takes the slot.
        box->SetCenter(Vector3f(0.4f, 0.95f, 0.0f));
        box->SetSize(Vector3f(3.2f, 3.1f, 1.0f));
        ok = Box(demo, "DictSilhouette", slot, Vector3f(0.0f, 0.8f, -0.15f), Vector3f(0.7f, 1.5f, 0.3f), cube, shadowMaterial) != nullptr;
    }
    GameObject* charms = ok ? demo.MakeChild("MayokeStage", *stage, Vector3f(-12.9364f, -23.0f, 10.0f)) : nullptr;
    GameObject* anchor = charms != nullptr ? demo.MakeChild(GameNames::kObjectDictDetailAnchor, *stage, Vector3f(-50.0f, -24.0f, 4.0f)) : nullptr;
    ok = anchor != nullptr;
    // The charms, 0.9 apart (one a page): the charm itself or its grey shadow while locked, and
    // under it its name or the level that unlocks it.
    std::vector<GameObject*> charmParts;
    // The levels at which the dictionary unlocks the charms.
    const int charmLevels[6] = {4, 9, 14, 19, 25, 31};
    Material* charmShadow = ok ? DictStageMaterial(demo, "Dict Charm Shadow", "0.3,0.28,0.36") : nullptr;
    Material* charmMaterial = charmShadow != nullptr ? DictStageMaterial(demo, "Dict Charm", "0.9,0.72,0.3") : nullptr;
    PPtr<Material> fontMaterial;
    fontMaterial.SetInstanceID(GetPersistentManager().GetInstanceIdForPath(kBuiltinResourceFilePath, kBuiltinFontMaterialRow));
    for (int k = 0; k < 6 && ok; ++k)
        for (const char* part : {"Item", "Shadow", "Name", "Closed"})
        {
            const std::string name = std::string("Mayoke") + part + std::to_string(k + 1);
            GameObject* made = demo.MakeChild(name.c_str(), *charms, Vector3f(0.9f * float(k), 0.0f, 0.0f));
            ok = made != nullptr;
            if (ok && (std::string(part) == "Item" || std::string(part) == "Name"))
                made->SetActive(false);
            if (ok && (std::string(part) == "Item" || std::string(part) == "Shadow"))
                ok = Box(demo, (name + "Body").c_str(), made, Vector3f(0.0f, 0.15f, 0.0f), Vector3f(0.4f, 0.4f, 0.4f), cube,
                         std::string(part) == "Item" ? charmMaterial : charmShadow) != nullptr;
            if (ok && (std::string(part) == "Name" || std::string(part) == "Closed"))
            {
                GameObject* plate = demo.MakeChild((name + "Text").c_str(), *made, Vector3f(0.0f, -0.12f, 0.0f));
                MeshRenderer* renderer = plate != nullptr ? demo.Attach<MeshRenderer>(*plate, kClassID_MeshRenderer) : nullptr;
                TextMesh* text = renderer != nullptr ? demo.Attach<TextMesh>(*plate, kClassID_TextMesh) : nullptr;
                ok = text != nullptr;
                if (ok)
                {
                    renderer->SetMaterialCount(1);
                    renderer->SetMaterial(fontMaterial, 0);
                    text->m_Text = std::string(part) == "Name" ? "Charm " + std::to_string(k + 1) : "Level " + std::to_string(charmLevels[k]);
                    text->m_Anchor = 1;
                    text->m_Alignment = 1;
                    text->m_CharacterSize = 0.06f;
                    text->m_Color = GradientKeyColor(235, 230, 245, 255);
                }
            }
            charmParts.push_back(made);
        }
    // The sounds of the switches and of the two screens.
    const std::pair<const char*, bool> sounds[] = {{GameNames::kObjectSwitchSound, false}, {GameNames::kObjectDictMusic, false}, {GameNames::kObjectExchangeMusic, false}};
    for (size_t i = 0; i < std::size(sounds) && ok; ++i)
    {
        GameObject* holder = demo.MakeGameObject(sounds[i].first, Vector3f(0.0f, 0.0f, 0.0f));
        AudioSource* source = holder != nullptr ? AddSoundSource(demo, *holder, clips[size_t(i == 0 ? 31 : 20)], i != 0) : nullptr;
        ok = source != nullptr;
        // The screens' music loops once started, muted with the room's (its tag).
        if (ok && i != 0)
        {
            SetTag(*holder, GameNames::kMusicTag);
            source->SetPlayOnAwake(false);
        }
    }
    // The script: its labels on the detail group and the rate on the list, its marks and arrows.
    TalvexBehaviour* dict = ok ? AttachScript(demo, screen, "UIDict", scripting, scripts) : nullptr;
    ok = dict != nullptr;
    GameObject* detail = ok ? root->GetTransform()->FindDescendantByPath(GameNames::kDictDetailGroup)->GetGameObject() : nullptr;
    GameObject* list = ok ? root->GetTransform()->FindDescendantByPath(GameNames::kDictGhostGroup)->GetGameObject() : nullptr;
    // The rate stands in the frame, which every mode of the screen shows.
    GameObject* frame = ok ? root->GetTransform()->FindDescendantByPath(GameNames::kDictFrame[0])->GetGameObject() : nullptr;
    const struct
    {
        const char* field;
        const char* name;
        Vector3f at;
        GameObject* parent;
        int32_t width;
    } labels[] = {{"detailTitleLabel", "DetailTitle", Vector3f(0.0f, 120.0f, 0.0f), detail, 300},
                  {"pointLabel", "DetailPoints", Vector3f(50.0f, -120.0f, 0.0f), detail, 100},
                  {"countLabel", "DetailCount", Vector3f(50.0f, -150.0f, 0.0f), detail, 100},
                  {"descriptionLabel", "DetailText", Vector3f(0.0f, -180.0f, 0.0f), detail, 520},
                  {"compText", "DictRate", Vector3f(-95.0f, 150.0f, 0.0f), frame, 70}};
    for (const auto& label : labels)
    {
        TalvexBehaviour* made = ok ? AddLabel(demo, label.name, *label.parent, label.at, scripting, scripts) : nullptr;
        ok = ShapeLabel(made, label.width, 24, 16, "") && SetReference(*dict, label.field, made);
    }
    // What the numbers are: the share of ghosts met beside the rate, the points value and the
    // banish count in the detail view.
    const struct
    {
        const char* name;
        const char* text;
        Vector3f at;
        GameObject* parent;
    } captions[] = {{"DictRateCaption", "Ghosts met", Vector3f(-185.0f, 150.0f, 0.0f), frame},
                    {"DetailPointsCaption", "Points", Vector3f(-60.0f, -120.0f, 0.0f), detail},
                    {"DetailCountCaption", "Banished", Vector3f(-60.0f, -150.0f, 0.0f), detail}};
    for (const auto& caption : captions)
        ok = ok && AddShapedLabel(demo, caption.name, *caption.parent, caption.at, 110, 24, 16, kHudLabelDepth, caption.text, scripting, scripts);
    // The arrows tell of pages before and after the one shown (the list pages by swipes).
    GameObject* arrowL = ok ? demo.MakeChild("DictArrowL", *list, Vector3f(-295.0f, 0.0f, 0.0f)) : nullptr;
    GameObject* arrowR = arrowL != nullptr ? demo.MakeChild("DictArrowR", *list, Vector3f(295.0f, 0.0f, 0.0f)) : nullptr;
    ok = arrowR != nullptr && AddCaption(demo, *arrowL, "<", 30, 48, 32, kHudLabelDepth, scripting, scripts) &&
         AddCaption(demo, *arrowR, ">", 30, 48, 32, kHudLabelDepth, scripting, scripts);
    GameObject* bouquet = ok ? demo.MakeChild("Bouquet", *stage, Vector3f(firstPageX + 52.6f, -2.6f, 0.0f)) : nullptr;
    ok = bouquet != nullptr && SetReference(*dict, "dictCamera", dictCamera.GetGameObject()) && SetReference(*dict, "DictArrowL", arrowL) &&
         SetReference(*dict, "DictArrowR", arrowR) && SetReference(*dict, "bouqut", bouquet);
    if (ok)
        bouquet->SetActive(false);
    for (int k = 0; k < 6 && ok; ++k)
    {
        const std::string n = std::to_string(k + 1);
        ok = SetReference(*dict, ("mayokeItem" + n).c_str(), charmParts[size_t(4 * k)]) &&
             SetReference(*dict, ("mayokeItem" + n + "_shadow").c_str(), charmParts[size_t(4 * k + 1)]) &&
             SetReference(*dict, ("mayokeNameLabel" + n).c_str(), charmParts[size_t(4 * k + 2)]) &&
             SetReference(*dict, ("mayokeNameLabel" + n + "_close").c_str(), charmParts[size_t(4 * k + 3)]);
    }
    if (ok)
        dict->SetEnabled(false);
    return ok || MkdataFail("cannot make the dictionary screen");
}

// The room HUD (UIMain) on the screen object, the UI camera's: its three control groups under
// it, the markers, the level-up button with its hint, the presence marks and the item pointer
// on the HUD panel. The room camera rides on the rig.
bool AddRoomHud(DemoWriter& demo, TalvexManager* scripting, std::vector<std::pair<std::string, TalvexScript*>>& scripts, GameObject& screen,
                GameObject& panel, UIAtlas* atlas, GameObject& rig, Camera& mainCamera, Camera& itemCamera, AudioClip* charmClip,
                const ScenarioObjects& scenario)
{
    // Camera.main, through which the HUD's taps cast their rays.
    mainCamera.GetGameObject()->SetTag(kMainCameraTag);
    // The camera sits at its mount's origin: the story levels the camera by zeroing its local
    // pose, which must leave it where the room's start has it.
    GameObject* mount = demo.MakeChild(kCameraMountName, rig, Vector3f(0.0f, 0.5f, -1.0f));
    if (mount == nullptr)
        return false;
    Transform* cameraTransform = mainCamera.GetGameObject()->GetTransform();
    cameraTransform->SetParent(mount->GetTransform(), kDisableTransformMessages);
    cameraTransform->SetLocalPosition(Vector3f(0.0f, 0.0f, 0.0f));
    Transform* itemTransform = itemCamera.GetGameObject()->GetTransform();
    itemTransform->SetParent(cameraTransform, kDisableTransformMessages);
    itemTransform->SetLocalPosition(Vector3f(0.0f, 0.0f, 0.0f));
    itemTransform->SetLocalRotation(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    bool ok = ControlGroup(demo, GameNames::kHudGroupControls, screen, GameNames::kHudControlsShown, std::size(GameNames::kHudControlsShown)) &&
              ControlGroup(demo, GameNames::kHudGroupScenario, screen, GameNames::kHudScenarioHidden, std::size(GameNames::kHudScenarioHidden)) &&
              ControlGroup(demo, GameNames::kHudGroupSubScreens, screen, GameNames::kHudSubScreensHidden, std::size(GameNames::kHudSubScreensHidden));
    const KyrelEngine::Color white{1.0f, 1.0f, 1.0f, 0.8f};
    const KyrelEngine::Color calm{0.3f, 0.6f, 0.9f, 0.9f};
    const KyrelEngine::Color alarm{0.95f, 0.15f, 0.15f, 0.9f};
    const KyrelEngine::Color gold{1.0f, 0.8f, 0.2f, 1.0f};
    struct Mark
    {
        const char* name;
        Vector3f position;
        int32_t size;
        KyrelEngine::Color colour;
    };
    const Mark marks[] = {{GameNames::kObjectMovePlus, Vector3f(0.0f, 0.0f, 0.0f), 24, white},  {GameNames::kObjectMoveArrow, Vector3f(0.0f, -150.0f, 0.0f), 24, white},
                          {GameNames::kObjectNoGhostMark, Vector3f(kScreenButtonX, kPresenceMarkY, 0.0f), 20, calm},
                          {GameNames::kObjectGhostMark, Vector3f(kScreenButtonX, kPresenceMarkY, 0.0f), 20, alarm},
                          {GameNames::kObjectLockIcon, Vector3f(0.0f, 120.0f, 0.0f), 20, white}, {GameNames::kObjectLockOff, Vector3f(30.0f, 120.0f, 0.0f), 20, white},
                          {GameNames::kObjectLevelUpSign, Vector3f(-220.0f, 120.0f, 0.0f), 48, gold}};
    std::map<std::string, GameObject*> made;
    for (const Mark& mark : marks)
    {
        ok = ok && AddHudSprite(demo, mark.name, panel, mark.position, atlas, GameNames::kWhiteSprite, mark.size, mark.size, kHudIconDepth, mark.colour,
                                scripting, scripts);
        if (ok)
            made[mark.name] = demo.LastGameObject();
    }
    // The presence marks under the column keep to the screen's right edge with it, the level-up
    // button under the level meter to the left edge.
    for (const auto& [name, edge] : {std::pair{GameNames::kObjectNoGhostMark, ScreenEdge::Right}, std::pair{GameNames::kObjectGhostMark, ScreenEdge::Right},
                                     std::pair{GameNames::kObjectLevelUpSign, ScreenEdge::Left}})
        ok = ok && AnchorWhereItStands(FindScript(*made[name], "UISprite"), panel, edge);
    // The level-up button calls the HUD by name; its hint sits beside it.
    GameObject* button = ok ? made[GameNames::kObjectLevelUpSign] : nullptr;
    TalvexBehaviour* touch = button != nullptr ? AttachScript(demo, *button, "UITouchBox", scripting, scripts) : nullptr;
    TalvexBehaviour* message = touch != nullptr ? AttachScript(demo, *button, "UIButtonMessage", scripting, scripts) : nullptr;
    TalvexString* call = TalvexStringNew("ShowlevelUpWindow");
    ok = message != nullptr && SetReference(*message, "target", &screen) && SetField(*message, "functionName", &call, sizeof(call));
    TalvexBehaviour* hint = ok ? AddLabel(demo, GameNames::kObjectLevelUpHint, *button, Vector3f(70.0f, 0.0f, 0.0f), scripting, scripts) : nullptr;
    ok = ShapeLabel(hint, 90, 24, 16, "LEVEL UP");
    // The button's own face, for the levels after the first, where the hint beside it is hidden.
    TalvexBehaviour* face = ok ? AddLabel(demo, "LevelUpFace", *button, Vector3f(0.0f, 0.0f, 0.0f), scripting, scripts) : nullptr;
    ok = ShapeLabel(face, 48, 20, 13, "LV UP");
    GameObject* pointer = ok ? demo.MakeGameObject(GameNames::kObjectHamaya, Vector3f(0.0f, 1.0f, 1.5f)) : nullptr;
    GameObject* charmSound = pointer != nullptr ? demo.MakeGameObject(GameNames::kObjectCharmSound, Vector3f(0.0f, 1.0f, 1.0f)) : nullptr;
    ok = charmSound != nullptr && AddSoundSource(demo, *charmSound, charmClip, false) != nullptr;
    TalvexBehaviour* hud = ok ? AttachScript(demo, screen, "UIMain", scripting, scripts) : nullptr;
    ok = hud != nullptr;
    const struct
    {
        const char* field;
        Object* object;
    } references[] = {
        {"characterObj", &rig}, {"movePlus", made[GameNames::kObjectMovePlus]}, {"moveArrow", made[GameNames::kObjectMoveArrow]},
        {"LevelUpSign", button}, {"hamayaObject", pointer}, {"maincamera", mainCamera.GetGameObject()},
        {"lockIcon", made[GameNames::kObjectLockIcon]}, {"lockOff", made[GameNames::kObjectLockOff]},
        {"RightBG", made[GameNames::kObjectNoGhostMark]}, {"RightBGRed", made[GameNames::kObjectGhostMark]},
    };
    for (const auto& reference : references)
        ok = ok && SetReference(*hud, reference.field, reference.object);
    // The rig's five presets and the height at which the camera is level are the HUD's own.
    ok = ok && SetScenarioReferences(*hud, scenario);
    for (const char* hidden : {GameNames::kObjectMovePlus, GameNames::kObjectMoveArrow, GameNames::kObjectLockIcon, GameNames::kObjectLockOff,
                               GameNames::kObjectLevelUpSign, GameNames::kObjectGhostMark})
        if (ok)
            made[hidden]->SetActive(false);
    return ok;
}

// A managed array of the objects' twins, for a script's GameObject[] field.
TalvexArrayOf<KyrelEngine::GameObject*>* TwinArray(const std::vector<GameObject*>& objects)
{
    TalvexArrayOf<KyrelEngine::GameObject*>* array = TalvexArrayNewOf<KyrelEngine::GameObject*>(intptr_t(objects.size()));
    for (size_t i = 0; i < objects.size(); ++i)
        TalvexArraySet(array, intptr_t(i), static_cast<KyrelEngine::GameObject*>(ObjectToScriptingObject(objects[i])));
    return array;
}

// The exchange on the screen object: the item buttons (each calls its click), their confirmation
// groups' Yes and No, the two tabs, the talk window under the root's message holder, and
// UIExchange with its buttons and window, off until its mode.
bool AddExchangeScreen(DemoWriter& demo, TalvexManager* scripting, ScriptList& scripts, GameObject& screen, UIAtlas* atlas)
{
    Transform* root = screen.GetTransform()->FindDescendantByPath(GameNames::kObjectExchangeRoot);
    Transform* items = root != nullptr ? root->FindDescendantByPath(GameNames::kExchangeRootChildren[1]) : nullptr;
    Transform* holder = root != nullptr ? root->FindDescendantByPath(GameNames::kExchangeRootChildren[2]) : nullptr;
    bool ok = items != nullptr && holder != nullptr && atlas != nullptr;
    auto spriteOn = [&](GameObject& object, int32_t width, int32_t height, int32_t depth, const KyrelEngine::Color& colour) {
        TalvexBehaviour* widget = ok ? AttachScript(demo, object, "UISprite", scripting, scripts) : nullptr;
        ok = widget != nullptr && ShapeWidget(widget, width, height, depth, colour);
        if (ok)
        {
            UISprite* sprite = static_cast<UISprite*>(widget->GetInstance());
            UISprite_set_atlas(sprite, atlas);
            UISprite_set_spriteName(sprite, TalvexStringNew(GameNames::kWhiteSprite));
        }
    };
    const char* const clicks[6] = {"hamaya01Click", "hamaya02Click", "hamaya03Click", "ofuda01Click", "ofuda02Click", "ofuda03Click"};
    const KyrelEngine::Color itemColour{0.55f, 0.45f, 0.3f, 1.0f};
    // Each item's name and price (the exchange's fixed costs).
    const char* const itemCaptions[6] = {"Arrow 1\n50 pt", "Arrow 2\n1000 pt", "Arrow 3\n10000 pt", "Talisman 1\n500 pt", "Talisman 2\n5000 pt",
                                         "Talisman 3\n50000 pt"};
    std::vector<GameObject*> buttons;
    for (int i = 0; i < 6 && ok; ++i)
    {
        Transform* button = items->FindDescendantByPath(GameNames::kExchangeItemButtons[i]);
        Transform* confirm = items->FindDescendantByPath(GameNames::kExchangeConfirmGroups[i]);
        ok = button != nullptr && confirm != nullptr;
        spriteOn(*button->GetGameObject(), 80, 80, 510, itemColour);
        ok = ok && AddButtonMessage(demo, *button->GetGameObject(), screen, clicks[i], scripting, scripts) &&
             AddCaption(demo, *button->GetGameObject(), itemCaptions[i], 78, 40, 12, 511, scripting, scripts);
        Transform* itemCaption = ok ? button->FindDescendantByPath("Caption") : nullptr;
        if (itemCaption != nullptr)
            itemCaption->SetLocalPosition(Vector3f(0.0f, -12.0f, 0.0f));
        // Yes and No under the confirmation group, hidden with it until the item is chosen.
        const struct
        {
            const char* name;
            const char* call;
            float x;
            const char* caption;
        } answers[] = {{"ExchangeYes", "YesButtonClick", -80.0f, "Yes"}, {"ExchangeNo", "NoButtonClick", 80.0f, "No"}};
        for (const auto& answer : answers)
        {
            GameObject* made = ok ? demo.MakeChild(answer.name, *confirm->GetGameObject(), Vector3f(answer.x, 0.0f, 0.0f)) : nullptr;
            ok = made != nullptr;
            if (ok)
                spriteOn(*made, 120, 44, 520, KyrelEngine::Color{0.35f, 0.3f, 0.5f, 1.0f});
            ok = ok && AddButtonMessage(demo, *made, screen, answer.call, scripting, scripts) &&
                 AddCaption(demo, *made, answer.caption, 112, 38, 20, 521, scripting, scripts);
        }
        if (ok)
        {
            confirm->GetGameObject()->SetActive(false);
            buttons.push_back(button->GetGameObject());
        }
    }
    // The tabs: arrows, and the talisman tab's sprite (raised in its mode).
    GameObject* ofudaTab = nullptr;
    if (ok)
    {
        GameObject* exchange = root->GetGameObject();
        Transform* tab = exchange->GetTransform()->FindDescendantByPath(GameNames::kObjectOfudaTabSprite);
        ofudaTab = tab != nullptr ? tab->GetGameObject() : nullptr;
        ok = ofudaTab != nullptr && AddButtonMessage(demo, *ofudaTab, screen, "setOfudaMode", scripting, scripts) &&
             AddHudSprite(demo, GameNames::kObjectHamayaTabSprite, *exchange, Vector3f(kScreenTabX[0], kScreenTabY, 0.0f), atlas, GameNames::kWhiteSprite,
                          kScreenTabWidth, kScreenTabHeight, 499, KyrelEngine::Color{0.25f, 0.25f, 0.35f, 0.9f}, scripting, scripts);
        GameObject* hamayaTab = ok ? demo.LastGameObject() : nullptr;
        ok = ok && AddButtonMessage(demo, *hamayaTab, screen, "setHamayaMode", scripting, scripts) &&
             AddCaption(demo, *hamayaTab, "Arrows", kScreenTabWidth - 8, kScreenTabHeight - 6, 18, 502, scripting, scripts);
    }
    // The talk window: 165 pixels below the middle, as the room's.
    GameObject* window = ok ? holder->GetGameObject() : nullptr;
    if (window != nullptr)
        window->GetTransform()->SetLocalPosition(Vector3f(0.0f, -165.0f, 0.0f));
    const TalkWindowNames names = {GameNames::kExchangeTalkBackdrop, GameNames::kExchangeTalkLabel, GameNames::kExchangeTalkerMarks,
                                   GameNames::kExchangeTapPanel};
    ok = window != nullptr && AddTalkWindow(demo, *window, names, atlas, scripting, scripts);
    TalvexBehaviour* script = ok ? AttachScript(demo, screen, "UIExchange", scripting, scripts) : nullptr;
    TalvexArrayOf<KyrelEngine::GameObject*>* twins = script != nullptr ? TwinArray(buttons) : nullptr;
    ok = twins != nullptr && SetField(*script, "ItemGameObj", &twins, sizeof(twins)) && SetReference(*script, "MessageExchange", window);
    if (ok)
        script->SetEnabled(false);
    return ok || MkdataFail("cannot make the exchange screen");
}

// The screen object's groups (the room's controls, the header, the two screens' roots) stand
// one unit in front of the UI camera in the HUD's pixels, so that their touch boxes meet the
// kit's rays where the widgets under the HUD panel lie on the screen.
bool PlaceScreenGroups(GameObject& screen)
{
    const float pixel = 2.0f / float(kHudHeight);
    const char* const groups[] = {GameNames::kHudGroupControls, GameNames::kHudGroupScenario, GameNames::kHudGroupSubScreens,
                                  GameNames::kObjectScreenHeader, GameNames::kObjectDictRoot, GameNames::kObjectExchangeRoot};
    for (const char* name : groups)
    {
        Transform* group = screen.GetTransform()->FindDescendantByPath(name);
        if (group == nullptr)
            return false;
        group->SetLocalPosition(Vector3f(0.0f, 0.0f, 1.0f));
        group->SetLocalScale(Vector3f(pixel, pixel, pixel));
    }
    return true;
}

// The room's controls: a column of buttons at the screen's right edge, drawn by a panel of
// their own (the group stands outside the HUD panel's tree), the dictionary and exchange
// buttons asking the controller for their screens, the item button the HUD for its window, the
// settings and help buttons the popup for its panels, the camera button the screen-shot script
// for a shot; the header's back button asks for the room. The column keeps to the screen's right
// edge and the back button to its left at any aspect (anchored to the HUD panel). The gauges keep
// no touch box.
bool AddScreenControls(DemoWriter& demo, TalvexManager* scripting, ScriptList& scripts, GameObject& screen, UIAtlas* atlas, GameObject& controller,
                       GameObject& popup, GameObject& hudPanel, GameObject& shooter)
{
    Transform* controls = screen.GetTransform()->FindDescendantByPath(GameNames::kHudGroupControls);
    Transform* back = screen.GetTransform()->FindDescendantByPath("ScreenHeader/HeaderBack");
    bool ok = controls != nullptr && back != nullptr && PlaceScreenGroups(screen);
    // Each of the screen object's drawn groups has a panel of its own.
    for (const char* drawn : {GameNames::kHudGroupControls, GameNames::kObjectScreenHeader, GameNames::kObjectDictRoot, GameNames::kObjectExchangeRoot})
    {
        Transform* group = ok ? screen.GetTransform()->FindDescendantByPath(drawn) : nullptr;
        ok = group != nullptr && AttachScript(demo, *group->GetGameObject(), "UIPanel", scripting, scripts) != nullptr;
    }
    const struct
    {
        const char* name;
        GameObject* target;
        const char* call;
        KyrelEngine::Color colour;
    } buttons[] = {{"ItemButton", &screen, "showItemUseWindow", {0.75f, 0.55f, 0.25f, 0.9f}},
                   {"DictButton", &controller, "toDictionary", {0.35f, 0.55f, 0.8f, 0.9f}},
                   {"ExchangeButton", &controller, "toExhacge", {0.4f, 0.7f, 0.4f, 0.9f}},
                   {"SettingButton", &popup, "showSetting", {0.6f, 0.6f, 0.65f, 0.9f}},
                   {"HelpButton", &popup, "showHelp", {0.65f, 0.45f, 0.7f, 0.9f}},
                   {"ShotButton", &shooter, "OnClick", {0.85f, 0.85f, 0.55f, 0.9f}}};
    for (size_t i = 0; i < std::size(buttons) && ok; ++i)
    {
        Transform* button = controls->FindDescendantByPath(buttons[i].name);
        ok = button != nullptr;
        GameObject* object = ok ? button->GetGameObject() : nullptr;
        if (ok)
            button->SetLocalPosition(Vector3f(kScreenButtonX, kScreenButtonTop - kScreenButtonStep * float(i), 0.0f));
        TalvexBehaviour* sprite = ok ? AttachScript(demo, *object, "UISprite", scripting, scripts) : nullptr;
        ok = sprite != nullptr && ShapeWidget(sprite, kScreenButtonSize, kScreenButtonSize, kScreenButtonDepth, buttons[i].colour) &&
             AnchorToScreenEdge(sprite, hudPanel, ScreenEdge::Right, kScreenButtonInset);
        if (ok)
        {
            UISprite_set_atlas(static_cast<UISprite*>(sprite->GetInstance()), atlas);
            UISprite_set_spriteName(static_cast<UISprite*>(sprite->GetInstance()), TalvexStringNew(GameNames::kWhiteSprite));
        }
        ok = ok && AddButtonMessage(demo, *object, *buttons[i].target, buttons[i].call, scripting, scripts);
    }
    if (ok)
        back->SetLocalPosition(Vector3f(-kScreenButtonX, kScreenButtonTop, 0.0f));
    // The room comes first: the sub-screens' roots and the header's children wait for theirs.
    for (const char* root : {GameNames::kObjectDictRoot, GameNames::kObjectExchangeRoot})
    {
        Transform* found = ok ? screen.GetTransform()->FindDescendantByPath(root) : nullptr;
        ok = found != nullptr;
        if (ok)
            found->GetGameObject()->SetActive(false);
    }
    for (const char* child : GameNames::kScreenHeaderChildren)
    {
        Transform* found = ok ? screen.GetTransform()->FindDescendantByPath((std::string(GameNames::kObjectScreenHeader) + "/" + child).c_str()) : nullptr;
        ok = found != nullptr;
        if (ok)
            found->GetGameObject()->SetActive(false);
    }
    // The back button draws in front of the exchange's talk window, which catches the taps on
    // the rest of the screen while it shows.
    TalvexBehaviour* backSprite = ok ? AttachScript(demo, *back->GetGameObject(), "UISprite", scripting, scripts) : nullptr;
    ok = backSprite != nullptr && ShapeWidget(backSprite, kScreenButtonSize, kScreenButtonSize, kScreenBackDepth, KyrelEngine::Color{0.8f, 0.8f, 0.85f, 0.9f}) &&
         AnchorToScreenEdge(backSprite, hudPanel, ScreenEdge::Left, kScreenButtonInset);
    if (ok)
    {
        UISprite_set_atlas(static_cast<UISprite*>(backSprite->GetInstance()), atlas);
        UISprite_set_spriteName(static_cast<UISprite*>(backSprite->GetInstance()), TalvexStringNew(GameNames::kWhiteSprite));
    }
    // The detail view's way back to the list: a ghost tab of its own where the list's was.
    Transform* detail = screen.GetTransform()->FindDescendantByPath((std::string(GameNames::kObjectDictRoot) + "/" + GameNames::kDictDetailGroup).c_str());
    ok = ok && detail != nullptr &&
         AddHudSprite(demo, "DetailGhostTab", *detail->GetGameObject(), Vector3f(-100.0f, 200.0f, 0.0f), atlas, GameNames::kWhiteSprite, 160, 40, 502,
                      KyrelEngine::Color{0.25f, 0.25f, 0.35f, 0.9f}, scripting, scripts) &&
         AddButtonMessage(demo, *demo.LastGameObject(), screen, "setGhostMode", scripting, scripts);
    return (ok && AddButtonMessage(demo, *back->GetGameObject(), controller, "toRoom", scripting, scripts)) || MkdataFail("cannot lay out the room's controls");
}

// What the help panel says: the room's play and the buttons of its column.
const char* const kHelpText = "Ghosts come to the girl's room.\n"
                              "Tap a ghost again and again until it is gone:\n"
                              "it leaves fires behind. Tap them for points.\n"
                              "Points raise your level; a higher level\n"
                              "brings more ghosts, and new ones.\n"
                              "A ghost near the girl hurts her: her hearts\n"
                              "show what is left. Take heal items to mend.\n"
                              "\n"
                              "The buttons at the right: your items, the\n"
                              "ghost dictionary, the exchange (points for\n"
                              "arrows and talismans), settings, this help\n"
                              "and a shot of the room.";

// The words on the room's controls and the header's back button (each inside its button, over
// it), and the detail view's tab back to the ghost list where the list's own tab stands. A
// control the room lacks is skipped.
bool LabelScreenControls(DemoWriter& demo, TalvexManager* scripting, ScriptList& scripts, GameObject& screen)
{
    const struct
    {
        const char* path;
        const char* text;
        int32_t fontSize;
    } controls[] = {{"ItemButton", "Items", 10}, {"DictButton", "Dictionary", 10}, {"ExchangeButton", "Exchange", 10},
                    {"SettingButton", "Settings", 10}, {"ShotButton", "Shot", 10}, {"HelpButton", "Help", 10}};
    Transform* column = screen.GetTransform()->FindDescendantByPath(GameNames::kHudGroupControls);
    bool ok = column != nullptr;
    for (const auto& control : controls)
    {
        Transform* button = ok ? column->FindDescendantByPath(control.path) : nullptr;
        UIWidget* widget = nullptr;
        if (button != nullptr)
            if (TalvexBehaviour* sprite = FindScript(*button->GetGameObject(), "UISprite"))
                widget = static_cast<UIWidget*>(sprite->GetInstance());
        if (widget != nullptr)
            ok = AddCaption(demo, *button->GetGameObject(), control.text, widget->mWidth - 4, widget->mHeight - 4, control.fontSize, widget->mDepth + 1,
                            scripting, scripts);
    }
    Transform* back = ok ? screen.GetTransform()->FindDescendantByPath((std::string(GameNames::kObjectScreenHeader) + "/HeaderBack").c_str()) : nullptr;
    TalvexBehaviour* backSprite = back != nullptr ? FindScript(*back->GetGameObject(), "UISprite") : nullptr;
    if (backSprite != nullptr)
    {
        const UIWidget* widget = static_cast<UIWidget*>(backSprite->GetInstance());
        ok = AddCaption(demo, *back->GetGameObject(), "Back", widget->mWidth - 4, widget->mHeight - 4, 14, widget->mDepth + 1, scripting, scripts);
    }
    const std::string detailTab = std::string(GameNames::kObjectDictRoot) + "/" + GameNames::kDictDetailGroup + "/DetailGhostTab";
    Transform* tab = ok ? screen.GetTransform()->FindDescendantByPath(detailTab.c_str()) : nullptr;
    if (tab != nullptr)
    {
        tab->SetLocalPosition(Vector3f(kScreenTabX[0], kScreenTabY, 0.0f));
        ok = AddCaption(demo, *tab->GetGameObject(), "Ghosts", kScreenTabWidth - 8, kScreenTabHeight - 6, 18, 503, scripting, scripts);
    }
    return ok || MkdataFail("cannot label the room's controls");
}

// The room's popup under the HUD panel, closed: the settings panel (its backdrop, the three
// switches with their on and off marks, the review offer, the two replays) and the help panel,
// each with a close button, and the child the level-up entry hides. The settings panel's
// controller is the room controller's object.
GameObject* AddDialogWindow(DemoWriter& demo, TalvexManager* scripting, ScriptList& scripts, GameObject& hudPanel, UIAtlas* atlas, GameObject& controller)
{
    GameObject* popup = demo.MakeChild(GameNames::kObjectDialogWindow, hudPanel, Vector3f(0.0f, 0.0f, 0.0f));
    bool ok = popup != nullptr && AttachScript(demo, *popup, "DialogWindow", scripting, scripts) != nullptr;
    GameObject* settings = ok ? demo.MakeChild(GameNames::kDialogSettingChild, *popup, Vector3f(0.0f, 0.0f, 0.0f)) : nullptr;
    GameObject* help = settings != nullptr ? demo.MakeChild(GameNames::kDialogHelpChild, *popup, Vector3f(0.0f, 0.0f, 0.0f)) : nullptr;
    ok = help != nullptr && demo.MakeChild(GameNames::kDialogLevelUpChild, *popup, Vector3f(0.0f, 0.0f, 0.0f)) != nullptr;
    const KyrelEngine::Color backdrop{0.12f, 0.1f, 0.2f, 0.95f};
    const KyrelEngine::Color on{0.3f, 0.85f, 0.4f, 1.0f};
    const KyrelEngine::Color off{0.45f, 0.45f, 0.45f, 1.0f};
    const KyrelEngine::Color button{0.35f, 0.3f, 0.5f, 1.0f};
    auto sprite = [&](const char* name, GameObject& parent, float x, float y, int32_t width, int32_t height, int32_t depth, const KyrelEngine::Color& colour) {
        ok = ok && AddHudSprite(demo, name, parent, Vector3f(x, y, 0.0f), atlas, GameNames::kWhiteSprite, width, height, depth, colour, scripting, scripts);
        return ok ? demo.LastGameObject() : nullptr;
    };
    GameObject* panel = sprite(GameNames::kObjectSettingPanel, *settings, 0.0f, 0.0f, 400, 320, kWindowDepth, backdrop);
    TalvexBehaviour* script = ok ? AttachScript(demo, *settings, "SettingWindow", scripting, scripts) : nullptr;
    ok = script != nullptr && SetReference(*script, "window", panel) && SetReference(*script, "controller", &controller);
    // Each button says what it does; a switch's mark says On or Off, both marks of a switch at
    // one place (the settings show one of them).
    auto caption = [&](GameObject* widget, const char* text, int32_t width, int32_t height, int32_t fontSize) {
        ok = ok && widget != nullptr && AddCaption(demo, *widget, text, width, height, fontSize, kWindowDepth + 3, scripting, scripts);
    };
    ok = ok && AddShapedLabel(demo, "SettingTitle", *panel, Vector3f(-20.0f, 135.0f, 0.0f), 240, 30, 20, kWindowDepth + 3, "Settings", scripting, scripts);
    const struct
    {
        const char* button;
        const char* call;
        const char* field[2];
        const char* caption;
    } switches[] = {{"BGMButton", "onBGMClick", {"bgmOnLabel", "bgmOffLabel"}, "Music"},
                    {"SEButton", "onSEClick", {"seOnLabel", "seOffLabel"}, "Sound effects"},
                    {"VibeButton", "onVIBEClick", {"VibeOnLabel", "VibeOffLabel"}, "Vibration"}};
    for (int row = 0; row < 3 && ok; ++row)
    {
        const float y = 90.0f - 56.0f * float(row);
        GameObject* made = sprite(switches[row].button, *panel, -60.0f, y, 180, 44, kWindowDepth + 1, button);
        ok = ok && AddButtonMessage(demo, *made, *settings, switches[row].call, scripting, scripts);
        caption(made, switches[row].caption, 172, 38, 18);
        for (int side = 0; side < 2 && ok; ++side)
        {
            GameObject* mark = sprite(GameNames::kSettingMarks[2 * row + side], *panel, 100.0f, y, 70, 44, kWindowDepth + 1, side == 0 ? on : off);
            ok = ok && SetReference(*script, switches[row].field[side], mark);
            caption(mark, side == 0 ? "On" : "Off", 64, 38, 18);
        }
    }
    GameObject* review = sprite(GameNames::kObjectReviewInfo, *panel, 0.0f, -82.0f, 320, 30, kWindowDepth + 1, KyrelEngine::Color{0.9f, 0.75f, 0.2f, 1.0f});
    ok = ok && AddButtonMessage(demo, *review, *settings, "onReviewClick", scripting, scripts) && SetReference(*script, "reviewInfo", review);
    caption(review, "Review the game for a reward", 312, 26, 16);
    const struct
    {
        const char* name;
        const char* call;
        const char* caption;
    } replays[] = {{"TutoReplayButton", "onTutoStartClick", "Replay tutorial"}, {"EndingReplayButton", "onEndingStartClick", "Replay ending"}};
    for (int i = 0; i < 2 && ok; ++i)
    {
        GameObject* made = sprite(replays[i].name, *panel, -90.0f + 180.0f * float(i), -130.0f, 170, 36, kWindowDepth + 1, button);
        ok = ok && AddButtonMessage(demo, *made, *settings, replays[i].call, scripting, scripts);
        caption(made, replays[i].caption, 162, 32, 16);
    }
    GameObject* closeSettings = sprite("SettingClose", *panel, 180.0f, 140.0f, 36, 36, kWindowDepth + 2, KyrelEngine::Color{0.8f, 0.3f, 0.3f, 1.0f});
    ok = ok && AddButtonMessage(demo, *closeSettings, *popup, "closeWindow", scripting, scripts);
    caption(closeSettings, "X", 32, 32, 20);
    // The help: how the room is played, and what the buttons do.
    GameObject* helpPanel = sprite(GameNames::kObjectHelpPanel, *help, 0.0f, 0.0f, 400, 320, kWindowDepth, backdrop);
    TalvexBehaviour* helpScript = ok ? AttachScript(demo, *help, "HelpWindow", scripting, scripts) : nullptr;
    ok = helpScript != nullptr && SetReference(*helpScript, "window", helpPanel);
    GameObject* closeHelp = sprite("HelpClose", *helpPanel, 180.0f, 140.0f, 36, 36, kWindowDepth + 2, KyrelEngine::Color{0.8f, 0.3f, 0.3f, 1.0f});
    ok = ok && AddButtonMessage(demo, *closeHelp, *popup, "closeWindow", scripting, scripts);
    caption(closeHelp, "X", 32, 32, 20);
    ok = ok && helpPanel != nullptr &&
         AddShapedLabel(demo, "HelpTitle", *helpPanel, Vector3f(-20.0f, 135.0f, 0.0f), 240, 30, 20, kWindowDepth + 3, "Help", scripting, scripts) &&
         AddShapedLabel(demo, "HelpText", *helpPanel, Vector3f(0.0f, -15.0f, 0.0f), 376, 260, 15, kWindowDepth + 3, kHelpText, scripting, scripts);
    if (!ok)
    {
        MkdataFail("cannot make the room's popup");
        return nullptr;
    }
    popup->SetActive(false);
    return popup;
}

// The room's phenomena: seven doors with their controller (their creaks sound whatever the effect
// switch says), the light's effect, the hands' sound, picture frames of two and three pictures, the
// five thrown objects, the trash bag (GameRoomPieces.cpp), three sounding objects, two objects ghost 12 turns, and
// the interface's overlay root and popup parent.
bool AddRoomPhenomena(DemoWriter& demo, TalvexManager* scripting, std::vector<std::pair<std::string, TalvexScript*>>& scripts, Mesh* cube,
                      Material* wood, GameObject& mainLight, GameObject& hudPanel, const std::vector<AudioClip*>& clips)
{
    bool ok = true;
    for (int i = 0; i < 7 && ok; ++i)
    {
        // Along the walls: the back wall's three, the left's two, the right's two (the side walls'
        // back doors within a tap's reach of the rig's first place).
        const Vector3f at = i < 3 ? Vector3f(-2.0f + 2.0f * float(i), 1.0f, 5.9f) : i < 5 ? Vector3f(-2.9f, 1.0f, 4.5f - 1.6f * float(i - 3)) : Vector3f(2.9f, 1.0f, 4.5f - 1.6f * float(i - 5));
        GameObject* door = Box(demo, GameNames::kDoorObjects[i], nullptr, at, i < 3 ? Vector3f(0.9f, 2.0f, 0.05f) : Vector3f(0.05f, 2.0f, 0.9f), cube, wood);
        TalvexBehaviour* controller = door != nullptr && demo.Attach<BoxCollider>(*door, kClassID_BoxCollider) != nullptr &&
                                              AddSoundSource(demo, *door, clips[size_t(10 + i)], false) != nullptr
                                          ? AttachScript(demo, *door, "DoorController", scripting, scripts)
                                          : nullptr;
        const float speed = 150.0f;
        const int32_t direction = i % 2 == 0 ? 1 : -1;
        const int32_t soundSet = i % 2;
        ok = controller != nullptr && SetField(*controller, "speed", &speed, sizeof(speed)) && SetField(*controller, "direction", &direction, sizeof(direction)) &&
             SetField(*controller, "soundSet", &soundSet, sizeof(soundSet));
        if (ok)
            SetTag(*door, GameNames::kDoorTag);
    }
    ok = ok && AttachScript(demo, mainLight, "LightEffect", scripting, scripts) != nullptr;
    GameObject* handSound = ok ? demo.MakeGameObject(GameNames::kObjectHandSound, Vector3f(0.0f, 1.4f, 5.8f)) : nullptr;
    ok = handSound != nullptr && AddSoundSource(demo, *handSound, clips[40], false) != nullptr;
    Material* paper = ok ? RoomMaterial(demo, "Picture", "0.8,0.75,0.6") : nullptr;
    for (int frame = 0; frame < 2 && paper != nullptr && ok; ++frame)
    {
        const std::string name = "PhotoFrame" + std::to_string(frame + 1);
        GameObject* holder = Box(demo, name.c_str(), nullptr, Vector3f(-1.0f + 2.0f * float(frame), 2.0f, 5.9f), Vector3f(0.5f, 0.4f, 0.02f), cube, wood);
        ok = holder != nullptr && demo.Attach<BoxCollider>(*holder, kClassID_BoxCollider) != nullptr && AddSoundSource(demo, *holder, clips[41], false) != nullptr;
        std::vector<GameObject*> pictures;
        for (int i = 0; i < 2 + frame && ok; ++i)
        {
            GameObject* picture = Box(demo, (name + "Picture" + std::to_string(i)).c_str(), holder, Vector3f(0.0f, 0.0f, -0.6f), Vector3f(0.8f, 0.8f, 0.5f), cube, paper);
            ok = picture != nullptr;
            if (ok)
            {
                picture->SetActive(i == 0);
                pictures.push_back(picture);
            }
        }
        TalvexBehaviour* script = ok ? AttachScript(demo, *holder, "PhotoFrame", scripting, scripts) : nullptr;
        TalvexArrayOf<KyrelEngine::GameObject*>* array = script != nullptr ? TwinArray(pictures) : nullptr;
        ok = array != nullptr && SetField(*script, "pictures", &array, sizeof(array));
        if (ok)
            SetTag(*holder, GameNames::kPhotoFrameTag);
    }
    ok = ok && AddThrownObjects(demo, kDangerKit, scripting, scripts, cube, wood) && AddTrashBag(demo, kDangerKit, scripting, scripts, cube, wood, clips[42]);
    // Where charms are laid: the floor left of the bed and short of the thrown objects, in view
    // of the first place and within a tap's reach; a charm floats 0.2 over it.
    GameObject* charmFloor = ok ? demo.MakeGameObject(GameNames::kObjectCharmFloor, Vector3f(-0.6f, 0.2f, 3.2f)) : nullptr;
    ok = charmFloor != nullptr;
    if (ok)
        charmFloor->GetTransform()->SetLocalScale(Vector3f(2.2f, 1.0f, 1.6f));
    for (int i = 0; i < 3 && ok; ++i)
    {
        GameObject* sounding = Box(demo, ("SoundObject" + std::to_string(i + 1)).c_str(), nullptr, Vector3f(-2.4f + 1.2f * float(i), 0.6f, 5.5f),
                                   Vector3f(0.3f, 0.3f, 0.3f), cube, wood);
        ok = sounding != nullptr && demo.Attach<BoxCollider>(*sounding, kClassID_BoxCollider) != nullptr &&
             AddSoundSource(demo, *sounding, clips[size_t(43 + i)], false) != nullptr && AttachScript(demo, *sounding, "PlaySoundOnClick", scripting, scripts) != nullptr;
        if (ok)
            SetTag(*sounding, GameNames::kSoundObjectTags[i]);
    }
    for (int i = 0; i < 2 && ok; ++i)
    {
        GameObject* doll = Box(demo, i == 0 ? "Doll" : "Bear", nullptr, Vector3f(-0.6f + 1.2f * float(i), 0.75f, 5.4f), Vector3f(0.2f, 0.3f, 0.2f), cube, paper);
        ok = doll != nullptr;
        if (ok)
            SetTag(*doll, GameNames::kLookAtTag);
    }
    ok = ok && demo.MakeChild(GameNames::kObjectOverlayRoot, hudPanel, Vector3f(0.0f, 0.0f, 0.0f)) != nullptr &&
         demo.MakeChild(GameNames::kObjectInterfaceRoot, hudPanel, Vector3f(0.0f, 0.0f, 0.0f)) != nullptr &&
         demo.MakeChild(GameNames::kObjectPopupParent, hudPanel, Vector3f(0.0f, 0.0f, 0.0f)) != nullptr;
    return ok || MkdataFail("cannot make the room's phenomena");
}

// The points box (the points, their backdrop, the counter the fires fly to, the tap power) keeps
// to the screen's right edge beside the column, the hearts' row to its left edge; the counter,
// the tap power's holder and the hearts' anchor get a widget of their own for it, which draws
// nothing.
bool AnchorRoomGauges(DemoWriter& demo, TalvexManager* scripting, ScriptList& scripts, GameObject& hudPanel, GameObject& points, GameObject& counter,
                      GameObject& attack, GameObject& hearts)
{
    Transform* backdrop = hudPanel.GetTransform()->FindDescendantByPath("PointBackdrop");
    bool ok = backdrop != nullptr && AnchorWhereItStands(FindScript(points, "UILabel"), hudPanel, ScreenEdge::Right) &&
              AnchorWhereItStands(FindScript(*backdrop->GetGameObject(), "UISprite"), hudPanel, ScreenEdge::Right);
    const struct
    {
        GameObject* holder;
        int32_t width, height;
        ScreenEdge edge;
    } holders[] = {{&counter, 8, 8, ScreenEdge::Right}, {&attack, 120, 24, ScreenEdge::Right}, {&hearts, 24, 24, ScreenEdge::Left}};
    for (const auto& holder : holders)
    {
        TalvexBehaviour* widget = ok ? AttachScript(demo, *holder.holder, "UIWidget", scripting, scripts) : nullptr;
        ok = widget != nullptr && ShapeWidget(widget, holder.width, holder.height, 0, KyrelEngine::Color{1.0f, 1.0f, 1.0f, 1.0f}) &&
             AnchorWhereItStands(widget, hudPanel, holder.edge);
    }
    return ok || MkdataFail("cannot anchor the room's gauges");
}

// The level meter's widget, its left and top sides anchored to a frame that draws nothing, so
// that the screen switches' offsets (490 and -238 in the room) place it: the frame's left side
// lies 490 pixels left of the meter's and its top 238 above the meter's, the meter standing
// where the room shows it. The frame's sides are anchored to the screen's, as far out as
// at 640 x 480, so that the meter keeps to the screen's left edge at any aspect.
bool AnchorLevelMeter(DemoWriter& demo, TalvexManager* scripting, ScriptList& scripts, GameObject& hudPanel, GameObject& levelMeter)
{
    // 80 high: its top stays on the screen (the backdrop under it is the box a player sees).
    const int32_t width = 150, height = 80;
    const int32_t left = 490, top = -238;
    const Vector3f at = levelMeter.GetTransform()->GetLocalPosition();
    const float frameLeft = at.x - float(width) * 0.5f - float(left);
    const float frameTop = at.y + float(height) * 0.5f - float(top);
    GameObject* frame = demo.MakeChild("LevelMeterFrame", hudPanel, Vector3f(0.0f, 0.0f, 0.0f));
    TalvexBehaviour* frameWidget = frame != nullptr ? AttachScript(demo, *frame, "UIWidget", scripting, scripts) : nullptr;
    TalvexBehaviour* meterWidget = frameWidget != nullptr ? AttachScript(demo, levelMeter, "UIWidget", scripting, scripts) : nullptr;
    if (meterWidget == nullptr)
        return MkdataFail("cannot anchor the level meter");
    // The frame is centred on the panel: twice the distance to each of its two sides, each side
    // that far beyond the screen's.
    UIWidget* framed = static_cast<UIWidget*>(frameWidget->GetInstance());
    UIWidget_set_width(framed, int32_t(std::lround(-2.0f * frameLeft)));
    UIWidget_set_height(framed, int32_t(std::lround(2.0f * frameTop)));
    const int32_t beyondX = int32_t(std::lround(-frameLeft)) - kHudWidth / 2, beyondY = int32_t(std::lround(frameTop)) - kHudHeight / 2;
    UIWidget_SetAnchor(framed, static_cast<KyrelEngine::GameObject*>(ObjectToScriptingObject(&hudPanel)), -beyondX, -beyondY, beyondX, beyondY);
    UIWidget* meter = static_cast<UIWidget*>(meterWidget->GetInstance());
    UIWidget_set_width(meter, width);
    UIWidget_set_height(meter, height);
    auto* target = static_cast<KyrelEngine::Transform*>(ObjectToScriptingObject(frame->GetTransform()));
    meter->leftAnchor->target = target;
    meter->leftAnchor->relative = 0.0f;
    meter->leftAnchor->absolute = left;
    meter->topAnchor->target = target;
    meter->topAnchor->relative = 1.0f;
    meter->topAnchor->absolute = top;
    return true;
}

// Moves the corner's objects (the scene's top-level objects laid out around the origin) into the
// hall, as the room's frame says (tools/lib/GameRoomFrame.h). The HUD's, the dictionary's stage
// (seen by its own camera) and the promotion panel's screen-placed textures stay.
void RoomIntoHall(const std::vector<Object*>& made, size_t first)
{
    static const std::set<std::string> kStaying = {"DictStage", "PRPanel", "PRBlackBack", "PRLoader"};
    const Quaternionf turn = EulerToQuaternion(Vector3f(0.0f, float(roomframe::kYawDegrees * M_PI / 180.0), 0.0f));
    for (size_t i = first; i < made.size(); ++i)
    {
        GameObject* object = dynamic_cast<GameObject*>(made[i]);
        Transform* transform = object != nullptr ? object->GetTransform() : nullptr;
        if (transform == nullptr || transform->GetParent() != nullptr || object->GetLayer() == kUILayer || kStaying.count(object->GetName()) != 0)
            continue;
        const Vector3f at = transform->GetLocalPosition();
        if (at.x < -3.3f || at.x > 3.3f || at.y < -0.6f || at.y > 3.6f || at.z < -1.1f || at.z > 6.3f)
            continue;
        const roomframe::Point hall = roomframe::InHall(at.x, at.y, at.z);
        transform->SetLocalPosition(Vector3f(float(hall.x), float(hall.y), float(hall.z)));
        transform->SetLocalRotation(Normalize(turn * transform->GetLocalRotation()));
    }
}

// The top-level object of that name made since `first` (the room's file's objects), or null.
GameObject* MadeGameObject(const std::vector<Object*>& made, size_t first, const char* name)
{
    for (size_t i = first; i < made.size(); ++i)
    {
        GameObject* object = dynamic_cast<GameObject*>(made[i]);
        if (object != nullptr && object->GetTransform() != nullptr && object->GetTransform()->GetParent() == nullptr && std::string(object->GetName()) == name)
            return object;
    }
    return nullptr;
}

// The room's scene; `made` from `roomFirst` on holds what it made so far.
bool MakeRoom(DemoWriter& demo, TalvexManager* scripting, const std::vector<AudioClip*>& clips, const std::vector<Object*>& made, size_t roomFirst)
{
    std::vector<std::pair<std::string, TalvexScript*>> scripts;
    Material* wall = RoomMaterial(demo, "Wall", "0.55,0.5,0.62");
    Material* floor = RoomMaterial(demo, "Floor", "0.45,0.33,0.25");
    Material* wood = RoomMaterial(demo, "Wood", "0.5,0.3,0.18");
    Material* bedding = RoomMaterial(demo, "Bed", "0.85,0.8,0.9");
    Mesh* cube = MakeCubeMesh(demo);
    bool ok = wall != nullptr && floor != nullptr && wood != nullptr && bedding != nullptr && cube != nullptr;
    // The room: a corner (a floor, three walls and a bed, the doors and the room's objects), laid
    // out here around a camera at the origin and moved into the hall once made (RoomIntoHall),
    // where the HUD's presets, the story and the first scenes put the player (x -5..14.5, z
    // 1.6..19, its floor at the game's floor height -3.6). Lit by the main light and a dim
    // ambient. The hall begins past the far plane of the dictionary's camera (z -5.55, 7 units),
    // whose stage stands at z 0, and its right wall lies more than 7 units from where that camera
    // waits.
    struct Block
    {
        const char* name;
        Vector3f position;
        Vector3f scale;
        Material* material;
    };
    const Block blocks[] = {
        {GameNames::kObjectFloor, Vector3f(0.0f, -0.05f, 3.0f), Vector3f(6.0f, 0.1f, 6.0f), floor},
        // The corner's floor stands on this base down to the hall's floor.
        {"CornerBase", Vector3f(0.0f, -0.3f, 3.0f), Vector3f(6.0f, 0.4f, 6.0f), wall},
        {GameNames::kObjectBackWall, Vector3f(0.0f, 1.5f, 6.0f), Vector3f(6.0f, 3.0f, 0.1f), wall},
        {GameNames::kObjectLeftWall, Vector3f(-3.0f, 1.5f, 3.0f), Vector3f(0.1f, 3.0f, 6.0f), wall},
        {GameNames::kObjectRightWall, Vector3f(3.0f, 1.5f, 3.0f), Vector3f(0.1f, 3.0f, 6.0f), wall},
        {GameNames::kObjectBed, Vector3f(1.5f, 0.3f, 4.5f), Vector3f(1.5f, 0.6f, 2.5f), bedding},
    };
    Block hall[] = {
        {"HallFloor", Vector3f(4.75f, -3.65f, 10.3f), Vector3f(19.5f, 0.1f, 17.4f), floor},
        {"HallCeiling", Vector3f(4.75f, 3.05f, 10.3f), Vector3f(19.5f, 0.1f, 17.4f), wall},
        {"HallLeftWall", Vector3f(-5.0f, -0.3f, 10.3f), Vector3f(0.1f, 6.6f, 17.4f), wall},
        {"HallRightWall", Vector3f(14.5f, -0.3f, 10.3f), Vector3f(0.1f, 6.6f, 17.4f), wall},
        {"HallBackWall", Vector3f(4.75f, -0.3f, 19.0f), Vector3f(19.5f, 6.6f, 0.1f), wall},
        {"HallFrontWall", Vector3f(4.75f, -0.3f, 1.65f), Vector3f(19.5f, 6.6f, 0.1f), wall},
    };
    GameObject* cornerBase = nullptr;
    auto addBlocks = [&](const Block* first, const Block* end, int layer) {
        for (const Block* block = first; block != end; ++block)
        {
            ok = ok && AddMeshObject(demo, block->name, block->position, cube, block->material);
            if (ok)
            {
                demo.LastGameObject()->GetTransform()->SetLocalScale(block->scale);
                demo.LastGameObject()->SetLayer(layer);
                if (std::strcmp(block->name, "CornerBase") == 0)
                    cornerBase = demo.LastGameObject();
            }
        }
    };
    addBlocks(std::begin(blocks), std::end(blocks), 0);
    RenderSettings* settings = ok ? static_cast<RenderSettings*>(demo.Make(kClassID_RenderSettings)) : nullptr;
    ok = settings != nullptr;
    if (ok)
        settings->SetAmbientLight(ColorRGBA(0.35f, 0.32f, 0.4f, 1.0f));
    // The doors: their creaks count as effects.
    const Vector3f doorPositions[] = {Vector3f(-1.5f, 1.0f, 5.9f), Vector3f(-2.9f, 1.0f, 2.0f)};
    const char* const doorNames[] = {GameNames::kObjectDoorBack, GameNames::kObjectDoorSide};
    for (int i = 0; i < 2 && ok; ++i)
    {
        ok = AddMeshObject(demo, doorNames[i], doorPositions[i], cube, wood);
        GameObject* door = ok ? demo.LastGameObject() : nullptr;
        if (door != nullptr)
        {
            door->GetTransform()->SetLocalScale(i == 0 ? Vector3f(1.0f, 2.0f, 0.1f) : Vector3f(0.1f, 2.0f, 1.0f));
            SetTag(*door, GameNames::kDoorTag);
            ok = AddSoundSource(demo, *door, clips[size_t(10 + i)], false) != nullptr;
        }
    }
    GameObject* music = ok ? demo.MakeGameObject(GameNames::kObjectMusic, Vector3f(0.0f, 2.0f, 3.0f)) : nullptr;
    ok = music != nullptr && AddSoundSource(demo, *music, clips[20], true) != nullptr;
    if (ok)
        SetTag(*music, GameNames::kMusicTag);
    Light* light = ok ? AddDemoLight(demo) : nullptr;
    GameObject* mainLight = light != nullptr ? light->GetGameObject() : nullptr;
    ok = mainLight != nullptr;
    if (ok)
        mainLight->SetName(GameNames::kObjectMainLight);

    // The cameras: the room's (with the listener and the room music), the item layer's over it,
    // the two sub-screens' (off in the room) and the HUD's.
    const uint32_t sceneMask = ~((1u << kUILayer) | (1u << kItemLayer));
    Camera* mainCamera = ok ? AddCamera(demo, GameNames::kObjectMainCamera, Vector3f(0.0f, 1.4f, -0.5f), sceneMask, 0.0f, kCameraClearSolidColor) : nullptr;
    Camera* itemCamera = mainCamera != nullptr ? AddCamera(demo, GameNames::kObjectItemCamera, Vector3f(0.0f, 1.4f, -0.5f), 1u << kItemLayer, 1.0f, kCameraClearDepth) : nullptr;
    Camera* dictCamera = itemCamera != nullptr ? AddCamera(demo, GameNames::kObjectDictCamera, Vector3f(20.0f, 1.4f, -0.5f), sceneMask, 2.0f, kCameraClearSolidColor) : nullptr;
    Camera* exchangeCamera = dictCamera != nullptr ? AddCamera(demo, GameNames::kObjectExchangeCamera, Vector3f(40.0f, 1.4f, -0.5f), sceneMask, 3.0f, kCameraClearSolidColor) : nullptr;
    Camera* uiCamera = exchangeCamera != nullptr ? AddCamera(demo, "UICamera", Vector3f(0.0f, 0.0f, -10.0f), 1u << kUILayer, 10.0f, kCameraClearDepth) : nullptr;
    ok = uiCamera != nullptr;
    if (ok)
    {
        mainCamera->GetGameObject()->GetTransform()->SetLocalRotation(Quaternionf(std::sin(0.08f), 0.0f, 0.0f, std::cos(0.08f)));
        ok = demo.Attach<AudioListener>(*mainCamera->GetGameObject(), kClassID_AudioListener) != nullptr &&
             AddSoundSource(demo, *mainCamera->GetGameObject(), clips[21], true) != nullptr;
        // The sub-screens' cameras wait for their modes. The dictionary's stages lie within 7
        // units of where its camera stands for them; the room farther off stays out of its view.
        dictCamera->SetFar(7.0f);
        dictCamera->SetEnabled(false);
        exchangeCamera->SetEnabled(false);
        uiCamera->SetOrthographic(true);
        uiCamera->SetOrthographicSize(1.0f);
        uiCamera->GetGameObject()->SetLayer(kUILayer);
        ok = ok && AttachScript(demo, *uiCamera->GetGameObject(), "UICamera", scripting, scripts) != nullptr;
    }

    // The player rig: a capsule controller where the girl stands.
    GameObject* rig = ok ? demo.MakeGameObject(GameNames::kPlayerRig, Vector3f(0.0f, 0.9f, 0.5f)) : nullptr;
    CharacterController* controller = rig != nullptr ? demo.Attach<CharacterController>(*rig, kClassID_CharacterController) : nullptr;
    ok = controller != nullptr;
    if (ok)
    {
        // The taps' rays pass through the player's own body.
        rig->SetLayer(kIgnoreRaycastLayer);
        controller->SetRadius(0.3f);
        controller->SetHeight(1.6f);
    }

    // The HUD: root, panel, the kit's atlas, the level, points, next-level and tap-power labels.
    GameObject* uiRoot = ok ? demo.MakeGameObject(GameNames::kObjectUIRoot, Vector3f(0.0f, 0.0f, 0.0f)) : nullptr;
    TalvexBehaviour* root = uiRoot != nullptr ? (uiRoot->SetLayer(kUILayer), AttachScript(demo, *uiRoot, "UIRoot", scripting, scripts)) : nullptr;
    ok = root != nullptr && SetField(*root, "manualWidth", &kHudWidth, sizeof(kHudWidth)) && SetField(*root, "manualHeight", &kHudHeight, sizeof(kHudHeight));
    GameObject* panel = ok ? demo.MakeChild(GameNames::kObjectHudPanel, *uiRoot, Vector3f(0.0f, 0.0f, 0.0f)) : nullptr;
    ok = panel != nullptr && AttachScript(demo, *panel, "UIPanel", scripting, scripts) != nullptr;
    GameObject* atlasHolder = ok ? demo.MakeChild(GameNames::kObjectHudAtlas, *uiRoot, Vector3f(0.0f, 0.0f, 0.0f)) : nullptr;
    TalvexBehaviour* atlas = atlasHolder != nullptr ? AttachScript(demo, *atlasHolder, "UIAtlas", scripting, scripts) : nullptr;
    Texture2D* atlasTexture = atlas != nullptr ? static_cast<Texture2D*>(demo.Make(kClassID_Texture2D)) : nullptr;
    ok = atlasTexture != nullptr && atlasTexture->InitTexture(32, 16, kTexFormatRGBA32, 0, 1);
    if (ok)
    {
        // Two sprites: a white square and a red heart-coloured square.
        std::vector<ColorRGBAf> pixels(32 * 16, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
        for (int y = 0; y < 16; ++y)
            for (int x = 16; x < 32; ++x)
                pixels[size_t(y * 32 + x)] = ColorRGBAf(0.9f, 0.2f, 0.3f, 1.0f);
        atlasTexture->SetName(GameNames::kObjectHudAtlas);
        atlasTexture->SetPixels(0, 0, 32, 16, int(pixels.size()), pixels.data(), 0);
        ok = SetReference(*atlas, "texture", atlasTexture);
        UIAtlas* managedAtlas = ok ? static_cast<UIAtlas*>(atlas->GetInstance()) : nullptr;
        if (managedAtlas != nullptr)
        {
            UIAtlas_AddSprite(managedAtlas, TalvexStringNew(GameNames::kWhiteSprite), 0, 0, 16, 16);
            UIAtlas_AddSprite(managedAtlas, TalvexStringNew(GameNames::kHeartSprite), 16, 0, 16, 16);
            UIAtlas_AddSprite(managedAtlas, TalvexStringNew(GameNames::kHeartEmptySprite), 0, 0, 16, 16);
        }
    }
    UIAtlas* hudAtlas = ok ? static_cast<UIAtlas*>(atlas->GetInstance()) : nullptr;
    GameObject* levelMeter = ok ? demo.MakeChild(GameNames::kObjectLevelMeter, *panel, Vector3f(-220.0f, 200.0f, 0.0f)) : nullptr;
    TalvexBehaviour* lvLabel = levelMeter != nullptr ? AddLabel(demo, GameNames::kObjectLvLabel, *levelMeter, Vector3f(0.0f, 0.0f, 0.0f), scripting, scripts) : nullptr;
    GameObject* nextLvObj = lvLabel != nullptr ? demo.MakeChild(GameNames::kObjectNextLv, *levelMeter, Vector3f(0.0f, -40.0f, 0.0f)) : nullptr;
    TalvexBehaviour* nextPointLabel = nextLvObj != nullptr ? AddLabel(demo, GameNames::kObjectNextPointLabel, *nextLvObj, Vector3f(0.0f, 0.0f, 0.0f), scripting, scripts) : nullptr;
    TalvexBehaviour* maxLvLabel = nextPointLabel != nullptr ? AddLabel(demo, GameNames::kObjectMaxLvLabel, *levelMeter, Vector3f(0.0f, -40.0f, 0.0f), scripting, scripts) : nullptr;
    TalvexBehaviour* pointLabel = maxLvLabel != nullptr ? AddLabel(demo, GameNames::kObjectPointLabel, *panel, Vector3f(kPointBoxX, 200.0f, 0.0f), scripting, scripts) : nullptr;
    // Where collected fires fly: beside the points.
    GameObject* fireCounter = pointLabel != nullptr ? demo.MakeChild(GameNames::kObjectFireCounter, *panel, Vector3f(kPointBoxX + 50.0f, 200.0f, 0.0f)) : nullptr;
    GameObject* attackPointObj = fireCounter != nullptr ? demo.MakeChild(GameNames::kObjectAttackPoint, *panel, Vector3f(kPointBoxX, 160.0f, 0.0f)) : nullptr;
    TalvexBehaviour* attackPointLabel = attackPointObj != nullptr ? AddLabel(demo, GameNames::kObjectAttackPointLabel, *attackPointObj, Vector3f(0.0f, 0.0f, 0.0f), scripting, scripts) : nullptr;
    GameObject* baseIF = attackPointLabel != nullptr ? demo.MakeChild(GameNames::kObjectBaseIF, *panel, Vector3f(0.0f, 0.0f, 0.0f)) : nullptr;
    GameObject* lifeAnchor = baseIF != nullptr ? demo.MakeChild(GameNames::kObjectSakuLifeAnchor, *panel, Vector3f(-280.0f, -200.0f, 0.0f)) : nullptr;
    // The curtain's halves rest open, just beyond the screen.
    GameObject* topBox = lifeAnchor != nullptr ? demo.MakeChild(GameNames::kObjectTopBox, *uiRoot, Vector3f(0.0f, 600.0f, 0.0f)) : nullptr;
    GameObject* bottomBox = topBox != nullptr ? demo.MakeChild(GameNames::kObjectBottomBox, *uiRoot, Vector3f(0.0f, -600.0f, 0.0f)) : nullptr;
    GameObject* damageRed = bottomBox != nullptr ? demo.MakeChild(GameNames::kObjectDamageRed, *uiRoot, Vector3f(0.0f, 0.0f, 0.0f)) : nullptr;
    ok = damageRed != nullptr;
    // The labels' rectangles and sizes; the level meter's caption keeps its stored text, the
    // numbers show a placeholder until the room writes them.
    TalvexBehaviour* lvCaption = ok ? AddLabel(demo, "LvCaption", *levelMeter, Vector3f(-55.0f, 0.0f, 0.0f), scripting, scripts) : nullptr;
    ok = ShapeLabel(lvCaption, 40, 24, 16, "LV") && ShapeLabel(lvLabel, 60, 32, 24, "0") && ShapeLabel(nextPointLabel, 120, 24, 16, "0") &&
         ShapeLabel(maxLvLabel, 120, 24, 16, "MAX") && ShapeLabel(pointLabel, 160, 32, 24, "0") && ShapeLabel(attackPointLabel, 120, 24, 16, "0");
    // Sprites of the atlas: a dim backdrop behind the level meter and the points (the girl's
    // hearts are the heart prefab's, added by the room).
    const KyrelEngine::Color backdrop{0.0f, 0.0f, 0.0f, 0.45f};
    ok = ok && AddHudSprite(demo, "LevelBackdrop", *levelMeter, Vector3f(-10.0f, -20.0f, 0.0f), hudAtlas, GameNames::kWhiteSprite, 150, 90,
                            kHudBackdropDepth, backdrop, scripting, scripts);
    ok = ok && AddHudSprite(demo, "PointBackdrop", *panel, Vector3f(kPointBoxX, 180.0f, 0.0f), hudAtlas, GameNames::kWhiteSprite, 180, 90,
                            kHudBackdropDepth, backdrop, scripting, scripts);
    ok = ok && AnchorLevelMeter(demo, scripting, scripts, *panel, *levelMeter) &&
         AnchorRoomGauges(demo, scripting, scripts, *panel, *pointLabel->GetGameObject(), *fireCounter, *attackPointObj, *lifeAnchor);
    if (ok)
        damageRed->SetActive(false);
    ScenarioObjects scenario;
    ok = ok && MakeScenarioObjects(demo, *panel, hudAtlas, clips, scripting, scripts, scenario);
    ok = ok && AddRoomHud(demo, scripting, scripts, *uiCamera->GetGameObject(), *panel, hudAtlas, *rig, *mainCamera, *itemCamera, clips[31], scenario);
    TalvexBehaviour* roomHud = ok ? FindScript(*uiCamera->GetGameObject(), "UIMain") : nullptr;
    ok = roomHud != nullptr && AddStoryRoomObjects(demo, kDangerKit, scripting, scripts, clips, *panel, *roomHud, *scenario.haze, *baseIF, *levelMeter);
    ok = ok && AddDictionaryScreen(demo, scripting, scripts, *uiCamera->GetGameObject(), hudAtlas, *dictCamera, cube, clips);
    ok = ok && AddExchangeScreen(demo, scripting, scripts, *uiCamera->GetGameObject(), hudAtlas);
    ok = ok && AddRoomPhenomena(demo, scripting, scripts, cube, wood, *mainLight, *panel, clips);
    ok = ok && AddDangerRoomObjects(demo, kDangerKit, scripting, scripts, clips);
    ok = ok && gamescenes::AddSceneRoomObjects(demo, scripting, *uiRoot, cube, wood);
    ok = ok && AddExtraRoomObjects(demo, kDangerKit, scripting, scripts, *panel);
    // The hall's blocks and light come last, so that the objects before keep their path IDs. The
    // main light leaves the walls facing +x and +z dark; the hall's light falls toward -x and -z
    // (yaw -136, pitch 30 degrees) onto them, a little dimmer.
    // The hall and the corner's base draw after the room's opaque objects, in a later queue of
    // their own colours' materials: what the room's floor and walls hide of them fails the depth
    // test instead of being shaded and then drawn over (the base's top lies under the floor).
    Material* hallWall = ok ? RoomMaterial(demo, "HallWall", "0.55,0.5,0.62") : nullptr;
    Material* hallFloor = hallWall != nullptr ? RoomMaterial(demo, "HallFloor", "0.45,0.33,0.25") : nullptr;
    ok = hallFloor != nullptr && cornerBase != nullptr;
    if (ok)
    {
        hallWall->SetCustomRenderQueue(kBehindRoomQueue);
        hallFloor->SetCustomRenderQueue(kBehindRoomQueue);
        for (Block& block : hall)
            block.material = block.material == floor ? hallFloor : hallWall;
        static_cast<MeshRenderer*>(cornerBase->FindComponentExact(kClassID_MeshRenderer))->SetMaterial(PPtr<Material>(hallWall), 0);
    }
    addBlocks(std::begin(hall), std::end(hall), kHallLayer);
    GameObject* hallLight = ok ? demo.MakeGameObject("HallLight", Vector3f(5.0f, 2.5f, 12.0f)) : nullptr;
    Light* hallLamp = hallLight != nullptr ? demo.Attach<Light>(*hallLight, kClassID_Light) : nullptr;
    ok = hallLamp != nullptr;
    if (ok)
    {
        const float halfYaw = -136.0f * float(M_PI) / 360.0f, halfPitch = 30.0f * float(M_PI) / 360.0f;
        hallLight->GetTransform()->SetLocalRotation(
            Quaternionf(std::cos(halfYaw) * std::sin(halfPitch), std::sin(halfYaw) * std::cos(halfPitch), -std::sin(halfYaw) * std::sin(halfPitch),
                        std::cos(halfYaw) * std::cos(halfPitch)));
        hallLamp->SetType(kLightKindDirectional);
        hallLamp->SetIntensity(0.7f);
        hallLamp->SetCullingMask(1u << kHallLayer);
    }

    // The room's controller with its references and per-level tables.
    GameObject* controllerObject = ok ? demo.MakeGameObject(GameNames::kObjectMain, Vector3f(0.0f, 0.0f, 0.0f)) : nullptr;
    TalvexBehaviour* main = controllerObject != nullptr ? AttachScript(demo, *controllerObject, "Main", scripting, scripts) : nullptr;
    ok = main != nullptr;
    const struct
    {
        const char* field;
        Object* object;
    } references[] = {
        {"mainCamera", mainCamera}, {"itemCamera", itemCamera}, {"dictCamera", dictCamera}, {"exchangeCamera", exchangeCamera},
        {"uiCamera", uiCamera}, {"BaseIF", baseIF}, {"lvLabel", lvLabel}, {"pointLabel", pointLabel}, {"LevelMeter", levelMeter},
        {"nextPointLabel", nextPointLabel}, {"maxLvLabel", maxLvLabel}, {"nextLvObj", nextLvObj}, {"sakulifeAnchor", lifeAnchor},
        {"attackPointObj", attackPointObj}, {"attackPointLabel", attackPointLabel}, {"UIRoot", uiRoot}, {"mainLight", mainLight},
        {"top_box", topBox}, {"bottom_box", bottomBox}, {"damageRedImage", damageRed},
    };
    for (const auto& reference : references)
        ok = ok && SetReference(*main, reference.field, reference.object);
    // The popup, and the room's controls that reach it, the controller and the HUD.
    GameObject* popup = ok ? AddDialogWindow(demo, scripting, scripts, *panel, hudAtlas, *controllerObject) : nullptr;
    GameObject* shooter = popup != nullptr ? MadeGameObject(made, roomFirst, "Screenshot") : nullptr;
    ok = shooter != nullptr && AddScreenControls(demo, scripting, scripts, *uiCamera->GetGameObject(), hudAtlas, *controllerObject, *popup, *panel, *shooter);
    // The room's controls are the frame a shot hides (the column goes with them): the room is
    // photographed without them.
    TalvexBehaviour* shot = ok ? FindScript(*shooter, "Screenshot") : nullptr;
    ok = shot != nullptr && SetReference(*shot, "frame1", baseIF);
    ok = ok && LabelScreenControls(demo, scripting, scripts, *uiCamera->GetGameObject());
    ok = ok && SetTable(*main, "maxLifeTable", MaxLifeAt) && SetTable(*main, "healItemAppearTIme", HealChanceAt) && SetTable(*main, "attackPointTable", AttackAt);
    const bool acts = true;
    if (s_DebugGhost > 0)
        ok = ok && SetField(*main, "DebugGhostId", &s_DebugGhost, sizeof(s_DebugGhost)) && SetField(*main, "DebugActs", &acts, sizeof(acts));
    return ok || MkdataFail("cannot make the room scene");
}

// The first scene's objects: a dark blue screen while the room loads, and its starter.
bool MakeFirstSceneObjects(DemoWriter& demo, TalvexManager* scripting)
{
    std::vector<std::pair<std::string, TalvexScript*>> scripts;
    Camera* camera = AddCamera(demo, GameNames::kObjectLoadingCamera, Vector3f(0.0f, 0.0f, -10.0f), ~0u, 0.0f, kCameraClearSolidColor);
    if (camera != nullptr)
        camera->SetBackgroundColor(ColorRGBA(0.05f, 0.1f, 0.35f, 1.0f));
    GameObject* starter = camera != nullptr ? demo.MakeGameObject(GameNames::kObjectInitGame, Vector3f(0.0f, 0.0f, 0.0f)) : nullptr;
    return starter != nullptr && AttachScript(demo, *starter, "InitGame", scripting, scripts) != nullptr;
}

// Keeps the scripting manager's set as it was while a scene's file is made. The manager lies in
// "mainData", which cannot refer into a scene's file: it lists mainData's and the resource
// folder's scripts only. A scene's behaviours name their scripts within the scene, and a script
// added by type at run time gets a script made for it then.
class SceneScriptsUnlisted
{
public:
    explicit SceneScriptsUnlisted(TalvexManager* scripting) : m_Scripting(scripting)
    {
        if (m_Scripting != nullptr)
            m_Listed = m_Scripting->m_Scripts;
    }
    ~SceneScriptsUnlisted()
    {
        if (m_Scripting != nullptr)
            m_Scripting->m_Scripts = m_Listed;
    }
    SceneScriptsUnlisted(const SceneScriptsUnlisted&) = delete;
    SceneScriptsUnlisted& operator=(const SceneScriptsUnlisted&) = delete;

private:
    TalvexManager* m_Scripting;
    decltype(TalvexManager::m_Scripts) m_Listed;
};

bool WriteFile(DemoWriter& demo, SerializedFileWriter& writer, int fileIndex, const char* folder, const char* name)
{
    PersistentManager& persistent = GetPersistentManager();
    persistent.PushActiveFile(fileIndex);
    const bool ok = demo.WriteAll();
    persistent.PopActiveFile();
    return ok && writer.WriteToFile(AppendPathName(folder, name).c_str());
}
} // namespace


void UseTestGhosts()
{
    s_OnlyAppearPoint = kTestAppearPoint;
}

void UseDebugGhost(int32_t id)
{
    s_DebugGhost = id;
}

void RegisterGameTags()
{
    for (size_t i = 0; i < sizeof(GameNames::kTags) / sizeof(GameNames::kTags[0]); ++i)
        RegisterTag(TagManager::kFirstUserTag + int(i), GameNames::kTags[i]);
    RegisterLayer(kItemLayer, GameNames::kItemLayer);
    RegisterLayer(kHallLayer, kHallLayerName);
}

std::vector<std::string> GameLevels()
{
    return {GameNames::kFirstScene, kRoomFile, GameNames::kHandOverScene};
}

bool AddFirstScene(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath, TalvexManager* scripting)
{
    DemoWriter demo(writer, made, firstPath);
    // The adverts' objects live here, in the scene the player loads once, and survive the loads after.
    DangerScripts scripts;
    return (MakeFirstSceneObjects(demo, scripting) && AddAdvertObjects(demo, kDangerKit, scripting, scripts) && demo.WriteAll()) ||
           MkdataFail("cannot make the first scene");
}

bool WriteGameFiles(const char* folder, std::vector<Object*>& made, TalvexManager* scripting, ResourceManager& resources)
{
    PersistentManager& persistent = GetPersistentManager();
    const int builtinFile = persistent.InsertPathName(kBuiltinResourceFilePath, true);
    const int resourcesFile = persistent.InsertPathName(kResourcesFile, true);
    const int roomFile = persistent.InsertPathName(kRoomFile, true);

    SerializedFileWriter resourcesWriter;
    resourcesWriter.AddExternalReference(kBuiltinResourceFilePath);
    persistent.SetExternalFileIdForWriting(resourcesFile, builtinFile, 1);
    DemoWriter resourcesDemo(resourcesWriter, made, 1, kResourcesFile);
    std::vector<ResourceEntry> entries;
    std::vector<AudioClip*> clips;
    if (!MakeResources(resourcesDemo, scripting, entries, clips))
        return false;
    for (const ResourceEntry& entry : entries)
        ListDemoResource(resources, entry.path, entry.object, entry.dependencies);
    resources.SortDependentAssets();

    // From here on every file is a scene's.
    const SceneScriptsUnlisted sceneScripts(scripting);
    SerializedFileWriter roomWriter;
    roomWriter.AddExternalReference(kBuiltinResourceFilePath);
    roomWriter.AddExternalReference(kResourcesFile);
    persistent.SetExternalFileIdForWriting(roomFile, builtinFile, 1);
    persistent.SetExternalFileIdForWriting(roomFile, resourcesFile, 2);
    DemoWriter roomDemo(roomWriter, made, 1, kRoomFile);
    const size_t roomFirst = made.size();
    if (!MakeRoom(roomDemo, scripting, clips, made, roomFirst))
        return false;
    RoomIntoHall(made, roomFirst);
    const int handOverFile = persistent.InsertPathName(GameNames::kHandOverScene, true);
    SerializedFileWriter handOverWriter;
    handOverWriter.AddExternalReference(kBuiltinResourceFilePath);
    persistent.SetExternalFileIdForWriting(handOverFile, builtinFile, 1);
    DemoWriter handOverDemo(handOverWriter, made, 1, GameNames::kHandOverScene);
    if (!AddHandOverScene(handOverDemo, kDangerKit, scripting))
        return MkdataFail("cannot make the hand-over scene");
    // The first scene lies in the main data, where the player starts it; a later load of it by
    // name (the hand-over scene goes on to it) opens this copy.
    const int firstSceneFile = persistent.InsertPathName(GameNames::kFirstScene, true);
    SerializedFileWriter firstSceneWriter;
    firstSceneWriter.AddExternalReference(kBuiltinResourceFilePath);
    persistent.SetExternalFileIdForWriting(firstSceneFile, builtinFile, 1);
    DemoWriter firstSceneDemo(firstSceneWriter, made, 1, GameNames::kFirstScene);
    if (!MakeFirstSceneObjects(firstSceneDemo, scripting))
        return MkdataFail("cannot make the first scene");
    return WriteFile(resourcesDemo, resourcesWriter, resourcesFile, folder, kResourcesFile) && WriteFile(roomDemo, roomWriter, roomFile, folder, kRoomFile) &&
           WriteFile(handOverDemo, handOverWriter, handOverFile, folder, GameNames::kHandOverScene) &&
           WriteFile(firstSceneDemo, firstSceneWriter, firstSceneFile, folder, GameNames::kFirstScene);
}

bool WriteSaveFixtures(const char* folder)
{
    const struct
    {
        const char* name;
        void (*write)();
    } fixtures[] = {{"free-play", SaveFixtures_WriteFreePlay}, {"quiet-room", SaveFixtures_WriteQuietRoom},
                   {"pending-ghost", SaveFixtures_WritePendingGhost}, {"level-up", SaveFixtures_WriteLevelUp},
                   {"acting-ghost", SaveFixtures_WriteActingGhost}, {"last-life", SaveFixtures_WriteLastLife}, {"items-owned", SaveFixtures_WriteItemsOwned}, {"screens", SaveFixtures_WriteScreens},
                   {"damaged", SaveFixtures_WriteDamaged}};
    for (const auto& fixture : fixtures)
    {
        const EngineString documents = AppendPathName(folder, fixture.name);
        if (!CreateDirectoryRecursive(documents))
            return MkdataFail("cannot create a save fixture's folder");
        SetDocumentsPath(documents.c_str());
        try
        {
            fixture.write();
        }
        catch (const TalvexExceptionWrapper& raised)
        {
            fprintf(stderr, "kyrel-mkdata: the %s save fixture: %s\n", fixture.name, TalvexExceptionGetMessage(raised.GetException()).c_str());
            return false;
        }
    }
    return true;
}
} // namespace gamecontent
