/*
 * Takes a snapshot of the user interface and writes it as JSON: the shown widgets in drawing
 * order, then the touch targets with what a raycast at each centre hits. Widgets are reached
 * through the shown panels, touch targets through the static list of active boxes, and both need a
 * camera that draws their layer to get a screen rectangle. FindTouchTarget uses the same target
 * collection as DescribeWidgets, so a path taken from the JSON can be passed back to get a point
 * to touch. No state is kept between calls; the scene is queried afresh.
 */
#include "substitutes/widgetkit/WidgetList.h"
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>
#include "scripting/engine/Camera.h"
#include "scripting/engine/Graphics.h"
#include "scripting/engine/KyrelEngineCalls.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/widgetkit/UICamera.h"
#include "scripting/widgetkit/WidgetKit.h"
#include "talvex/TalvexChecked.h"
#include "talvex/TalvexMetadata.h"
#include "talvex/TalvexRuntime.h"
#include "talvex/corlib/String.h"

namespace KE = KyrelEngine;

namespace widgetkit
{
namespace
{
// Holds copies of strings and numbers rather than engine pointers, so sorting and printing no
// longer touch engine objects.
struct ListedWidget
{
    std::string path, kind, text, sprite;
    float rect[4] = {};   // left, top, right, bottom in screen pixels from the top-left corner
    float cameraDepth = 0.0f;
    int32_t panelDepth = 0, depth = 0, index = 0;
    float alpha = 0.0f;
};

struct ListedTarget
{
    // hit is the path of the object the raycast found at the target's centre, empty when it found
    // none. A value other than path means that another object answers there.
    std::string path, hit;
    float rect[4] = {};
    int32_t depth = 0;
};

// Walks from the object up to its root and puts each name in front, so "Button" under "Panel"
// becomes "Panel/Button". Siblings with equal names give equal paths, so a path need not be
// unique.
std::string ObjectPath(KE::Transform* transform)
{
    std::string path;
    for (KE::Transform* t = transform; t != nullptr; t = KE::Transform_get_parent(t))
    {
        TalvexString* name = TalvexICall::KyrelEngine_Object::get_name(t);
        path = TalvexStringToUtf8(name) + (path.empty() ? "" : "/") + path;
    }
    return path;
}

// Accepts null and returns false for it, which lets callers pass array slots and search results
// unchecked. The component must be enabled itself, and its object and all its ancestors active.
bool Shown(KE::Behaviour* behaviour)
{
    return behaviour != nullptr && KE::Behaviour_get_enabled(behaviour) &&
           TalvexICall::KyrelEngine_GameObject::get_activeInHierarchy(KE::Component_get_gameObject(behaviour));
}

// The camera that draws the layer in front of the others (highest depth), or null.
KE::Camera* CameraOfLayer(TalvexArrayOf<KE::Object*>* cameras, int32_t layer)
{
    KE::Camera* best = nullptr;
    float bestDepth = 0.0f;
    for (intptr_t i = 0; cameras != nullptr && i < intptr_t(cameras->length); ++i)
    {
        KE::Camera* camera = static_cast<KE::Camera*>(TalvexArrayGet(cameras, i));
        // The culling mask has one bit for each layer: layer 5 is tested with 1 << 5 = 32.
        if (!Shown(camera) || (TalvexICall::KyrelEngine_Camera::get_cullingMask(camera) & (1 << (layer & 31))) == 0)
            continue;
        const float depth = TalvexICall::KyrelEngine_Camera::get_depth(camera);
        // The strict comparison keeps the first camera found when depths are equal.
        if (best == nullptr || depth > bestDepth)
        {
            best = camera;
            bestDepth = depth;
        }
    }
    return best;
}

// The rectangle's bounds on the screen, from the top-left corner.
void ScreenRect(KE::Camera* camera, KE::Transform* transform, const UIWidgetRect& local, float screenHeight, float out[4])
{
    const float xs[2] = {local.xMin, local.xMax}, ys[2] = {local.yMin, local.yMax};
    // Inverted infinite bounds make the first corner replace all four values.
    out[0] = out[1] = INFINITY;
    out[2] = out[3] = -INFINITY;
    // All four corners are projected because a rotated or mirrored transform can make any of them
    // the outermost on the screen.
    for (float x : xs)
        for (float y : ys)
        {
            const KE::Vector3 screen = KE::Camera_WorldToScreenPoint(camera, KE::Transform_TransformPoint(transform, x, y, 0.0f));
            out[0] = std::min(out[0], screen.x);
            out[2] = std::max(out[2], screen.x);
            // Screen points count y from the bottom, so it is flipped: with a height of 720, y =
            // 700 becomes 20 from the top. The flip also makes the highest corner the smallest
            // value.
            out[1] = std::min(out[1], screenHeight - screen.y);
            out[3] = std::max(out[3], screenHeight - screen.y);
        }
}

// The alpha the panels above the object multiply into its own.
float PanelsAlpha(KE::Transform* transform)
{
    float alpha = 1.0f;
    // The walk starts at the object itself, so a panel on the same object counts too. Disabled
    // panels leave the product unchanged: enabled ones of 0.5 and 0.8 give 0.4.
    for (KE::Transform* t = transform; t != nullptr; t = KE::Transform_get_parent(t))
    {
        UIPanel* panel = KE::Component_GetComponent<UIPanel>(t);
        if (panel != nullptr && KE::Behaviour_get_enabled(panel))
            alpha *= panel->mAlpha;
    }
    return alpha;
}

void AppendString(std::string& out, const std::string& text)
{
    out += '"';
    // Unsigned bytes keep the parts of multi-byte UTF-8 characters above 0x20, so they are copied
    // as they are and not taken for control characters.
    for (unsigned char c : text)
    {
        if (c == '"' || c == '\\')
            out += '\\', out += char(c);
        else if (c == '\n')
            out += "\\n";
        else if (c < 0x20)
        {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
            out += escaped;
        }
        else
            out += char(c);
    }
    out += '"';
}

void AppendRect(std::string& out, const float rect[4])
{
    char text[96];
    std::snprintf(text, sizeof(text), "[%.1f,%.1f,%.1f,%.1f]", rect[0], rect[1], rect[2], rect[3]);
    out += text;
}
// The shown touch targets with their rectangles on the screen.
std::vector<ListedTarget> ShownTargets(TalvexArrayOf<KE::Object*>* cameras, float height)
{
    std::vector<ListedTarget> targets;
    TalvexList<UITouchBox*>* boxes = TalvexStaticsOf<UITouchBoxStatics, UITouchBox>()->active;
    for (int32_t b = 0; boxes != nullptr && b < TalvexList_get_Count(boxes); ++b)
    {
        UITouchBox* box = TalvexList_get_Item(boxes, b);
        if (!Shown(box))
            continue;
        KE::GameObject* go = KE::Component_get_gameObject(box);
        KE::Camera* camera = CameraOfLayer(cameras, KE::GameObject_get_layer(go));
        if (camera == nullptr)
            continue;
        ListedTarget target;
        KE::Transform* transform = KE::Component_get_transform(box);
        target.path = ObjectPath(transform);
        UIWidget* widget = KE::GameObject_GetComponent<UIWidget>(go);
        // A widget on the same object decides the rectangle; without one the box's size is centred
        // on the origin, so 100 by 40 gives -50 to 50 and -20 to 20.
        const UIWidgetRect local = widget != nullptr ? UIWidget_LocalRect(widget) : UIWidgetRect{-box->size.x * 0.5f, -box->size.y * 0.5f, box->size.x * 0.5f, box->size.y * 0.5f};
        target.depth = widget != nullptr ? widget->mDepth : 0;
        ScreenRect(camera, transform, local, height, target.rect);
        targets.push_back(std::move(target));
    }
    return targets;
}

float ScreenHeight()
{
    return float(TalvexICall::KyrelEngine_Screen::get_height());
}
} // namespace

// Gives the centre of the first shown target with this exact path, in pixels from the top-left
// corner. When none matches, x and y are left unwritten.
bool FindTouchTarget(const std::string& path, float* x, float* y)
{
    for (const ListedTarget& target : ShownTargets(KE::Object_FindObjectsOfType(KE::TypeOf<KE::Camera>()), ScreenHeight()))
        if (target.path == path)
        {
            *x = (target.rect[0] + target.rect[2]) * 0.5f;
            *y = (target.rect[1] + target.rect[3]) * 0.5f;
            return true;
        }
    return false;
}

std::string DescribeWidgets()
{
    const float width = float(TalvexICall::KyrelEngine_Screen::get_width());
    const float height = ScreenHeight();
    TalvexArrayOf<KE::Object*>* cameras = KE::Object_FindObjectsOfType(KE::TypeOf<KE::Camera>());
    TalvexArrayOf<KE::Object*>* panels = KE::Object_FindObjectsOfType(KE::TypeOf<UIPanel>());

    std::vector<ListedWidget> widgets;
    for (intptr_t p = 0; panels != nullptr && p < intptr_t(panels->length); ++p)
    {
        UIPanel* panel = static_cast<UIPanel*>(TalvexArrayGet(panels, p));
        if (!Shown(panel) || panel->mWidgets == nullptr)
            continue;
        for (intptr_t w = 0; w < intptr_t(panel->mWidgets->length); ++w)
        {
            UIWidget* widget = TalvexArrayGet(panel->mWidgets, w);
            if (!Shown(widget))
                continue;
            KE::Transform* transform = KE::Component_get_transform(widget);
            KE::Camera* camera = CameraOfLayer(cameras, KE::GameObject_get_layer(KE::Component_get_gameObject(widget)));
            if (camera == nullptr)
                continue;
            ListedWidget listed;
            listed.path = ObjectPath(transform);
            // The kind also decides below whether "text" or "sprite" is printed, so these names
            // must match the comparisons there.
            listed.kind = TalvexAs<UILabel>(widget) != nullptr ? "label" : TalvexAs<UISprite>(widget) != nullptr ? "sprite" : TalvexAs<UITexture>(widget) != nullptr ? "texture" : "widget";
            if (UILabel* label = TalvexAs<UILabel>(widget))
                listed.text = label->mText != nullptr ? TalvexStringToUtf8(label->mText) : std::string();
            if (UISprite* sprite = TalvexAs<UISprite>(widget))
                listed.sprite = sprite->mSpriteName != nullptr ? TalvexStringToUtf8(sprite->mSpriteName) : std::string();
            ScreenRect(camera, transform, UIWidget_LocalRect(widget), height, listed.rect);
            listed.cameraDepth = TalvexICall::KyrelEngine_Camera::get_depth(camera);
            listed.panelDepth = panel->mDepth;
            listed.depth = widget->mDepth;
            listed.index = int32_t(w);
            listed.alpha = widget->mColor.a * PanelsAlpha(transform);
            widgets.push_back(std::move(listed));
        }
    }
    // Drawing order: later cameras over earlier ones, then panel depth, then the widget's depth,
    // ties in the panel's hierarchy order.
    std::stable_sort(widgets.begin(), widgets.end(), [](const ListedWidget& a, const ListedWidget& b) {
        if (a.cameraDepth != b.cameraDepth)
            return a.cameraDepth < b.cameraDepth;
        if (a.panelDepth != b.panelDepth)
            return a.panelDepth < b.panelDepth;
        return a.depth < b.depth;
    });

    std::vector<ListedTarget> targets = ShownTargets(cameras, height);
    for (ListedTarget& target : targets)
    {
        // Turns the centre back to the bottom-up y of screen points: top 100 and bottom 140 at
        // height 720 give 600.
        const KE::Vector2 centre{(target.rect[0] + target.rect[2]) * 0.5f, height - (target.rect[1] + target.rect[3]) * 0.5f};
        KE::GameObject* hit = UICamera_Raycast(centre, nullptr);
        target.hit = hit != nullptr ? ObjectPath(KE::GameObject_get_transform(hit)) : std::string();
    }

    std::string out = "{\"screen\":[" + std::to_string(int(width)) + "," + std::to_string(int(height)) + "],\n\"widgets\":[";
    for (size_t i = 0; i < widgets.size(); ++i)
    {
        const ListedWidget& w = widgets[i];
        char numbers[160];
        out += i == 0 ? "\n" : ",\n";
        out += "{\"path\":";
        AppendString(out, w.path);
        out += ",\"kind\":";
        AppendString(out, w.kind);
        out += ",\"rect\":";
        AppendRect(out, w.rect);
        // order is the position after sorting, so 0 is drawn first and higher numbers lie in
        // front.
        std::snprintf(numbers, sizeof(numbers), ",\"order\":%zu,\"camera\":%g,\"panelDepth\":%d,\"depth\":%d,\"alpha\":%.3f", i, double(w.cameraDepth), w.panelDepth, w.depth, double(w.alpha));
        out += numbers;
        if (w.kind == "label")
        {
            out += ",\"text\":";
            AppendString(out, w.text);
        }
        if (w.kind == "sprite")
        {
            out += ",\"sprite\":";
            AppendString(out, w.sprite);
        }
        out += "}";
    }
    out += "],\n\"targets\":[";
    for (size_t i = 0; i < targets.size(); ++i)
    {
        const ListedTarget& t = targets[i];
        out += i == 0 ? "\n" : ",\n";
        out += "{\"path\":";
        AppendString(out, t.path);
        out += ",\"rect\":";
        AppendRect(out, t.rect);
        out += ",\"depth\":" + std::to_string(t.depth) + ",\"hit\":";
        AppendString(out, t.hit);
        out += "}";
    }
    out += "]}\n";
    return out;
}

// Returns false with a reason in error on failure; on success error is left untouched. The text is
// built before the file is opened, because opening empties an existing file.
bool WriteWidgetList(const char* path, std::string* error)
{
    const std::string text = DescribeWidgets();
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
    {
        *error = std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Buffered data may reach the disk only at closing, so that result counts as well. The file is
    // closed even after a short write.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed)
        *error = "the file could not be written in full";
    return written && closed;
}
} // namespace widgetkit
