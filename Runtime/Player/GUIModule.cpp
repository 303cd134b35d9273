#include "Runtime/Player/GUIModule.h"
#include "Runtime/IMGUI/Font.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleDrawing.h"
#include "Runtime/IMGUI/GUITextureDrawing.h"
#include "Runtime/Meshes/TextGeneratorCache.h"
#include "Runtime/Player/Interface/ModuleRecord.h"

namespace
{
// The GUI's text: pixel snapping on, tab stops of 16, single line spacing.
const void* LayoutStyleText(const GUITextLayoutRequest& request, Vector2f& size)
{
    Font* font = GetCurrentFont(*request.style);
    if (font == nullptr)
        return nullptr;
    const TextGeneratorCacheEntry* entry = TextGeneratorCache::Get(*request.text, font, request.anchor, request.textAlignment, request.richText, true,
                                                                   request.color, request.fontSize, request.wrapWidth, 16.0f, 1.0f, request.fontStyle);
    if (entry == nullptr)
        return nullptr;
    size = Vector2f(entry->bounds.width, entry->bounds.height);
    return entry;
}

float StyleLineHeight(const GUIStyle& style, int fontSize)
{
    Font* font = GetCurrentFont(style);
    return font ? font->GetLineSpacing(fontSize) : 0.0f;
}

Vector2f StyleCursorPosition(const void* layout, int index, const Rectf& rect)
{
    return TextLayoutPlacement::GetCursorPosition(*static_cast<const TextGeneratorCacheEntry*>(layout), rect, index);
}

void StartGUI()
{
    GUIState::Create();
    GUIStyleRenderHooks& hooks = GetGUIStyleRenderHooks();
    hooks.layoutText = &LayoutStyleText;
    hooks.lineHeight = &StyleLineHeight;
    hooks.cursorPosition = &StyleCursorPosition;
    InstallGUITextureDrawing();
}

void StopGUI()
{
    GUIStyleRenderHooks& hooks = GetGUIStyleRenderHooks();
    hooks.layoutText = nullptr;
    hooks.lineHeight = nullptr;
    hooks.cursorPosition = nullptr;
    hooks.drawTexture = nullptr;
    ForgetGUIMaterials();
    GUIState::Destroy();
}
} // namespace

void InstallGUIModule(ModuleInstallation& installation)
{
    installation.startup = &StartGUI;
    installation.cleanup = &StopGUI;
}
