// InputField: the label (composition, password masking, placeholder), the visible window of a
// long content, the caret and highlight geometry on the caret object, and turning points into
// character indices.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include "scripting/engine/RuntimeServices.h"
#include "scripting/ui/CanvasUpdateRegistry.h"
#include "scripting/ui/InputField.h"
#include "talvex/corlib/String.h"

namespace KyrelEngine::UI
{
namespace
{
std::u16string_view DisplayView(TalvexString* text) { return text != nullptr ? TalvexStringView(text) : std::u16string_view(); }

int32_t CharacterCount(TextGenerator* gen) { return TalvexList_get_Count(TextGenerator_get_characters(gen)); }
int32_t LineCount(TextGenerator* gen) { return TalvexList_get_Count(TextGenerator_get_lines(gen)); }
UICharInfo CharacterAt(TextGenerator* gen, int32_t index) { return TalvexList_get_Item(TextGenerator_get_characters(gen), index); }
UILineInfo LineAt(TextGenerator* gen, int32_t index) { return TalvexList_get_Item(TextGenerator_get_lines(gen), index); }

Vector2 RectSize(Rect r) { return Vector2{r.m_Width, r.m_Height}; }
float RectXMax(Rect r) { return r.m_XMin + r.m_Width; }
float RectYMax(Rect r) { return r.m_YMin + r.m_Height; }

float Clamp01Lerp(float a, float b, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    return a + (b - a) * t;
}

UIVertex Shifted(UIVertex vertex, Vector2 offset)
{
    vertex.position.x += offset.x;
    vertex.position.y += offset.y;
    return vertex;
}

void InputField_CreateCursorVerts(InputField* self)
{
    self->m_CursorVerts = TalvexArrayNewOf<UIVertex>(4);
    const Color32 color = Color32_op_Implicit(Graphic_get_color(self->m_TextComponent));
    for (int32_t i = 0; i < 4; ++i)
    {
        UIVertex vertex = Graphic_Vertex(color, 0.0f, 0.0f, 0.0f, 0.0f);
        TalvexArraySet<UIVertex>(self->m_CursorVerts, i, vertex);
    }
}

float CaretHeight(InputField* self, TextGenerator* gen)
{
    Text* label = self->m_TextComponent;
    if (Text_get_resizeTextForBestFit(label))
        return float(TextGenerator_get_fontSizeUsedForBestFit(gen)) / Text_get_pixelsPerUnit(label);
    return float(Text_get_fontSize(label));
}

void InputField_GenerateCursor(InputField* self, VertexList* vbo, Vector2 offset)
{
    if (!self->m_CaretVisible)
        return;
    if (self->m_CursorVerts == nullptr)
        InputField_CreateCursorVerts(self);
    Text* label = self->m_TextComponent;
    const float width = 1.0f;
    TextGenerator* gen = Text_get_cachedTextGenerator(label);
    const float height = CaretHeight(self, gen);
    const int32_t index = std::max(0, InputField_get_caretPositionInternal(self) - self->m_DrawStart);
    const float ppu = Text_get_pixelsPerUnit(label);
    Vector2 p{0.0f, 0.0f};
    if ((index <= TextGenerator_get_characterCountVisible(gen) || index == 0) && index < CharacterCount(gen))
        p = CharacterAt(gen, index).cursorPos;
    p.x /= ppu;
    p.y /= ppu;
    const Rect rect = RectTransform_get_rect(Graphic_get_rectTransform(label));
    if (p.x > RectXMax(rect))
        p.x = RectXMax(rect);
    const Vector2 corners[4] = {{p.x, p.y - height}, {p.x + width, p.y - height}, {p.x + width, p.y}, {p.x, p.y}};
    const bool shift = offset.x != 0.0f || offset.y != 0.0f;
    for (int32_t i = 0; i < 4; ++i)
    {
        UIVertex vertex = TalvexArrayGet<UIVertex>(self->m_CursorVerts, i);
        vertex.position = Vector3{corners[i].x, corners[i].y, 0.0f};
        TalvexArraySet<UIVertex>(self->m_CursorVerts, i, vertex);
        TalvexList_Add(vbo, shift ? Shifted(vertex, offset) : vertex);
    }
    // Where the input method opens its composition window.
    Input_set_compositionCursorPos(Vector2{p.x, float(Screen_get_height()) - p.y});
}

void InputField_GenerateHightlight(InputField* self, VertexList* vbo, Vector2 offset)
{
    Text* label = self->m_TextComponent;
    const int32_t a = std::max(0, InputField_get_caretPositionInternal(self) - self->m_DrawStart);
    const int32_t b = std::max(0, InputField_get_caretSelectPositionInternal(self) - self->m_DrawStart);
    int32_t start = std::min(a, b);
    const int32_t last = std::max(a, b) - 1;
    TextGenerator* gen = Text_get_cachedTextGenerator(label);
    int32_t line = InputField_DetermineCharacterLine(self, start, gen);
    float height = CaretHeight(self, gen);
    TextGenerator* own = InputField_get_cachedInputTextGenerator(self);
    if (LineCount(own) > 0)
        height = float(LineAt(own, 0).height);
    if (Text_get_resizeTextForBestFit(label))
        height = float(TextGenerator_get_fontSizeUsedForBestFit(own));
    const float ppu = Text_get_pixelsPerUnit(label);
    int32_t lineEnd = InputField_GetLineEndPosition(gen, line);
    const Rect rect = RectTransform_get_rect(Graphic_get_rectTransform(label));
    UIVertex vertex = Graphic_Vertex(Color32_op_Implicit(self->m_SelectionColor), 0.0f, 0.0f, 0.0f, 0.0f);
    const int32_t visible = std::min(TextGenerator_get_characterCountVisible(gen), CharacterCount(gen));
    for (int32_t i = start; i <= last && i < visible; ++i)
    {
        if (i + 1 != lineEnd && i != last)
            continue;
        const UICharInfo first = CharacterAt(gen, start);
        const UICharInfo current = CharacterAt(gen, i);
        const float left = first.cursorPos.x / ppu, top = first.cursorPos.y / ppu;
        float right = (current.cursorPos.x + current.charWidth) / ppu;
        const float bottom = top - height / ppu;
        if (right > RectXMax(rect) || right < rect.m_XMin)
            right = RectXMax(rect);
        const Vector2 corners[4] = {{left, bottom}, {right, bottom}, {right, top}, {left, top}};
        for (const Vector2& corner : corners)
        {
            vertex.position = Vector3{corner.x + offset.x, corner.y + offset.y, 0.0f};
            TalvexList_Add(vbo, vertex);
        }
        start = i + 1;
        ++line;
        lineEnd = InputField_GetLineEndPosition(gen, line);
    }
}
} // namespace

// ---- Label ------------------------------------------------------------------------------------------
void InputField_UpdateLabel(InputField* self)
{
    Text* label = TalvexSelf(self)->m_TextComponent;
    if (Object_op_Equality(label, nullptr) || Object_op_Equality(Text_get_font(label), nullptr) || self->m_PreventFontCallback)
        return;
    TalvexString* composition = InputField_CompositionString();
    std::u16string full;
    const std::u16string_view content = DisplayView(InputField_get_text(self));
    if (TalvexStringLength(composition) > 0)
    {
        const size_t at = size_t(std::clamp(self->m_CaretPosition, 0, int32_t(content.size())));
        full.append(content.substr(0, at)).append(DisplayView(composition)).append(content.substr(at));
    }
    else
        full.assign(content);
    std::u16string shown = self->m_InputType == InputType_Password ? std::u16string(full.size(), self->m_AsteriskChar) : full;
    const bool empty = full.empty();
    if (Object_op_Inequality(self->m_Placeholder, nullptr))
        Behaviour_set_enabled(self->m_Placeholder, empty);
    if (!self->m_AllowInput)
    {
        self->m_DrawStart = 0;
        self->m_DrawEnd = self->m_Text != nullptr ? TalvexStringLength(self->m_Text) : 0;
    }
    if (!empty)
    {
        const Vector2 extents = RectSize(RectTransform_get_rect(Graphic_get_rectTransform(label)));
        TextGenerationSettings settings = Text_GetGenerationSettings(label, extents);
        settings.generateOutOfBounds = true;
        TextGenerator* gen = InputField_get_cachedInputTextGenerator(self);
        self->m_PreventFontCallback = true;
        TextGenerator_Populate(gen, TalvexStringFromUtf16(shown), settings);
        self->m_PreventFontCallback = false;
        InputField_SetDrawRangeToContainCaretPosition(self, gen, InputField_get_caretSelectPositionInternal(self), self->m_DrawStart, self->m_DrawEnd);
        const int32_t length = int32_t(shown.size());
        const int32_t from = std::clamp(self->m_DrawStart, 0, length);
        const int32_t to = std::clamp(std::min(self->m_DrawEnd, length), from, length);
        shown = shown.substr(size_t(from), size_t(to - from));
        InputField_SetCaretVisible(self);
    }
    Text_set_text(label, TalvexStringFromUtf16(shown));
    InputField_MarkGeometryAsDirty(self);
}

void InputField_SetDrawRangeToContainCaretPosition(InputField* self, TextGenerator* gen, int32_t caretPos, int32_t& drawStart, int32_t& drawEnd)
{
    const Vector2 extents = RectSize(TextGenerator_get_rectExtents(gen));
    const int32_t visible = std::min(TextGenerator_get_characterCountVisible(gen), CharacterCount(gen));
    if (!InputField_get_multiLine(self))
    {
        float width = extents.x;
        if (caretPos < drawEnd)
        {
            if (caretPos < drawStart)
                drawStart = caretPos;
            drawEnd = visible;
            for (int32_t i = std::max(0, drawStart); i < visible; ++i)
            {
                width -= CharacterAt(gen, i).charWidth;
                if (width < 0.0f)
                {
                    drawEnd = i;
                    break;
                }
            }
        }
        else
        {
            drawEnd = std::min(caretPos, visible);
            drawStart = 0;
            for (int32_t i = drawEnd - 1; i >= 0; --i)
            {
                width -= CharacterAt(gen, i).charWidth;
                if (width < 0.0f)
                {
                    drawStart = i + 1;
                    break;
                }
            }
        }
        return;
    }

    float height = std::trunc(extents.y);
    const int32_t lines = LineCount(gen);
    const int32_t caretLine = InputField_DetermineCharacterLine(self, caretPos, gen);
    if (drawEnd <= caretPos)
    {
        drawEnd = InputField_GetLineEndPosition(gen, caretLine);
        for (int32_t i = std::min(caretLine, lines - 1); i >= 0; --i)
        {
            height -= float(LineAt(gen, i).height);
            if (height < 0.0f)
                break;
            drawStart = InputField_GetLineStartPosition(gen, i);
        }
        return;
    }
    if (caretPos < drawStart)
        drawStart = InputField_GetLineStartPosition(gen, caretLine);
    int32_t startLine = InputField_DetermineCharacterLine(self, drawStart, gen);
    int32_t endLine = startLine;
    drawEnd = InputField_GetLineEndPosition(gen, endLine);
    if (endLine >= 0 && endLine < lines)
        height -= float(LineAt(gen, endLine).height);
    while (true)
    {
        if (endLine + 1 < lines)
        {
            const float next = float(LineAt(gen, endLine + 1).height);
            if (height < next)
                break;
            ++endLine;
            drawEnd = InputField_GetLineEndPosition(gen, endLine);
            height -= next;
        }
        else if (startLine > 0)
        {
            const float previous = float(LineAt(gen, startLine - 1).height);
            if (height < previous)
                break;
            --startLine;
            drawStart = InputField_GetLineStartPosition(gen, startLine);
            height -= previous;
        }
        else
            break;
    }
}

// ---- Line lookups -----------------------------------------------------------------------------------
int32_t InputField_DetermineCharacterLine(InputField* self, int32_t charPos, TextGenerator* generator)
{
    if (!InputField_get_multiLine(self))
        return 0;
    const int32_t lines = LineCount(generator);
    for (int32_t i = 0; i < lines - 1; ++i)
        if (LineAt(generator, i + 1).startCharIdx > charPos)
            return i;
    return std::max(0, lines - 1);
}

int32_t InputField_GetLineStartPosition(TextGenerator* gen, int32_t line)
{
    const int32_t lines = LineCount(gen);
    if (lines == 0)
        return 0;
    return LineAt(gen, std::clamp(line, 0, lines - 1)).startCharIdx;
}

int32_t InputField_GetLineEndPosition(TextGenerator* gen, int32_t line)
{
    line = std::max(line, 0);
    if (line + 1 < LineCount(gen))
        return LineAt(gen, line + 1).startCharIdx;
    return TextGenerator_get_characterCountVisible(gen);
}

float InputField_SumLineHeights(int32_t endLine, TextGenerator* generator)
{
    float height = 0.0f;
    for (int32_t i = 0; i < endLine && i < LineCount(generator); ++i)
        height += float(LineAt(generator, i).height);
    return height;
}

bool InputField_IsSelectionVisible(InputField* self)
{
    const int32_t start = TalvexSelf(self)->m_DrawStart, end = self->m_DrawEnd;
    const int32_t anchor = InputField_get_caretPositionInternal(self), focus = InputField_get_caretSelectPositionInternal(self);
    return anchor >= start && anchor <= end && focus >= start && focus <= end;
}

// ---- Geometry ---------------------------------------------------------------------------------------
void InputField_MarkGeometryAsDirty(InputField* self)
{
    CanvasUpdateRegistry_RegisterCanvasElementForGraphicRebuild(reinterpret_cast<ICanvasElement*>(TalvexSelf(self)));
}

void InputField_Rebuild(InputField* self, CanvasUpdate update)
{
    if (update == CanvasUpdate_LatePreRender)
        InputField_UpdateGeometry(self);
}

void InputField_UpdateGeometry(InputField* self)
{
    // With the keyboard's own input line shown, the keyboard draws the caret.
    if (!InputField_get_shouldHideMobileInput(self))
        return;
    if (self->m_CachedInputRenderer == nullptr && Object_op_Inequality(self->m_TextComponent, nullptr))
    {
        GameObject* own = Component_get_gameObject(self);
        GameObject* caret = GameObject_New(TalvexString_Concat(Object_get_name(own), TalvexStringNew(" Input Caret")));
        Object_set_hideFlags(caret, HideFlags_DontSave);
        Transform_SetParent(GameObject_get_transform(caret), Transform_get_parent(Component_get_transform(self->m_TextComponent)));
        Transform_SetAsFirstSibling(GameObject_get_transform(caret));
        GameObject_set_layer(caret, GameObject_get_layer(own));
        self->caretRectTrans = GameObject_AddComponent<RectTransform>(caret);
        self->m_CachedInputRenderer = GameObject_AddComponent<CanvasRenderer>(caret);
        CanvasRenderer_SetMaterial(self->m_CachedInputRenderer, Graphic_get_defaultGraphicMaterial(), nullptr);
        LayoutElement* layout = GameObject_AddComponent<LayoutElement>(caret);
        // Layout groups leave the caret alone.
        layout->m_IgnoreLayout = true;
        LayoutRebuilder_MarkLayoutForRebuild(self->caretRectTrans);
        InputField_AssignPositioningIfNeeded(self);
    }
    if (self->m_CachedInputRenderer == nullptr)
        return;
    InputField_OnFillVBO(self, self->m_Vbo);
    const int32_t count = TalvexList_get_Count(self->m_Vbo);
    CanvasRenderer_SetVertices(self->m_CachedInputRenderer, count > 0 ? TalvexList_ToArray(self->m_Vbo) : nullptr, count);
    TalvexList_Clear(self->m_Vbo);
}

void InputField_AssignPositioningIfNeeded(InputField* self)
{
    if (Object_op_Equality(TalvexSelf(self)->m_TextComponent, nullptr) || self->caretRectTrans == nullptr)
        return;
    RectTransform* from = Graphic_get_rectTransform(self->m_TextComponent);
    // The eight values are compared only once the text's rect or matrix has moved since the caret
    // was last placed: one read a frame instead of sixteen while nothing moves. (A change of the
    // eight that leaves both as they were leaves the caret where it belongs too.)
    Rect rect{};
    Matrix4x4 matrix{};
    RectTransform_INTERNAL_GetRectAndLocalToWorldMatrix(from, &rect, &matrix);
    if (self->m_CaretPlacementKnown && memcmp(&rect, &self->m_PlacedTextRect, sizeof rect) == 0 &&
        memcmp(&matrix, &self->m_PlacedTextMatrix, sizeof matrix) == 0)
        return;
    RectTransform* to = self->caretRectTrans;
    if (Object_op_Equality(to, nullptr))
        return;
    self->m_PlacedTextRect = rect;
    self->m_PlacedTextMatrix = matrix;
    self->m_CaretPlacementKnown = true;
    const Vector3 position = Transform_get_localPosition(from), scale = Transform_get_localScale(from);
    const Quaternion rotation = Transform_get_localRotation(from);
    const Vector2 anchorMin = RectTransform_get_anchorMin(from), anchorMax = RectTransform_get_anchorMax(from);
    const Vector2 anchored = RectTransform_get_anchoredPosition(from), size = RectTransform_get_sizeDelta(from), pivot = RectTransform_get_pivot(from);
    auto same2 = [](Vector2 a, Vector2 b) { return a.x == b.x && a.y == b.y; };
    auto same3 = [](Vector3 a, Vector3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
    const Quaternion current = Transform_get_localRotation(to);
    const bool sameRotation = current.x == rotation.x && current.y == rotation.y && current.z == rotation.z && current.w == rotation.w;
    if (same3(Transform_get_localPosition(to), position) && sameRotation && same3(Transform_get_localScale(to), scale) &&
        same2(RectTransform_get_anchorMin(to), anchorMin) && same2(RectTransform_get_anchorMax(to), anchorMax) &&
        same2(RectTransform_get_anchoredPosition(to), anchored) && same2(RectTransform_get_sizeDelta(to), size) && same2(RectTransform_get_pivot(to), pivot))
        return;
    Transform_set_localPosition(to, position);
    Transform_set_localRotation(to, rotation);
    Transform_set_localScale(to, scale);
    RectTransform_set_anchorMin(to, anchorMin);
    RectTransform_set_anchorMax(to, anchorMax);
    RectTransform_set_anchoredPosition(to, anchored);
    RectTransform_set_sizeDelta(to, size);
    RectTransform_set_pivot(to, pivot);
}

void InputField_OnFillVBO(InputField* self, VertexList* vbo)
{
    if (!TalvexSelf(self)->m_AllowInput)
        return;
    Text* label = self->m_TextComponent;
    const Rect rect = RectTransform_get_rect(Graphic_get_rectTransform(label));
    const Vector2 pivot = Text_GetTextAnchorPivot(Text_get_alignment(label));
    const Vector2 reference{Clamp01Lerp(rect.m_XMin, RectXMax(rect), pivot.x), Clamp01Lerp(rect.m_YMin, RectYMax(rect), pivot.y)};
    const Vector2 adjusted = Graphic_PixelAdjustPoint(label, reference);
    Vector2 offset{adjusted.x - reference.x + rect.m_Width * pivot.x, adjusted.y - reference.y + rect.m_Height * pivot.y};
    offset.x = offset.x - std::floor(offset.x + 0.5f);
    offset.y = offset.y - std::floor(offset.y + 0.5f);
    if (!InputField_get_hasSelection(self))
        InputField_GenerateCursor(self, vbo, offset);
    else
        InputField_GenerateHightlight(self, vbo, offset);
}

// ---- Points -----------------------------------------------------------------------------------------
Vector2 InputField_ScreenToLocal(InputField* self, Vector2 screen)
{
    Text* label = TalvexSelf(self)->m_TextComponent;
    Canvas* canvas = Graphic_get_canvas(label);
    if (Object_op_Equality(canvas, nullptr))
        return screen;
    Transform* transform = Component_get_transform(label);
    Vector3 local{0.0f, 0.0f, 0.0f};
    if (Canvas_get_renderMode(canvas) == RenderMode_ScreenSpaceOverlay)
        local = Transform_InverseTransformPoint(transform, Vector3{screen.x, screen.y, 0.0f});
    else
    {
        Camera* camera = static_cast<Camera*>(Canvas_get_worldCamera(canvas));
        if (Object_op_Equality(camera, nullptr))
            return Vector2{0.0f, 0.0f};
        Ray ray = Camera_ScreenPointToRay(camera, Vector3{screen.x, screen.y, 0.0f});
        Plane plane = Plane_New(Transform_get_forward(transform), Transform_get_position(transform));
        float distance = 0.0f;
        Plane_Raycast(&plane, ray, distance);
        local = Transform_InverseTransformPoint(transform, Ray_GetPoint(&ray, distance));
    }
    return Vector2{local.x, local.y};
}

int32_t InputField_GetUnclampedCharacterLineFromPosition(InputField* self, Vector2 pos, TextGenerator* generator)
{
    if (!InputField_get_multiLine(self))
        return 0;
    Text* label = self->m_TextComponent;
    float top = RectYMax(RectTransform_get_rect(Graphic_get_rectTransform(label)));
    if (pos.y > top)
        return -1;
    const float ppu = Text_get_pixelsPerUnit(label);
    const int32_t lines = LineCount(generator);
    for (int32_t i = 0; i < lines; ++i)
    {
        const float h = float(LineAt(generator, i).height) / ppu;
        if (pos.y <= top && pos.y > top - h)
            return i;
        top -= h;
    }
    return lines;
}

int32_t InputField_GetCharacterIndexFromPosition(InputField* self, Vector2 pos)
{
    Text* label = TalvexSelf(self)->m_TextComponent;
    TextGenerator* gen = Text_get_cachedTextGenerator(label);
    const int32_t lines = LineCount(gen);
    if (lines == 0)
        return 0;
    const int32_t line = InputField_GetUnclampedCharacterLineFromPosition(self, pos, gen);
    if (line < 0)
        return 0;
    const int32_t visible = std::min(TextGenerator_get_characterCountVisible(gen), CharacterCount(gen));
    if (line >= lines)
        return TextGenerator_get_characterCountVisible(gen);
    const float ppu = Text_get_pixelsPerUnit(label);
    const int32_t end = InputField_GetLineEndPosition(gen, line);
    for (int32_t i = LineAt(gen, line).startCharIdx; i < end && i < visible; ++i)
    {
        const UICharInfo info = CharacterAt(gen, i);
        const float x = info.cursorPos.x / ppu, w = info.charWidth / ppu;
        if (pos.x - x < x + w - pos.x)
            return i;
    }
    return end;
}
} // namespace KyrelEngine::UI
