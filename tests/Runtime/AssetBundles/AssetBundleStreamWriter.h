#pragma once
// Writes an asset bundle's object bytes by hand, word by word, independently of the class's
// own field list: the suites compare the two and make damaged bundles from it, and the fuzz
// target writes its seeds with it. References are written as the two words given.
#include <cstdint>
#include <string>
#include <vector>

namespace assetbundletest
{
struct BundleReference
{
    int32_t fileID = 0;
    int32_t pathID = 0;
};

struct BundleEntry
{
    std::string name;
    int32_t preloadIndex = 0;
    int32_t preloadSize = 0;
    BundleReference asset;
};

struct BundleScript
{
    std::string className, nameSpace, assemblyName;
    uint32_t hash = 0;
};

struct BundleDescription
{
    std::string name;
    std::vector<BundleReference> preloadTable;
    // Written in this order (a reader sorts them by name).
    std::vector<BundleEntry> container;
    BundleEntry mainAsset;
    std::vector<BundleScript> scripts;
    std::vector<std::pair<int32_t, uint32_t>> classes;
    uint32_t runtimeCompatibility = 1;
};

class BundleStreamWriter
{
public:
    void U32(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(value >> (8 * i)));
    }
    // Length, bytes, then zeros up to a multiple of 4 from the start.
    void Text(const std::string& text)
    {
        U32(uint32_t(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
    void Reference(const BundleReference& reference)
    {
        U32(uint32_t(reference.fileID));
        U32(uint32_t(reference.pathID));
    }
    void Info(const BundleEntry& entry)
    {
        U32(uint32_t(entry.preloadIndex));
        U32(uint32_t(entry.preloadSize));
        Reference(entry.asset);
    }
    void Bundle(const BundleDescription& bundle)
    {
        Text(bundle.name);
        U32(uint32_t(bundle.preloadTable.size()));
        for (const BundleReference& reference : bundle.preloadTable)
            Reference(reference);
        U32(uint32_t(bundle.container.size()));
        for (const BundleEntry& entry : bundle.container)
        {
            Text(entry.name);
            Info(entry);
        }
        Info(bundle.mainAsset);
        U32(uint32_t(bundle.scripts.size()));
        for (const BundleScript& script : bundle.scripts)
        {
            Text(script.className);
            Text(script.nameSpace);
            Text(script.assemblyName);
            U32(script.hash);
        }
        U32(uint32_t(bundle.classes.size()));
        for (const auto& entry : bundle.classes)
        {
            U32(uint32_t(entry.first));
            U32(entry.second);
        }
        U32(bundle.runtimeCompatibility);
    }

    std::vector<uint8_t> bytes;
};

inline std::vector<uint8_t> WriteBundleStream(const BundleDescription& bundle)
{
    BundleStreamWriter writer;
    writer.Bundle(bundle);
    return writer.bytes;
}

// A bundle with every table filled: two preload entries, three named assets (two sharing a
// name, written out of name order), a main asset, one script and two classes.
inline BundleDescription MakeFullBundleDescription()
{
    BundleDescription bundle;
    bundle.name = "level pack";
    bundle.preloadTable = {{0, 4}, {1, 5}};
    bundle.container = {{"rock", 0, 1, {0, 2}}, {"hero", 0, 2, {0, 3}}, {"hero", 1, 1, {0, 6}}};
    bundle.mainAsset = {"", 0, 0, {0, 3}};
    bundle.scripts = {{"Mover", "Game.Units", "Assembly-Game", 0x1234abcdu}};
    bundle.classes = {{1, 7u}, {142, 3u}};
    bundle.runtimeCompatibility = 6;
    return bundle;
}
} // namespace assetbundletest
