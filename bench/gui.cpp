// The native GUI, in one run so each pair compares. Goals: replaying 200 controls through
// GetControlID costs at most 2x looking the same 200 hints up in a plain array; drawing 100
// styled buttons (background and a cached 8-character label) costs at most 2x drawing their
// backgrounds alone with DrawGUITexture.
//
//   BM_GetControlIDReplay  one OnGUI call of a behaviour that asks for 200 controls, replayed
//                          after a first call made their entries
//   BM_PlainHintLookup     200 hints found in a plain array of 200 entries, each search
//                          starting past the last match (the replay's own search)
//   BM_StyledButtons       100 GUIStyle draws of a bordered background and the label "Button 1"
//   BM_ButtonBackgrounds   the same 100 backgrounds through DrawGUITexture with the clip material
// and for the managed GUI (goals: at most 3x and at most 2x):
//   BM_LayoutLabels        the layout and repaint events of a script's 50 labels in its
//                          vertical top-level group (GUILayoutUtility.GetRect, then Draw)
//   BM_FixedLabels         50 GUIStyle.Draw calls of the same labels at fixed rectangles
//   BM_DoGUIEvent          one repaint through the GUI manager to 10 behaviours whose OnGUI
//                          has no controls
//   BM_DirectOnGUI         the same 10 OnGUI methods, each invoked once through the scripting
//                          runtime's invoke, the way the engine calls a script's message (and
//                          DoGUI its OnGUI): the goal's baseline
//   BM_NativeOnGUIBodies   the 10 compiled OnGUI bodies called as plain C++ functions (no invoke),
//                          for reference only
//   BM_BehaviourOnGUICalls the 10 behaviours' framed OnGUI calls (TalvexBehaviour::DoGUI) once each
// The drawing pair runs in the player started over the bundled data with the null device
// (the CPU side of drawing: state choice, layout look-up, vertices, material passes).
#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/Manager/GUIManager.h"
#include "Runtime/Talvex/ScriptingInvocation.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "Runtime/Talvex/TalvexScript.h"
#include "scripting/engine/GUILayout.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleDrawing.h"
#include "Runtime/IMGUI/GUITextureDrawing.h"
#include "Runtime/Player/PlayerHost.h"
#include "Runtime/Shaders/Material.h"
#include "bench/support/BenchMain.h"
#include "talvex/TalvexContainers.h"

#ifndef KYREL_BENCH_DATA_FOLDER
#define KYREL_BENCH_DATA_FOLDER "Data"
#define KYREL_BENCH_APPLICATION_FOLDER "."
#endif

