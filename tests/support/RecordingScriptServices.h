/*
 * Gives tests control over the device, web and resource services that script bindings look up.
 * Each class registers itself in its constructor, then either stores what it was asked or answers
 * from public fields that the test fills in. A web request stays pending until the test finishes
 * it, so code that polls can be checked before and after completion. Destructors register null and
 * not an earlier instance, so two objects of the same service must not overlap.
 */
#pragma once
// Recording stand-ins for the services the runtime-service internal calls reach through seams
// (Runtime/Talvex/Bindings/ScriptRuntimeServices.h): device and display services, web requests
// a test completes by hand, and a resource container a test fills. Each installs itself while
// it lives and puts the default back when it goes.
#include <map>
#include <string>
#include <vector>
#include "Runtime/Talvex/Bindings/ScriptRuntimeServices.h"

class RecordingDeviceServices : public IScriptDeviceServices
{
public:
    RecordingDeviceServices() { SetScriptDeviceServices(this); }
    ~RecordingDeviceServices() override { SetScriptDeviceServices(nullptr); }

    void RequestScreenshot(const std::string& path, int superSize) override { screenshots.push_back({path, superSize}); }
    // The surface pointer is ignored, so every display reports the same size, which is 0 by 0
    // until a test sets it.
    void GetDisplaySurfaceSize(void*, int32_t& width, int32_t& height) override
    {
        width = surfaceWidth;
        height = surfaceHeight;
    }
    bool RenderTexturesEnabled() override { return renderTextures; }
    bool SupportsRenderTextureFormat(int) override { return true; }

    struct Screenshot
    {
        std::string path;
        int superSize;
    };
    std::vector<Screenshot> screenshots;
    int32_t surfaceWidth = 0;
    int32_t surfaceHeight = 0;
    bool renderTextures = true;
};

// A request the test finishes with Finish().
class ManualWebRequest : public ScriptWebRequest
{
public:
    bool IsDone() override { return done; }
    // Progress has no middle values: it jumps from 0 to 1 when the request is finished.
    float GetProgress() override { return done ? 1.0f : 0.0f; }
    std::string GetError() override { return error; }
    std::string GetResponseHeaders() override { return headers; }
    const std::vector<uint8_t>& GetData() override { return data; }
    // Only notes the request to cancel; IsDone keeps its answer, so a polling caller still waits
    // for Finish.
    void Cancel() override { cancelled = true; }

    // Leaves error alone, so a test can set it first to play a request that ends in failure.
    void Finish(const std::string& body, const std::string& responseHeaders)
    {
        data.assign(body.begin(), body.end());
        headers = responseHeaders;
        done = true;
    }

    bool done = false;
    bool cancelled = false;
    std::string error;
    std::string headers;
    std::vector<uint8_t> data;
};

class RecordingWebService : public IScriptWebService
{
public:
    RecordingWebService() { SetScriptWebService(this); }
    ~RecordingWebService() override { SetScriptWebService(nullptr); }

    ScriptWebRequest* CreateRequest(const std::string& url, const uint8_t* postData, int postLength,
                                    const std::map<std::string, std::string>& headers) override
    {
        Created created;
        created.url = url;
        created.postLength = postLength;
        // Copies the body, so it can be checked after the caller's buffer is gone. A null pointer
        // or a length of zero or less leaves postData empty, while postLength still shows the
        // value passed.
        if (postData != nullptr && postLength > 0)
            created.postData.assign(postData, postData + postLength);
        created.headers = headers;
        created.request = new ManualWebRequest;
        // The test keeps a reference of its own, so it can look at a released request.
        created.request->Retain();
        requests.push_back(created);
        return created.request;
    }
    void OpenURL(const std::string& url) override { openedURLs.push_back(url); }

    struct Created
    {
        std::string url;
        int postLength = 0;
        std::vector<uint8_t> postData;
        std::map<std::string, std::string> headers;
        ManualWebRequest* request = nullptr;
    };
    // Drops the test's references.
    void ReleaseAll()
    {
        for (Created& created : requests)
            created.request->Release();
        // Cleared along with the references, since a released request may no longer exist.
        requests.clear();
    }
    std::vector<Created> requests;
    std::vector<std::string> openedURLs;
};

class FakeResourceService : public IScriptResourceService
{
public:
    FakeResourceService() { SetScriptResourceService(this); }
    ~FakeResourceService() override { SetScriptResourceService(nullptr); }

    const Container& GetContainer() override { return container; }
    // An unknown path gives an empty range, not an error.
    Range FindPath(std::string_view path) override { return container.equal_range(EngineString(path)); }
    void PreloadDependencies(int32_t instanceID) override { preloaded.push_back(instanceID); }

    void Add(const char* path, int32_t instanceID)
    {
        // Stores just the instance ID; no object is looked up when the entry is added.
        PPtr<Object> reference;
        reference.SetInstanceID(instanceID);
        container.insert({EngineString(path), reference});
    }

    Container container;
    std::vector<int32_t> preloaded;
};
