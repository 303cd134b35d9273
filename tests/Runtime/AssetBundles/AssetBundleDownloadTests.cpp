// A bundle downloaded as it arrives in a game: a web-file container served over loopback,
// unpacked by the player's web stream into a file the persistent manager opens, the bundle
// read from it, keeping the download's stream, and an asset loaded from it by name.
#include <gtest/gtest.h>
#include <chrono>
#include <string>
#include <vector>
#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/BaseClasses/TextAsset.h"
#include "Runtime/Web/WWW.h"
#include "Runtime/Web/WebStream.h"
#include "platform/ios/web/iPhoneWWW.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "substitutes/uikit/RunLoop.h"
#include "substitutes/uikit/URLConnection.h"
#include "tests/Runtime/AssetBundles/AssetBundleStreamWriter.h"
#include "tests/platform/ios/web/WebTestServer.h"
#include "tests/support/LiveEngine.h"
#include "tools/lib/SerializedFileWriter.h"
#include "tools/lib/WebFileWriter.h"

namespace assetbundletest
{
namespace
{
::testing::Environment* const s_AssetBundleLiveEngine = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

const char* const kDownloadedBundleFile = "CAB-heroes";

// One serialized file: the bundle at 1 naming "hero" (2) with the text at 3 to preload.
std::vector<uint8_t> DownloadedBundleContainer()
{
    BundleDescription description;
    description.name = "heroes";
    description.preloadTable = {{0, 3}};
    description.container = {{"hero", 0, 1, {0, 2}}};
    description.mainAsset = {"", 0, 1, {0, 2}};
    const std::vector<uint8_t> bundle = WriteBundleStream(description);
    SerializedFileWriter writer;
    writer.AddRawObject(1, kClassID_AssetBundle, bundle.data(), bundle.size());
    TextAsset* text = static_cast<TextAsset*>(CreateObjectByClassId(kClassID_TextAsset, 0, kMemBaseObject, kCreateObjectDefault));
    text->SetName("Hero");
    text->SetText("hero text");
    writer.AddObject(2, *text);
    text->SetName("Shared");
    text->SetText("shared text");
    writer.AddObject(3, *text);
    DeleteObject(text);
    WebFileWriterOptions options;
    options.lzmaPreset = 1;
    return WriteWebFile({{kDownloadedBundleFile, writer.WriteToMemory()}}, options);
}

WebTestResponse DownloadedBundleServe(const WebTestRequest& request)
{
    WebTestResponse response;
    if (request.target == "/heroes.kyrel")
    {
        const std::vector<uint8_t> container = DownloadedBundleContainer();
        response.body.assign(container.begin(), container.end());
    }
    else
    {
        response.status = 404;
        response.reason = "Not Found";
    }
    return response;
}
} // namespace

TEST(AssetBundleDownload, ABundleInADownloadedContainerLoadsAnAssetByName)
{
    std::string startText;
    ASSERT_TRUE(liveengine::Start(&startText)) << startText;
    InstallPlayerWebBackend();
    WebTestServer server(&DownloadedBundleServe, false);
    WWW* request = WWW::Create(server.Url("/heroes.kyrel").c_str(), nullptr, -1, {}, false, 0, 0);
    bool done = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < deadline)
    {
        RunLoop::Main().RunPending();
        WWWConnectionPump(0.005);
        // The unpacked files are opened by the persistent manager once the stream integrates.
        if (WebStream* stream = request->GetWebStream())
            stream->SetRegisterFiles(true);
        UpdateAllWebStreams();
        done = WWW::IsDone(request);
    }
    ASSERT_TRUE(done);
    ASSERT_EQ(nullptr, request->GetError()) << request->GetError();
    ASSERT_TRUE(GetPersistentManager().IsStreamLoaded(kDownloadedBundleFile));

    PersistentManager& files = GetPersistentManager();
    Object* read = PPtrBase::Resolve(files.GetInstanceIdForPath(kDownloadedBundleFile, 1));
    ASSERT_NE(nullptr, read);
    ASSERT_EQ(kClassID_AssetBundle, read->GetClassID());
    AssetBundle* bundle = static_cast<AssetBundle*>(read);
    WebStream* stream = request->GetWebStream();
    const int references = stream->GetReferenceCount();
    bundle->SetWebStream(stream);
    EXPECT_EQ(references + 1, stream->GetReferenceCount());
    // The request goes; the bundle keeps the stream.
    WWW::Release(request);
    EXPECT_EQ(1, stream->GetReferenceCount());

    const int heroID = files.GetInstanceIdForPath(kDownloadedBundleFile, 2);
    const int sharedID = files.GetInstanceIdForPath(kDownloadedBundleFile, 3);
    EXPECT_EQ(nullptr, FindObjectById(sharedID));
    Object* hero = bundle->Load("Hero", KyrelEngine::TypeOf<KyrelEngine::TextAsset>());
    ASSERT_NE(nullptr, hero);
    EXPECT_EQ(heroID, hero->GetInstanceID());
    EXPECT_EQ("hero text", std::string(static_cast<TextAsset*>(hero)->GetScript().c_str()));
    EXPECT_NE(nullptr, FindObjectById(sharedID)) << "the entry's preload range was not loaded";
    EXPECT_EQ(heroID, bundle->m_MainAsset.asset.GetInstanceID());

    // Unloading the bundle: its assets, its file, then the bundle releases the stream (the
    // sanitizer build reports the stream as leaked otherwise).
    DeleteObject(FindObjectById(heroID));
    DeleteObject(FindObjectById(sharedID));
    files.UnloadStream(kDownloadedBundleFile);
    DeleteObject(bundle);
}
} // namespace assetbundletest
