// InputField: the label (composition, password masking, placeholder), the visible window of a
// long content, the caret and highlight geometry on the caret object, and turning points into
// character indices.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"
#include "scripting/ui/CanvasUpdateRegistry.h"
#include "scripting/ui/InputField.h"
#include "talvex/corlib/String.h"

namespace KyrelEngine::UI
{
namespace
{
// Reads a null string as empty. The view points into the string, so it must not outlive it.
std::u16string_view DisplayView(TalvexString* text) { return text != nullptr ? TalvexStringView(text) : std::u16string_view(); }

int32_t CharacterCount(TextGenerator* gen) { return gen->characters()->Count(); }
int32_t LineCount(TextGenerator* gen) { return gen->lines()->Count(); }
// Positions and widths come in the generator's units; code that mixes them with the label's rect
// or a local point divides by pixelsPerUnit first.
UICharInfo CharacterAt(TextGenerator* gen, int32_t index) { return gen->characters()->Item(index); }
UILineInfo LineAt(TextGenerator* gen, int32_t index) { return gen->lines()->Item(index); }

float RectXMax(Rect r) { return r.m_XMin + r.m_Width; }
float RectYMax(Rect r) { return r.m_YMin + r.m_Height; }

float Clamp01Lerp(float a, float b, float t)
{
    // Keeps the result between a and b even when t is outside 0 to 1. From 10 to 30 with t 0.5 it
    // gives 20, with t 1.5 it gives 30.
    t = std::clamp(t, 0.0f, 1.0f);
    return a + (b - a) * t;
}

// Works on a copy, so the cached caret corners keep their unshifted positions and offsets don't
// pile up from one draw to the next.
UIVertex Shifted(UIVertex vertex, Vector2 offset)
{
    vertex.position.x += offset.x;
    vertex.position.y += offset.y;
    return vertex;
}

float CaretHeight(InputField* self, TextGenerator* gen)
{
    Text* label = self->m_TextComponent;
    // With best fit the generator picks the size, so the label's fontSize is not what is drawn.
    // That size is in generator units: 28 at 2 pixels per unit gives a caret 14 high.
    if (label->resizeTextForBestFit())
        return float(gen->fontSizeUsedForBestFit()) / label->pixelsPerUnit();
    return float(label->fontSize());
}

} // namespace

void InputField::CreateCursorVerts()
{
    m_CursorVerts = TalvexArrayNewOf<UIVertex>(4);
    // The text colour is read here and not on later draws, because GenerateCursor changes only the
    // positions of the cached corners.
    const Color32 color = Color32_op_Implicit(m_TextComponent->color());
    for (int32_t i = 0; i < 4; ++i)
    {
        UIVertex vertex = Graphic::Vertex(color, 0.0f, 0.0f, 0.0f, 0.0f);
        TalvexArraySet<UIVertex>(m_CursorVerts, i, vertex);
    }
}

void InputField::GenerateCursor(VertexList* vbo, Vector2 offset)
{
    if (!m_CaretVisible)
        return;
    if (m_CursorVerts == nullptr)
        CreateCursorVerts();
    Text* label = m_TextComponent;
    const float width = 1.0f;
    TextGenerator* gen = label->cachedTextGenerator();
    const float height = CaretHeight(this, gen);
    // Turns a content index into a label index: caret 12 with a window starting at 5 gives 7. A
    // caret before the window is held at its first character.
    const int32_t index = std::max(0, caretPositionInternal() - m_DrawStart);
    const float ppu = label->pixelsPerUnit();
    Vector2 p{0.0f, 0.0f};
    // The index may equal the visible count, since a caret behind the last character needs the
    // entry after it. The last test keeps the read inside the list; if it fails, the caret stays
    // at the local origin.
    if ((index <= gen->characterCountVisible() || index == 0) && index < CharacterCount(gen))
        p = CharacterAt(gen, index).cursorPos;
    p.x /= ppu;
    p.y /= ppu;
    const Rect rect = label->rectTransform()->rect();
    // A caret past the right edge is held on it, so it stays in view after text that fills the
    // box.
    if (p.x > RectXMax(rect))
        p.x = RectXMax(rect);
    // The cursor position is the caret's top left corner and the quad hangs down from it: at (30,
    // 10) with height 14 it covers x 30 to 31 and y -4 to 10.
    const Vector2 corners[4] = {{p.x, p.y - height}, {p.x + width, p.y - height}, {p.x + width, p.y}, {p.x, p.y}};
    const bool shift = offset.x != 0.0f || offset.y != 0.0f;
    for (int32_t i = 0; i < 4; ++i)
    {
        UIVertex vertex = TalvexArrayGet<UIVertex>(m_CursorVerts, i);
        vertex.position = Vector3{corners[i].x, corners[i].y, 0.0f};
        TalvexArraySet<UIVertex>(m_CursorVerts, i, vertex);
        vbo->Add(shift ? Shifted(vertex, offset) : vertex);
    }
    // Where the input method opens its composition window.
    Input::set_compositionCursorPos(Vector2{p.x, float(Screen::height()) - p.y});
}

void InputField::GenerateHightlight(VertexList* vbo, Vector2 offset)
{
    Text* label = m_TextComponent;
    // Builds one quad per selected line. Take lines starting at 0, 5 and 12 and a selection from 2
    // to 9: the loop closes a quad over 2 to 4 at the first line's end, moves start to 5, and
    // closes the second over 5 to 8 at the last selected character.
    const int32_t a = std::max(0, caretPositionInternal() - m_DrawStart);
    const int32_t b = std::max(0, caretSelectPositionInternal() - m_DrawStart);
    int32_t start = std::min(a, b);
    // Positions lie between characters, so the last one selected is the one before the higher
    // position. This index is inclusive.
    const int32_t last = std::max(a, b) - 1;
    TextGenerator* gen = label->cachedTextGenerator();
    int32_t line = DetermineCharacterLine(start, gen);
    float height = CaretHeight(this, gen);
    TextGenerator* own = cachedInputTextGenerator();
    // One height serves all the quads: the first line of the field's own generator, or the
    // best-fit size when that is on. It is divided by pixelsPerUnit further down.
    if (LineCount(own) > 0)
        height = float(LineAt(own, 0).height);
    if (label->resizeTextForBestFit())
        height = float(own->fontSizeUsedForBestFit());
    const float ppu = label->pixelsPerUnit();
    int32_t lineEnd = GetLineEndPosition(gen, line);
    const Rect rect = label->rectTransform()->rect();
    UIVertex vertex = Graphic::Vertex(Color32_op_Implicit(m_SelectionColor), 0.0f, 0.0f, 0.0f, 0.0f);
    // A selection can run on past the window. Then i never reaches last, and the final quad is
    // closed by the line-end test instead.
    const int32_t visible = std::min(gen->characterCountVisible(), CharacterCount(gen));
    for (int32_t i = start; i <= last && i < visible; ++i)
    {
        if (i + 1 != lineEnd && i != last)
            continue;
        const UICharInfo first = CharacterAt(gen, start);
        const UICharInfo current = CharacterAt(gen, i);
        const float left = first.cursorPos.x / ppu, top = first.cursorPos.y / ppu;
        float right = (current.cursorPos.x + current.charWidth) / ppu;
        const float bottom = top - height / ppu;
        // An end outside the rect, on either side, is drawn through to the right edge, so the quad
        // does not stick out or turn inside out.
        if (right > RectXMax(rect) || right < rect.m_XMin)
            right = RectXMax(rect);
        const Vector2 corners[4] = {{left, bottom}, {right, bottom}, {right, top}, {left, top}};
        for (const Vector2& corner : corners)
        {
            vertex.position = Vector3{corner.x + offset.x, corner.y + offset.y, 0.0f};
            vbo->Add(vertex);
        }
        // The next quad begins on the following line. Past the last line, GetLineEndPosition still
        // answers with the visible count, so line needs no bound here.
        start = i + 1;
        ++line;
        lineEnd = GetLineEndPosition(gen, line);
    }
}

// ---- Label ------------------------------------------------------------------------------------------
void InputField::UpdateLabel()
{
    Text* label = m_TextComponent;
    // The flag test stops recursion: it is set around Populate below, and a call arriving from
    // inside that would otherwise start a second layout.
    if (!Alive(label) || !Alive(label->font()) || m_PreventFontCallback)
        return;
    TalvexString* composition = CompositionString();
    std::u16string full;
    const std::u16string_view content = DisplayView(text());
    if (TalvexStringLength(composition) > 0)
    {
        // The clamp keeps substr from throwing when the caret lies beyond the content. With
        // "hello", caret 2 and composition "X" the label gets "heXllo", while m_Text stays as it
        // was.
        const size_t at = size_t(std::clamp(m_CaretPosition, 0, int32_t(content.size())));
        full.append(content.substr(0, at)).append(DisplayView(composition)).append(content.substr(at));
    }
    else
        full.assign(content);
    // One mask character for each UTF-16 unit keeps the length equal, so caret and window indices
    // fit the masked string too. Composed text is masked along with the rest.
    std::u16string shown = m_InputType == InputType_Password ? std::u16string(full.size(), m_AsteriskChar) : full;
    const bool empty = full.empty();
    if (Alive(m_Placeholder))
        m_Placeholder->set_enabled(empty);
    // Without focus the old scroll position is dropped. The range is still cut to the box below.
    if (!m_AllowInput)
    {
        m_DrawStart = 0;
        m_DrawEnd = m_Text != nullptr ? m_Text->Length() : 0;
    }
    if (!empty)
    {
        const Vector2 extents = label->rectTransform()->rect().size();
        TextGenerationSettings settings = label->GetGenerationSettings(extents);
        // Characters outside the box have to be laid out as well, since the window is chosen from
        // their widths and line starts.
        settings.generateOutOfBounds = true;
        TextGenerator* gen = cachedInputTextGenerator();
        m_PreventFontCallback = true;
        gen->Populate(TalvexStringFromUtf16(shown), settings);
        m_PreventFontCallback = false;
        // Needs the generator just filled with the whole string. It is given the selection's
        // moving end, so extending a selection scrolls the text along.
        SetDrawRangeToContainCaretPosition(gen, caretSelectPositionInternal(), m_DrawStart, m_DrawEnd);
        const int32_t length = int32_t(shown.size());
        // The stored window may be out of step with the new length. With 5 to 12 and a length of 9
        // this takes 5 to 9, four characters. Keeping to at or above from stops the unsigned
        // subtraction from wrapping.
        const int32_t from = std::clamp(m_DrawStart, 0, length);
        const int32_t to = std::clamp(std::min(m_DrawEnd, length), from, length);
        shown = shown.substr(size_t(from), size_t(to - from));
        SetCaretVisible();
    }
    // From here on the label's generator numbers its characters from the start of this cut.
    label->set_text(TalvexStringFromUtf16(shown));
    MarkGeometryAsDirty();
}

void InputField::SetDrawRangeToContainCaretPosition(TextGenerator* gen, int32_t caretPos, int32_t& drawStart, int32_t& drawEnd)
{
    const Vector2 extents = gen->rectExtents().size();
    const int32_t visible = std::min(gen->characterCountVisible(), CharacterCount(gen));
    if (!multiLine())
    {
        float width = extents.x;
        // A caret inside the window keeps its start, or moves it back to the caret, and refits the
        // end. With characters 10 wide, a box of 35 and a window of 2 to 5, caret 1 gives start 1;
        // three characters fit, so the end becomes 4.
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
            // The caret is at or past the end, so the window ends at it and fills backwards. With
            // the same widths, caret 5 leaves room for characters 4, 3 and 2, giving 2 to 5. If
            // the room never runs out the start stays 0.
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
    const int32_t caretLine = DetermineCharacterLine(caretPos, gen);
    if (drawEnd <= caretPos)
    {
        drawEnd = GetLineEndPosition(gen, caretLine);
        for (int32_t i = std::min(caretLine, lines - 1); i >= 0; --i)
        {
            height -= float(LineAt(gen, i).height);
            if (height < 0.0f)
                break;
            drawStart = GetLineStartPosition(gen, i);
        }
        return;
    }
    // A caret above the window makes its own line the first one shown; the end is worked out
    // afresh below.
    if (caretPos < drawStart)
        drawStart = GetLineStartPosition(gen, caretLine);
    int32_t startLine = DetermineCharacterLine(drawStart, gen);
    int32_t endLine = startLine;
    drawEnd = GetLineEndPosition(gen, endLine);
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
            drawEnd = GetLineEndPosition(gen, endLine);
            height -= next;
        }
        else if (startLine > 0)
        {
            const float previous = float(LineAt(gen, startLine - 1).height);
            if (height < previous)
                break;
            --startLine;
            drawStart = GetLineStartPosition(gen, startLine);
            height -= previous;
        }
        else
            break;
    }
}