namespace
{
const int kControls = 200;

void BM_GetControlIDReplay(benchmark::State& state)
{
    GUIState gui;
    ObjectGUIState object;
    GUIEvent event;
    event.type = kGUIRepaint;
    gui.SetEvent(event);
    for (int pass = 0; pass < 2; ++pass)
    {
        gui.BeginOnGUI(object);
        for (int i = 0; i < kControls; ++i)
            gui.GetControlID(1000 + i % 7, i % 2);
        gui.EndOnGUI();
    }
    for (auto _ : state)
    {
        gui.BeginOnGUI(object);
        int sum = 0;
        for (int i = 0; i < kControls; ++i)
            sum += gui.GetControlID(1000 + i % 7, i % 2);
        gui.EndOnGUI();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_GetControlIDReplay);

void BM_PlainHintLookup(benchmark::State& state)
{
    struct Hint
    {
        int hint;
        int id;
    };
    std::vector<Hint> hints;
    for (int i = 0; i < kControls; ++i)
        hints.push_back({1000 + i % 7, i + 1});
    for (auto _ : state)
    {
        int sum = 0;
        size_t next = 0;
        for (int i = 0; i < kControls; ++i)
        {
            const int wanted = 1000 + i % 7;
            benchmark::DoNotOptimize(wanted);
            for (size_t j = next; j < hints.size(); ++j)
            {
                if (hints[j].hint == wanted)
                {
                    sum += hints[j].id;
                    next = j + 1;
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PlainHintLookup);

bool g_PlayerStarted = false;
const int kButtons = 100;

Rectf ButtonRect(int i)
{
    return Rectf(float(10 + (i % 10) * 70), float(10 + (i / 10) * 30), 64, 24);
}

// A repaint with the top-level clip entered; false when the player is missing.
bool BeginRepaint(benchmark::State& state)
{
    if (!g_PlayerStarted || !GetGUIStatePtr())
    {
        state.SkipWithError("the player did not start");
        return false;
    }
    GUIState& gui = GetGUIState();
    GUIEvent repaint;
    repaint.type = kGUIRepaint;
    gui.SetEvent(repaint);
    GUIClip::EnterGUIClip(gui.clipState, gui.GetEvent());
    return true;
}

void BM_StyledButtons(benchmark::State& state)
{
    if (!BeginRepaint(state))
        return;
    GUIState& gui = GetGUIState();
    GUIStyle style;
    style.m_Normal.m_Background.instanceID = Texture2D::GetWhiteTexture()->GetInstanceID();
    style.m_Border = RectOffset{4, 4, 4, 4};
    style.m_Alignment = 4;
    GUIContent content;
    content.text = UTF16String("Button 1");
    for (auto _ : state)
        for (int i = 0; i < kButtons; ++i)
            GUIStyleDrawing::Draw(gui, style, ButtonRect(i), content, false, false, false, false);
}
BENCHMARK(BM_StyledButtons);

void BM_ButtonBackgrounds(benchmark::State& state)
{
    if (!BeginRepaint(state))
        return;
    GUIState& gui = GetGUIState();
    Texture2D* white = Texture2D::GetWhiteTexture();
    Material* material = GetGUIMaterial(kGUIMaterialClip);
    const Matrix4x4f clip = GUIClip::ClipTextureMatrix(gui.clipState.visibleRect);
    for (auto _ : state)
        for (int i = 0; i < kButtons; ++i)
            DrawGUITexture(ButtonRect(i), white, Rectf(0, 0, 1, 1), RectOffset{4, 4, 4, 4}, ColorRGBA32(255, 255, 255, 255), material, &clip);
}
BENCHMARK(BM_ButtonBackgrounds);

// ---- The managed GUI ------------------------------------------------------------------------------
namespace KE = KyrelEngine;
const int kLabels = 50;
const int kScriptInstance = 4711;

struct LabelsFixture
{
    KE::GUIStyle* style = nullptr;
    TalvexArrayOf<TalvexString*>* texts = nullptr;
    uint32_t handle = 0;
};

// A style with a background, its texts and a GUI call's frame (depth 1, the master event).
bool BeginManagedGUI(benchmark::State& state, LabelsFixture& fixture)
{
    if (!BeginRepaint(state))
        return false;
    KE::Event_Internal_MakeMasterEventCurrent();
    GetGUIState().onGUIDepth = 1;
    fixture.style = KE::GUIStyle_New();
    static_cast<GUIStyle*>(fixture.style->m_Ptr)->m_Normal.m_Background.instanceID = Texture2D::GetWhiteTexture()->GetInstanceID();
    fixture.texts = TalvexArrayNewOf<TalvexString*>(kLabels);
    for (int i = 0; i < kLabels; ++i)
        TalvexArraySet(fixture.texts, i, TalvexStringNew(("Label " + std::to_string(i)).c_str()));
    fixture.handle = TalvexGCHandleNew(fixture.texts, false);
    return true;
}

void EndManagedGUI(LabelsFixture& fixture)
{
    GetGUIState().onGUIDepth = 0;
    TalvexGCHandleFree(fixture.handle);
}

void BM_LayoutLabels(benchmark::State& state)
{
    LabelsFixture fixture;
    if (!BeginManagedGUI(state, fixture))
        return;
    GUIState& gui = GetGUIState();
    for (auto _ : state)
        for (int type : {kGUILayout, kGUIRepaint})
        {
            gui.GetEvent().type = type;
            KE::GUIUtility_BeginGUI(0, kScriptInstance, 1);
            for (int i = 0; i < kLabels; ++i)
            {
                KE::GUIContent* content = KE::GUIContent_Temp(TalvexArrayGet(fixture.texts, i));
                const KE::Rect rect = KE::GUILayoutUtility_GetRect(content, fixture.style);
                if (type == kGUIRepaint)
                    KE::GUIStyle_Draw(fixture.style, rect, content, false, false, false, false);
            }
            KE::GUIUtility_EndGUI(1);
        }
    EndManagedGUI(fixture);
}
BENCHMARK(BM_LayoutLabels);

void BM_FixedLabels(benchmark::State& state)
{
    LabelsFixture fixture;
    if (!BeginManagedGUI(state, fixture))
        return;
    for (auto _ : state)
        for (int i = 0; i < kLabels; ++i)
            KE::GUIStyle_Draw(fixture.style, KE::Rect{0, float(i) * 20.0f, 80, 18}, KE::GUIContent_Temp(TalvexArrayGet(fixture.texts, i)),
                              false, false, false, false);
    EndManagedGUI(fixture);
}
BENCHMARK(BM_FixedLabels);

struct BenchGUIScript : KE::TalvexBehaviour
{
    int32_t calls;
    TALVEX_OBJECT(BenchGUIScript);
};
void BenchGUIScript_OnGUI(BenchGUIScript* self)
{
    self->calls += 1;
}

const int kGUIBehaviours = 10;
std::vector<int> g_GUIObjects;

std::vector<TalvexBehaviour*> MakeGUIScripts()
{
    static bool s_ScriptMade = false;
    if (!s_ScriptMade)
    {
        s_ScriptMade = true;
        TalvexScript* script = static_cast<TalvexScript*>(CreateObjectByClassId(kClassID_TalvexScript, 0, kMemBaseObject, kCreateObjectDefault));
        script->m_ClassName = "GUIScript";
        script->m_Namespace = "Bench";
        script->m_AssemblyName = "Assembly-CSharp.dll";
        script->ResolveScriptClass();
        RegisterScript(*script);
    }
    std::vector<TalvexBehaviour*> behaviours;
    for (int i = 0; i < kGUIBehaviours; ++i)
    {
        GameObject* gameObject = CreateGameObjectWithComponents("GUI", true, 0, "Transform", nullptr);
        g_GUIObjects.push_back(gameObject->GetInstanceID());
        EngineString error;
        behaviours.push_back(static_cast<TalvexBehaviour*>(
            AddComponentToGameObject(*gameObject, kClassID_TalvexBehaviour, TalvexClassOf<BenchGUIScript>(), &error)));
        behaviours.back()->CallFirstStart();
    }
    return behaviours;
}

void ClearGUIScripts()
{
    for (int id : g_GUIObjects)
        if (Object* object = FindObjectById(id))
            DestroyObjectChecked(object);
    g_GUIObjects.clear();
}

void BM_DoGUIEvent(benchmark::State& state)
{
    if (!BeginRepaint(state) || GetGUIManagerPtr() == nullptr)
        return;
    std::vector<TalvexBehaviour*> behaviours = MakeGUIScripts();
    for (auto _ : state)
    {
        GUIEvent repaint;
        repaint.type = kGUIRepaint;
        GetGUIManagerPtr()->DoGUIEvent(repaint, false);
    }
    ClearGUIScripts();
}
BENCHMARK(BM_DoGUIEvent);

void BM_DirectOnGUI(benchmark::State& state)
{
    if (!BeginRepaint(state))
        return;
    std::vector<TalvexBehaviour*> behaviours = MakeGUIScripts();
    std::vector<const TalvexMethod*> methods;
    TalvexGCVector<ScriptingObjectPtr> targets;
    for (TalvexBehaviour* behaviour : behaviours)
    {
        methods.push_back(behaviour->FindMethod("OnGUI").method);
        targets.push_back(behaviour->GetInstance());
    }
    for (auto _ : state)
        for (size_t i = 0; i < methods.size(); ++i)
        {
            ScriptingObjectPtr exception = nullptr;
            TalvexRuntimeInvoke(methods[i], targets[i], nullptr, &exception);
            benchmark::DoNotOptimize(exception);
        }
    ClearGUIScripts();
}
BENCHMARK(BM_DirectOnGUI);

void BM_NativeOnGUIBodies(benchmark::State& state)
{
    if (!BeginRepaint(state))
        return;
    std::vector<TalvexBehaviour*> behaviours = MakeGUIScripts();
    TalvexGCVector<BenchGUIScript*> scripts;
    for (TalvexBehaviour* behaviour : behaviours)
        scripts.push_back(static_cast<BenchGUIScript*>(behaviour->GetInstance()));
    for (auto _ : state)
        for (BenchGUIScript* script : scripts)
        {
            benchmark::DoNotOptimize(script);
            BenchGUIScript_OnGUI(script);
        }
    ClearGUIScripts();
}
BENCHMARK(BM_NativeOnGUIBodies);

// The same 10 behaviours' OnGUI calls as the manager makes them (framed by the managed begin
// and end of a GUI call, with automatic layout), once each, in a repaint event.
void BM_BehaviourOnGUICalls(benchmark::State& state)
{
    if (!BeginRepaint(state))
        return;
    std::vector<TalvexBehaviour*> behaviours = MakeGUIScripts();
    KE::Event_Internal_MakeMasterEventCurrent();
    for (auto _ : state)
        for (TalvexBehaviour* behaviour : behaviours)
        {
            GetGUIState().GetEvent().type = kGUIRepaint;
            behaviour->DoGUI(1, 0);
        }
    ClearGUIScripts();
}
BENCHMARK(BM_BehaviourOnGUICalls);
} // namespace

TALVEX_CLASS(BenchGUIScript, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "Bench", "GUIScript", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(calls, kTalvexFieldPrivate);
    TALVEX_METHOD("OnGUI", BenchGUIScript_OnGUI, kTalvexMethodPrivate);
}

void BenchSetUp()
{
    PlayerHostCallbacks callbacks;
    callbacks.selectedRenderingAPI = [] { return 0; };
    SetPlayerHostCallbacks(callbacks);
    g_PlayerStarted = PlayerStartNoGraphics(KYREL_BENCH_APPLICATION_FOLDER, KYREL_BENCH_DATA_FOLDER) && PlayerStartGraphics();
}
