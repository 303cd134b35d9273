#pragma once
// Records what the camera pipeline asks of the modules it does not own (render loops, GUI
// layer, "OnRenderObject", light culling, skybox) and answers as a test sets up. Install()
// fills GetRenderingModules(); the rendering fixture resets the table after each test.
#include <functional>
#include <string>
#include <vector>
#include "Runtime/Rendering/RenderQueues.h"
#include "Runtime/Rendering/RenderingModules.h"

struct RecordedRenderLoopCall
{
    std::string loop; // "forward", "vertexlit", "prepass"
    bool opaque;
    bool clearTarget;
    bool afterPrePass;
    // Per entry: material slot and render queue.
    std::vector<std::pair<int, int>> entries;
    std::vector<float> sortDistances;
};

class RecordingRenderingModules
{
public:
    static RecordingRenderingModules*& Current()
    {
        static RecordingRenderingModules* current = nullptr;
        return current;
    }

    void Install()
    {
        Current() = this;
        RenderingModules& modules = GetRenderingModules();
        modules.renderForwardLoop = [](const RenderLoopRequest& r) { Current()->Record("forward", r); };
        modules.renderVertexLitLoop = [](const RenderLoopRequest& r) { Current()->Record("vertexlit", r); };
        modules.renderPrePassLoop = [](const RenderLoopRequest& r, DynamicArray<RenderQueueEntry>& leftovers) {
            Current()->Record("prepass", r);
            for (size_t i = 0; i < r.entries->size() && int(i) < Current()->prePassLeftovers; i++)
                leftovers.push_back((*r.entries)[i]);
        };
        modules.renderGUILayer = [](Camera&) { Current()->calls.push_back("GUILayer"); };
        modules.invokeOnRenderObject = [] { Current()->calls.push_back("OnRenderObject"); };
        modules.cullLights = [](SceneCullingParameters&, CullResults&) { Current()->calls.push_back("CullLights"); };
    }

    void Record(const char* loop, const RenderLoopRequest& request)
    {
        RecordedRenderLoopCall call;
        call.loop = loop;
        call.opaque = request.opaque;
        call.clearTarget = request.clearTarget;
        call.afterPrePass = request.afterPrePass;
        for (const RenderQueueEntry& entry : *request.entries)
        {
            call.entries.push_back(std::make_pair(int(entry.materialSlot), int(entry.renderQueue)));
            call.sortDistances.push_back(entry.sortDistance);
        }
        loopCalls.push_back(call);
        calls.push_back(std::string(loop) + (request.opaque ? ":opaque" : ":transparent"));
        if (onLoop)
            onLoop(request);
    }

    std::vector<RecordedRenderLoopCall> loopCalls;
    std::vector<std::string> calls;
    // How many opaque entries the pre-pass hands back to the forward loop.
    int prePassLeftovers = 0;
    std::function<void(const RenderLoopRequest&)> onLoop;
};
