#pragma once
// The screen-space GUI: elements placed by their Transform in viewport coordinates and drawn
// over the image of every camera with an enabled GUILayer, which also finds the element under
// a screen point. Every enabled element is in one global set; changes to it wait for the next
// draw.
#include <set>
#include <vector>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

class Camera;

class GUIElement : public Behaviour
{
    REGISTER_ABSTRACT_CLASS(GUIElement, Behaviour, kClassID_GUIElement);
    DECLARE_OBJECT_SERIALIZE();
public:
    GUIElement(MemLabel label, ObjectCreationMode mode);

    // Draws into the camera's pixel rect.
    virtual void Render(const Rectf& cameraRect) = 0;
    virtual Rectf GetScreenRect(const Rectf& cameraRect) = 0;
    // Left and top edges inside.
    bool HitTest(const Vector2f& point, const Rectf& cameraRect);

protected:
    void AddToManager() override;
    void RemoveFromManager() override;
};

class GUILayer : public Behaviour
{
    REGISTER_CLASS(GUILayer, Behaviour, kClassID_GUILayer);
    DECLARE_OBJECT_SERIALIZE();
public:
    GUILayer(MemLabel label, ObjectCreationMode mode);

    static void InitializeClass();
    static void CleanupClass();

    void RenderGUIElements();
    // The element with the greatest z under the point, or null.
    GUIElement* HitTest(const Vector2f& screenPoint);

protected:
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

// The set of enabled elements (instance IDs, ascending) and its pending changes.
class GUIElementRegistry
{
public:
    void QueueAdd(int instanceID) { m_Pending.push_back({true, instanceID}); }
    void QueueRemove(int instanceID) { m_Pending.push_back({false, instanceID}); }
    void ApplyPendingChanges();
    const std::set<int>& GetElements() const { return m_Elements; }

private:
    struct Change
    {
        bool add;
        int instanceID;
    };
    std::set<int> m_Elements;
    std::vector<Change> m_Pending;
};
GUIElementRegistry& GetGUIElementRegistry();
