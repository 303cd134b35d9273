// libFuzzer target: an AssetBundle read from fuzzed bytes (its binary serialized form, as a
// downloaded bundle file holds it), then its name lookups, the preload range of every entry and
// of the main asset, its references visited and its bytes written back, and the object deleted.
//
// KYREL_FUZZ_WRITE_SEEDS=<folder> makes the target write seed records there at start-up, made
// by the bundle suite's stream writer (tests/fuzz/corpus/asset_bundle/ holds them).
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/RemapReferencesTransfer.h"
#include "Runtime/Startup/RuntimeInitialize.h"
#include "tests/fuzz/FuzzRead.h"
#include "tests/Runtime/AssetBundles/AssetBundleStreamWriter.h"

namespace
{
int AssetBundleFuzzQuietConsole(int, const char*, va_list)
{
    return 0;
}

// Answers every reference unchanged.
struct AssetBundleFuzzVisitor : GenerateIDFunctor
{
    int GenerateInstanceID(int instanceID, uint32_t) override { return instanceID; }
};

void AssetBundleFuzzWriteSeeds(const char* folder)
{
    using namespace assetbundletest;
    BundleDescription empty;
    BundleDescription outOfTable = MakeFullBundleDescription();
    outOfTable.container[0].preloadIndex = -1;
    outOfTable.container[1].preloadSize = 40;
    outOfTable.mainAsset.preloadIndex = 0x7fffffff;
    outOfTable.mainAsset.preloadSize = 0x7fffffff;
    const struct
    {
        const char* name;
        BundleDescription bundle;
    } seeds[] = {{"full", MakeFullBundleDescription()}, {"empty", empty}, {"out_of_table", outOfTable}};
    for (const auto& seed : seeds)
    {
        const std::vector<uint8_t> bytes = WriteBundleStream(seed.bundle);
        const std::string path = std::string(folder) + "/" + seed.name;
        if (FILE* file = std::fopen(path.c_str(), "wb"))
        {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RuntimeInitialize();
    SetConsolePrintCallback(&AssetBundleFuzzQuietConsole);
    AssetBundle::RegisterClass(); // registers its bases first
    BuildClassTables();
    if (const char* folder = std::getenv("KYREL_FUZZ_WRITE_SEEDS"))
        AssetBundleFuzzWriteSeeds(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AssetBundle* bundle = static_cast<AssetBundle*>(CreateObjectByClassId(kClassID_AssetBundle, 0, kMemBaseObject, kCreateObjectDefault));
    if (bundle == nullptr)
        return 0;
    ReadFuzzedBytes(data, size, [&](BinaryReadTransfer& transfer) { bundle->ReadObject(transfer); });

    // The preload ranges come from the bytes: each is clipped to the table before it is read.
    for (const auto& entry : bundle->m_Container)
    {
        (void)bundle->GetPathRange(entry.first);
        bundle->PreloadRange(entry.second);
    }
    bundle->PreloadRange(bundle->m_MainAsset);

    AssetBundleFuzzVisitor visitor;
    RemapReferencesTransfer remap(0, true);
    remap.SetGenerateIDFunctor(&visitor);
    bundle->RemapObjectReferences(remap);

    DynamicArray<uint8_t> written(kMemTempAlloc);
    MemoryCacherWrite writeCacher(written, MemoryCacherWrite::kDefaultBlockSize);
    BinaryWriteTransfer writer(0);
    writer.GetCachedWriter().InitWrite(writeCacher);
    bundle->WriteObject(writer);
    writer.GetCachedWriter().CompleteWriting();

    DeleteObject(bundle);
    return 0;
}
