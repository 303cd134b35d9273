#pragma once
// The widget and tween kits in member form, for a script to include once: their headers and the
// static members (generated lists in KitMemberLists.h, tools/gen-script-members.sh).
//   GetComponent<UIWidget>()->set_alpha(0.5f);  iTween::MoveTo(gameObject(), table);
#include "scripting/widgetkit/KitMemberLists.h"
#include "scripting/widgetkit/UICamera.h"
#include "scripting/widgetkit/WidgetKit.h"
#include "scripting/widgetkit/WidgetTweens.h"
#include "substitutes/tweenkit/iTween.h"

TALVEX_STATICS_KIT_