// ---- Line lookups -----------------------------------------------------------------------------------
int32_t InputField::DetermineCharacterLine(int32_t charPos, TextGenerator* generator)
{
    if (!multiLine())
        return 0;
    const int32_t lines = LineCount(generator);
    for (int32_t i = 0; i < lines - 1; ++i)
        if (LineAt(generator, i + 1).startCharIdx > charPos)
            return i;
    return std::max(0, lines - 1);
}

int32_t InputField::GetLineStartPosition(TextGenerator* gen, int32_t line)
{
    const int32_t lines = LineCount(gen);
    if (lines == 0)
        return 0;
    return LineAt(gen, std::clamp(line, 0, lines - 1)).startCharIdx;
}

int32_t InputField::GetLineEndPosition(TextGenerator* gen, int32_t line)
{
    line = std::max(line, 0);
    if (line + 1 < LineCount(gen))
        return LineAt(gen, line + 1).startCharIdx;
    return gen->characterCountVisible();
}

float InputField::SumLineHeights(int32_t endLine, TextGenerator* generator)
{
    float height = 0.0f;
    for (int32_t i = 0; i < endLine && i < LineCount(generator); ++i)
        height += float(LineAt(generator, i).height);
    return height;
}

bool InputField::IsSelectionVisible()
{
    // Both ends count as inside, because a caret may stand right behind the last character shown.
    const int32_t start = m_DrawStart, end = m_DrawEnd;
    const int32_t anchor = caretPositionInternal(), focus = caretSelectPositionInternal();
    return anchor >= start && anchor <= end && focus >= start && focus <= end;
}

