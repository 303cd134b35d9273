#pragma once
// Tags, layers and sorting layers. Game objects store only tag numbers and layer indices; the
// names live in process-wide tables that the tag manager (global manager slot 2) fills when
// it is read. The sorting layers, which order 2D and UI rendering, stay in the manager.
//
// Tag numbers: 0 to 7 are built in; the project's tags are numbered from 20000 in the order
// they are stored. Layers 0 to 7 are built in (their stored names are ignored); layers 8 to 31
// are named by the project.
#include <cstdint>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Serialize/TransferBase.h"

struct SortingLayerEntry
{
    static const char* GetTypeString() { return "SortingLayerEntry"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(name);
        TRANSFER(userID);
        TRANSFER(uniqueID);
        transfer.Align();
    }

    EngineString name;
    // 0 marks the default sorting layer.
    uint32_t userID = 0;
    // What renderers and canvases store in their files.
    uint32_t uniqueID = 0;
    bool locked = false; // not serialized
};

typedef EngineVector<SortingLayerEntry, kMemBaseObject> SortingLayerList;

class TagManager : public GlobalGameManager
{
    REGISTER_CLASS(TagManager, GlobalGameManager, kClassID_TagManager);
    DECLARE_OBJECT_SERIALIZE();
public:
    enum
    {
        kFirstUserTag = 20000,
        kLastUserTag = 30000,
        kLayerCount = 32,
        kBuiltinLayerCount = 8,
    };

    TagManager(MemLabel label, ObjectCreationMode mode);

    SortingLayerList& GetSortingLayers() { return m_SortingLayers; }
    const SortingLayerList& GetSortingLayers() const { return m_SortingLayers; }
    int GetDefaultSortingLayer() const { return m_DefaultSortingLayer; }
    // Gives the list the one entry "Default" (user and unique ID 0) and makes it the default.
    void ResetSortingLayers();

private:
    // Inserts "Default" at the front when no entry has user ID 0, then points the default
    // index at the first entry with user ID 0.
    void EnsureDefaultSortingLayer();

    SortingLayerList m_SortingLayers;
    int32_t m_DefaultSortingLayer;
};

// The manager in slot 2, or null.
TagManager* GetTagManagerPtr();

// ---- Tag and layer tables ------------------------------------------------------------------
// Main thread only. A name or number registered once keeps its first registration; a later
// one is logged and ignored.

void RegisterTag(int number, const char* name);
// index 0 to 31.
void RegisterLayer(int index, const char* name);
// -1 for an unknown name.
int FindTagIndex(const char* name);
// The empty text for an unregistered number.
const EngineString& TagNameFromIndex(int number);
// -1 for an unknown name.
int LayerIndexFromName(const char* name);
// The layer's name (possibly empty); an index outside 0 to 31 is reported and gives the empty text.
const EngineString& LayerNameFromIndex(int index);
// Back to the built-in tags and layers only (and the one default sorting layer, when a tag
// manager is bound).
void RegisterDefaultTagsAndLayers();

// Sorting-layer values are relative to the default layer: layers before it are negative.
// The user ID of the layer at that value, 0 when there is none.
uint32_t SortingLayerUserIdFromValue(int value);
// The unique ID of the layer at that value, 0 when there is none.
uint32_t SortingLayerUniqueIdFromValue(int value);
// The value of the first layer with that unique ID; 0 for unique ID 0 or no match.
int SortingLayerValueFromUniqueId(uint32_t uniqueID);
