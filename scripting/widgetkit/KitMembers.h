#pragma once
// The widget kit in member form, for a script to include once: its headers and the static
// members (generated lists in KitMemberLists.h, tools/gen-script-members.sh).
//   GetComponent<UIWidget>()->set_alpha(0.5f);
#include "scripting/widgetkit/KitMemberLists.h"
#include "scripting/widgetkit/UICamera.h"
#include "scripting/widgetkit/WidgetKit.h"
#include "scripting/widgetkit/WidgetTweens.h"

TALVEX_STATICS_KIT_ALL