// ---- Geometry ---------------------------------------------------------------------------------------
void InputField::MarkGeometryAsDirty()
{
    // Only queues the field; the drawing happens later in Rebuild. The cast does not adjust the
    // pointer, so the registry receives the field's own address.
    CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(reinterpret_cast<ICanvasElement*>(this));
}

void InputField::Rebuild(CanvasUpdate update)
{
    if (update == CanvasUpdate_LatePreRender)
        UpdateGeometry();
}

void InputField::UpdateGeometry()
{
    // With the keyboard's own input line shown, the keyboard draws the caret.
    if (!shouldHideMobileInput())
        return;
    // The caret object is built once, on the first rebuild that finds a live text component.
    if (m_CachedInputRenderer == nullptr && Alive(m_TextComponent))
    {
        GameObject* own = gameObject();
        GameObject* caret = GameObject::New(TalvexStr(own->name(), " Input Caret"));
        caret->set_hideFlags(HideFlags_DontSave);
        // It becomes a sibling of the text, not a child, so the text's local placement can be
        // copied to it unchanged. As first sibling it is drawn before the text, which puts the
        // highlight behind the letters.
        caret->transform()->SetParent(m_TextComponent->transform()->parent());
        caret->transform()->SetAsFirstSibling();
        caret->set_layer(own->layer());
        caretRectTrans = caret->AddComponent<RectTransform>();
        m_CachedInputRenderer = caret->AddComponent<CanvasRenderer>();
        m_CachedInputRenderer->SetMaterial(Graphic::defaultGraphicMaterial(), nullptr);
        LayoutElement* layout = caret->AddComponent<LayoutElement>();
        // Layout groups leave the caret alone.
        layout->m_IgnoreLayout = true;
        LayoutRebuilder::MarkLayoutForRebuild(caretRectTrans);
        // Needs caretRectTrans, set just above; without this call the new object would keep its
        // default placement for its first draw.
        AssignPositioningIfNeeded();
    }
    if (m_CachedInputRenderer == nullptr)
        return;
    OnFillVBO(m_Vbo);
    const int32_t count = m_Vbo->Count();
    // An empty list is uploaded too: that is what removes the old caret when the field loses focus
    // or the blink hides it.
    m_CachedInputRenderer->SetVertices(count > 0 ? m_Vbo->ToArray() : nullptr, count);
    m_Vbo->Clear();
}

