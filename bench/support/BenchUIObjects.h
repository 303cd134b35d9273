#pragma once
// What the UI library's text benchmarks set up alike: the null device, the scripting runtime
// with the UI library, the font engine and a screen of a size; a game object with a
// RectTransform of a size, anchored at its parent's centre; the dynamic DejaVu Sans font loaded
// from the system's file.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/Font.h"
#include "Runtime/IMGUI/FontEngine.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "bench/support/BenchScripting.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/ui/Graphics.h"

inline void StartUITextBench(float screenWidth, float screenHeight)
{
    if (GetGfxDevicePtr() == nullptr)
    {
        NullGfxDevice* device = new NullGfxDevice();
        SetGfxDevice(device);
        SetRealGfxDevice(device);
    }
    StartBenchScripting({"KyrelEngine.dll", "Assembly-CSharp.dll", "KyrelEngine.UI.dll"});
    InitFontEngine();
    CreateScreenManager();
    GetScreenManager().SetSize(screenWidth, screenHeight);
}

inline KyrelEngine::GameObject* BenchUIObject(const char* name, KyrelEngine::GameObject* parent, KyrelEngine::Vector2 size)
{
    namespace KE = KyrelEngine;
    KE::GameObject* gameObject = KE::GameObject_New(TalvexStringNew(name));
    KE::GameObject_AddComponent(gameObject, TalvexStringNew("RectTransform"));
    KE::RectTransform* rect = TalvexCast<KE::RectTransform>(KE::GameObject_get_transform(gameObject));
    if (parent != nullptr)
        KE::Transform_SetParent(rect, KE::GameObject_get_transform(parent), false);
    KE::RectTransform_set_anchorMin(rect, KE::Vector2{0.5f, 0.5f});
    KE::RectTransform_set_anchorMax(rect, KE::Vector2{0.5f, 0.5f});
    KE::RectTransform_set_sizeDelta(rect, size);
    return gameObject;
}

// Exits with a message naming the program when the font file is missing.
inline KyrelEngine::Font* BenchDejaVuSans(const char* program)
{
    const char* const path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::ifstream in(path, std::ios::binary);
    std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.empty())
    {
        fprintf(stderr, "%s: %s is missing (fonts-dejavu-core)\n", program, path);
        exit(1);
    }
    Texture2D* texture = static_cast<Texture2D*>(CreateObjectByClassId(kClassID_Texture2D, 0, kMemTexture, kCreateObjectDefault));
    Font* font = static_cast<Font*>(CreateObjectByClassId(kClassID_Font, 0, kMemFont, kCreateObjectDefault));
    font->m_ConvertCase = Font::kDynamicConvertCase;
    font->m_FontSize = 16;
    font->m_LineSpacing = 20.0f;
    font->m_Ascent = 12.0f;
    font->m_Texture = texture;
    font->m_FontData = data;
    font->m_FontNames = {"DejaVu Sans"};
    font->AwakeAfterLoad(kDidLoadFromDisk);
    return static_cast<KyrelEngine::Font*>(ObjectToScriptingObject(font));
}
