// The interfaces of the drawn elements and of layout. Registered in a file of their own that
// comes before every class implementing them, since a class's interface slots are laid out from
// the interfaces registered before it.
#include "scripting/ui/ExecuteEvents.h"
#include "scripting/ui/Graphics.h"

using namespace KyrelEngine;
using namespace KyrelEngine::UI;
using namespace KyrelEngine::UI::CoroutineTween;

TALVEX_INTERFACE_CLASS(IVertexModifier, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "IVertexModifier", kTalvexTypeAttrPublic)
{
    TALVEX_ABSTRACT_METHOD("ModifyVertices", void(VertexList*), kTalvexMethodPublic);
}

TALVEX_INTERFACE_CLASS(IMaterialModifier, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "IMaterialModifier", kTalvexTypeAttrPublic)
{
    TALVEX_ABSTRACT_METHOD("GetModifiedMaterial", Material*(Material*), kTalvexMethodPublic);
}

TALVEX_INTERFACE_CLASS(IGraphicEnabledDisabled, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "IGraphicEnabledDisabled", kTalvexTypeAttrPublic)
{
    TALVEX_ABSTRACT_METHOD("OnSiblingGraphicEnabledDisabled", void(), kTalvexMethodPublic);
}

TALVEX_INTERFACE_CLASS(IMask, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "IMask", kTalvexTypeAttrPublic)
{
    TALVEX_ABSTRACT_METHOD("MaskEnabled", bool(), kTalvexMethodPublic);
}

TALVEX_INTERFACE_CLASS(IMaskable, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "IMaskable", kTalvexTypeAttrPublic)
{
    TALVEX_ABSTRACT_METHOD("ParentMaskStateChanged", void(), kTalvexMethodPublic);
}

TALVEX_INTERFACE_CLASS(ILayoutElement, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "ILayoutElement", kTalvexTypeAttrPublic)
{
    TALVEX_ABSTRACT_METHOD("CalculateLayoutInputHorizontal", void(), kTalvexMethodPublic);
    TALVEX_ABSTRACT_METHOD("CalculateLayoutInputVertical", void(), kTalvexMethodPublic);
    TALVEX_ABSTRACT_METHOD("get_minWidth", float(), kTalvexMethodPublic);
    TALVEX_ABSTRACT_METHOD("get_preferredWidth", float(), kTalvexMethodPublic);
    TALVEX_ABSTRACT_METHOD("get_flexibleWidth", float(), kTalvexMethodPublic);
    TALVEX_ABSTRACT_METHOD("get_minHeight", float(), kTalvexMethodPublic);
    TALVEX_ABSTRACT_METHOD("get_preferredHeight", float(), kTalvexMethodPublic);
    TALVEX_ABSTRACT_METHOD("get_flexibleHeight", float(), kTalvexMethodPublic);
    TALVEX_ABSTRACT_METHOD("get_layoutPriority", int32_t(), kTalvexMethodPublic);
}

TALVEX_INTERFACE_CLASS(ILayoutController, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "ILayoutController", kTalvexTypeAttrPublic)
{
    TALVEX_ABSTRACT_METHOD("SetLayoutHorizontal", void(), kTalvexMethodPublic);
    TALVEX_ABSTRACT_METHOD("SetLayoutVertical", void(), kTalvexMethodPublic);
}

TALVEX_INTERFACE_CLASS(ILayoutGroup, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "ILayoutGroup", kTalvexTypeAttrPublic)
{
    TALVEX_IMPLEMENTS(ILayoutController);
}

TALVEX_INTERFACE_CLASS(ILayoutSelfController, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "ILayoutSelfController", kTalvexTypeAttrPublic)
{
    TALVEX_IMPLEMENTS(ILayoutController);
}

TALVEX_INTERFACE_CLASS(ILayoutIgnorer, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "ILayoutIgnorer", kTalvexTypeAttrPublic)
{
    TALVEX_ABSTRACT_METHOD("get_ignoreLayout", bool(), kTalvexMethodPublic);
}

TALVEX_INTERFACE_CLASS(ITweenValue, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI.CoroutineTween", "ITweenValue", kTalvexTypeAttrPublic)
{
    TALVEX_ABSTRACT_METHOD("TweenValue", void(float), kTalvexMethodPublic);
    TALVEX_ABSTRACT_METHOD("get_ignoreTimeScale", bool(), kTalvexMethodPublic);
    TALVEX_ABSTRACT_METHOD("get_duration", float(), kTalvexMethodPublic);
    TALVEX_ABSTRACT_METHOD("ValidTarget", bool(), kTalvexMethodPublic);
}

namespace KyrelEngine::UI
{
bool UIImplements(TalvexObject* object, TalvexClass* interfaceClass) { return EventSystems::ExecuteEvents::IsInstance(object, interfaceClass); }
} // namespace KyrelEngine::UI