void InputField::AssignPositioningIfNeeded()
{
    if (!Alive(m_TextComponent) || caretRectTrans == nullptr)
        return;
    RectTransform* from = m_TextComponent->rectTransform();
    // The eight values are compared only once the text's rect or matrix has moved since the caret
    // was last placed: one read a frame instead of sixteen while nothing moves. (A change of the
    // eight that leaves both as they were leaves the caret where it belongs too.)
    Rect rect{};
    Matrix4x4 matrix{};
    RectTransform_INTERNAL_GetRectAndLocalToWorldMatrix(from, &rect, &matrix);
    // A bytewise comparison may call equal floats different, such as 0 and -0. That costs only the
    // longer comparison below.
    if (m_CaretPlacementKnown && memcmp(&rect, &m_PlacedTextRect, sizeof rect) == 0 &&
        memcmp(&matrix, &m_PlacedTextMatrix, sizeof matrix) == 0)
        return;
    RectTransform* to = caretRectTrans;
    if (!Alive(to))
        return;
    // Recorded before the values are compared, so the next call can leave early even if nothing
    // had to be written.
    m_PlacedTextRect = rect;
    m_PlacedTextMatrix = matrix;
    m_CaretPlacementKnown = true;
    const Vector3 position = from->localPosition(), scale = from->localScale();
    const Quaternion rotation = from->localRotation();
    const Vector2 anchorMin = from->anchorMin(), anchorMax = from->anchorMax();
    const Vector2 anchored = from->anchoredPosition(), size = from->sizeDelta(), pivot = from->pivot();
    auto same2 = [](Vector2 a, Vector2 b) { return a.x == b.x && a.y == b.y; };
    auto same3 = [](Vector3 a, Vector3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
    const Quaternion current = to->localRotation();
    const bool sameRotation = current.x == rotation.x && current.y == rotation.y && current.z == rotation.z && current.w == rotation.w;
    // The text can move because its parent did, with all eight values unchanged. The caret shares
    // that parent, so it has moved along and its transform is left untouched.
    if (same3(to->localPosition(), position) && sameRotation && same3(to->localScale(), scale) &&
        same2(to->anchorMin(), anchorMin) && same2(to->anchorMax(), anchorMax) &&
        same2(to->anchoredPosition(), anchored) && same2(to->sizeDelta(), size) && same2(to->pivot(), pivot))
        return;
    // Anchored position and size are measured against the anchors, so they are written after them.
    to->set_localPosition(position);
    to->set_localRotation(rotation);
    to->set_localScale(scale);
    to->set_anchorMin(anchorMin);
    to->set_anchorMax(anchorMax);
    to->set_anchoredPosition(anchored);
    to->set_sizeDelta(size);
    to->set_pivot(pivot);
}

void InputField::OnFillVBO(VertexList* vbo)
{
    // Leaves the list empty, which UpdateGeometry then uploads to clear the drawing.
    if (!m_AllowInput)
        return;
    Text* label = m_TextComponent;
    const Rect rect = label->rectTransform()->rect();
    const Vector2 pivot = Text::GetTextAnchorPivot(label->alignment());
    // The point of the rect that the text's alignment hangs on: its centre for a centred text.
    const Vector2 reference{Clamp01Lerp(rect.m_XMin, RectXMax(rect), pivot.x), Clamp01Lerp(rect.m_YMin, RectYMax(rect), pivot.y)};
    const Vector2 adjusted = label->PixelAdjustPoint(reference);
    Vector2 offset{adjusted.x - reference.x + rect.m_Width * pivot.x, adjusted.y - reference.y + rect.m_Height * pivot.y};
    // Keeps only the signed distance to the nearest whole number: 12.3 becomes 0.3 and 12.7
    // becomes -0.3. The quads move by at most half a unit.
    offset.x = offset.x - std::floor(offset.x + 0.5f);
    offset.y = offset.y - std::floor(offset.y + 0.5f);
    if (!get_hasSelection())
        GenerateCursor(vbo, offset);
    else
        GenerateHightlight(vbo, offset);
}

// ---- Points -----------------------------------------------------------------------------------------
Vector2 InputField::ScreenToLocal(Vector2 screen)
{
    Text* label = m_TextComponent;
    Canvas* canvas = label->canvas();
    if (!Alive(canvas))
        return screen;
    Transform* transform = label->transform();
    Vector3 local{0.0f, 0.0f, 0.0f};
    // In overlay mode screen coordinates serve as world coordinates, so no camera is needed. In
    // the other modes the point is where the camera's ray meets the plane of the text.
    if (canvas->renderMode() == RenderMode_ScreenSpaceOverlay)
        local = transform->InverseTransformPoint(Vector3{screen.x, screen.y, 0.0f});
    else
    {
        Camera* camera = static_cast<Camera*>(canvas->worldCamera());
        if (!Alive(camera))
            return Vector2{0.0f, 0.0f};
        Ray ray = camera->ScreenPointToRay(Vector3{screen.x, screen.y, 0.0f});
        Plane plane = Plane::New(transform->forward(), transform->position());
        float distance = 0.0f;
        plane.Raycast(ray, distance);
        local = transform->InverseTransformPoint(ray.GetPoint(distance));
    }
    return Vector2{local.x, local.y};
}

int32_t InputField::GetUnclampedCharacterLineFromPosition(Vector2 pos, TextGenerator* generator)
{
    if (!multiLine())
        return 0;
    Text* label = m_TextComponent;
    float top = RectYMax(label->rectTransform()->rect());
    if (pos.y > top)
        return -1;
    const float ppu = label->pixelsPerUnit();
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

int32_t InputField::GetCharacterIndexFromPosition(Vector2 pos)
{
    Text* label = m_TextComponent;
    // The label's own generator, because a pointer can only hit what is shown.
    TextGenerator* gen = label->cachedTextGenerator();
    const int32_t lines = LineCount(gen);
    if (lines == 0)
        return 0;
    const int32_t line = GetUnclampedCharacterLineFromPosition(pos, gen);
    // A point above the text maps to the first visible position, and one below it to the last.
    if (line < 0)
        return 0;
    const int32_t visible = std::min(gen->characterCountVisible(), CharacterCount(gen));
    if (line >= lines)
        return gen->characterCountVisible();
    const float ppu = label->pixelsPerUnit();
    const int32_t end = GetLineEndPosition(gen, line);
    for (int32_t i = LineAt(gen, line).startCharIdx; i < end && i < visible; ++i)
    {
        const UICharInfo info = CharacterAt(gen, i);
        const float x = info.cursorPos.x / ppu, w = info.charWidth / ppu;
        // True left of the character's middle, which puts the caret before it. For a character at
        // 10 with width 8, x 13 gives i, while x 14 goes on to the next.
        if (pos.x - x < x + w - pos.x)
            return i;
    }
    // Reached when the point lies right of every middle on the line, or the line has no characters
    // to test.
    return end;
}
} // namespace KyrelEngine::UI
