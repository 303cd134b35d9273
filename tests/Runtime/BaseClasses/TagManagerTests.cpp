/*
 * Checks the tag, layer and sorting layer tables: their built-in contents, the rules for
 * registering names, what reading a stored tag manager puts into them and what writing it gives
 * back. Stored data is built from plain values, turned into bytes and read into a TagManager,
 * after which the free lookup functions are queried. Sorting layer lookups go through the manager
 * bound at kTagManager, so tests that use them bind it first. The last test covers how a named
 * object's name is stored.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>
#include "tests/Runtime/BaseClasses/ManagerTestSupport.h"
#include "Runtime/Persistence/MemoryStream.h"
#include "Runtime/Serialize/TypeTree.h"
#include "tests/support/ConsoleCapture.h"

namespace mgrtest
{
namespace
{
typedef DynamicArray<uint8_t> Bytes;

// A tag manager as stored: the same stream layout, built from plain values.
struct StoredTagManager
{
    static const char* GetTypeString() { return "TagManager"; }
    // The order of these transfers is the layout. Binary data carries no field names, so calling
    // each layer "layer" reads and writes the same bytes as the manager's own per-layer names;
    // adding or moving a field would shift what follows it.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(tags, "tags");
        for (int i = 0; i < 32; ++i)
            transfer.Transfer(layers[i], "layer");
        transfer.Transfer(sortingLayers, "m_SortingLayers");
    }

    std::vector<EngineString> tags;
    // One slot per layer, with the built-in ones in the first eight. Reading ignores what is
    // stored in those eight.
    EngineString layers[32];
    std::vector<SortingLayerEntry> sortingLayers;
};

SortingLayerEntry Layer(const char* name, uint32_t userID, uint32_t uniqueID)
{
    SortingLayerEntry entry;
    entry.name = name;
    entry.userID = userID;
    entry.uniqueID = uniqueID;
    return entry;
}

// CompleteWriting has to come before the return, so that what the cached writer still holds
// reaches the array.
template<class T>
Bytes WriteStructure(T& data)
{
    Bytes bytes(kMemSerialization);
    MemoryCacheWriter cacher(bytes);
    BinaryWriteTransfer transfer(0);
    transfer.GetCachedWriter().InitWrite(cacher);
    transfer.Transfer(data, "Base");
    transfer.GetCachedWriter().CompleteWriting();
    return bytes;
}

// The counterpart of WriteStructure. It reads the whole array from offset 0, so the bytes must
// hold exactly one structure of the type passed in.
template<class T>
void ReadStructure(T& data, const Bytes& bytes)
{
    MemoryCacheReader reader(bytes);
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(reader, 0, bytes.size());
    transfer.Transfer(data, "Base");
    transfer.GetCachedReader().End();
}

// Plain strings let a whole list be compared in one expectation and printed when it fails.
std::vector<std::string> Names(const std::vector<EngineString>& texts)
{
    std::vector<std::string> names;
    for (const EngineString& text : texts)
        names.push_back(text.c_str());
    return names;
}

// Makes an owned copy, so the result doesn't depend on the table the view points into.
std::string Str(std::string_view text)
{
    return std::string(text);
}

// The index isn't checked against the number of children, so callers assert that count first.
const TypeTree& Child(const TypeTree& node, size_t index)
{
    TypeTree::Children::const_iterator it = node.m_Children.begin();
    std::advance(it, index);
    return *it;
}

class TagTest : public ManagerTest
{
protected:
    // The defaults are registered for each test, so names added by one test don't carry over into
    // the next. The manager isn't bound here; tests that need it bound do that themselves.
    void SetUp() override
    {
        ManagerTest::SetUp();
        RegisterDefaultTagsAndLayers();
        m_Manager = NewRegistered<TagManager>();
    }

    // Reads the stored form into the manager, as loading it from a file would.
    void Read(StoredTagManager& stored)
    {
        ReadObjectFromArray(*m_Manager, WriteStructure(stored), 0);
    }

    TagManager* m_Manager = nullptr;
};
} // namespace

TEST_F(TagTest, BuiltInTagsAndLayers)
{
    struct TagCase
    {
        int number;
        const char* name;
    };
    // Numbers 4 and 8 lie in or just after the built-in range but have no name, and 20000 is where
    // project tags begin. An unused number gives an empty name, not an error.
    const TagCase tags[] = {{0, "Untagged"}, {1, "Respawn"}, {2, "Finish"}, {3, "EditorOnly"}, {4, ""},
                            {5, "MainCamera"}, {6, "Player"}, {7, "GameController"}, {8, ""}, {20000, ""}};
    for (const TagCase& c : tags)
    {
        EXPECT_EQ(c.name, Str(TagNameFromIndex(c.number))) << "tag " << c.number;
        // Nameless numbers are skipped, because an empty name can't be traced back to one number.
        if (c.name[0] != '\0')
        {
            EXPECT_EQ(c.number, FindTagIndex(c.name)) << c.name;
        }
    }
    EXPECT_EQ(-1, FindTagIndex("Enemy"));
    // Lookup is case-sensitive: "Player" is tag 6, "player" is not found.
    EXPECT_EQ(-1, FindTagIndex("player"));

    // Layers 3, 6 and 7 are built in but nameless.
    const char* layers[8] = {"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI", "", ""};
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(layers[i], Str(LayerNameFromIndex(i))) << "layer " << i;
        if (layers[i][0] != '\0')
        {
            EXPECT_EQ(i, LayerIndexFromName(layers[i]));
        }
    }
    EXPECT_EQ("", Str(LayerNameFromIndex(31)));
    EXPECT_EQ(-1, LayerIndexFromName("Enemies"));
}

TEST_F(TagTest, LayerIndexOutOfBoundsIsAnErrorAndAnEmptyName)
{
    // Valid indices run from 0 to 31, so 32 and -1 are the nearest values outside on either side.
    for (int index : {32, -1, 1000})
    {
        ConsoleCapture console;
        EXPECT_EQ("", Str(LayerNameFromIndex(index)));
        EXPECT_TRUE(console.Contains("Layer index out of bounds")) << index;
        // Registering one is refused the same way.
        console.Clear();
        RegisterLayer(index, "Outside");
        EXPECT_TRUE(console.Contains("Layer index out of bounds")) << index;
        EXPECT_EQ(-1, LayerIndexFromName("Outside"));
    }
}

TEST_F(TagTest, FirstRegistrationWins)
{
    ConsoleCapture console;
    // Names and numbers are looked up in two directions, and each direction keeps its own first
    // entry. The second call can't move "Enemy" away from 20000, but 20001 had no name yet and
    // takes it.
    RegisterTag(20000, "Enemy");
    RegisterTag(20001, "Enemy");
    EXPECT_TRUE(console.Contains("Default GameObject Tag: Enemy already registered"));
    EXPECT_EQ(20000, FindTagIndex("Enemy"));
    EXPECT_EQ("Enemy", Str(TagNameFromIndex(20001)));

    // The reverse case: 20000 keeps the name "Enemy", while "Coin" is new as a name and leads to
    // 20000. One number can thus be reached by two names.
    RegisterTag(20000, "Coin");
    EXPECT_TRUE(console.Contains("Default GameObject Tag for name: Coin already registered"));
    EXPECT_EQ("Enemy", Str(TagNameFromIndex(20000)));
    EXPECT_EQ(20000, FindTagIndex("Coin"));

    // Layers follow the same rule: 9 stays "Walls", and "Floor" still finds 9.
    RegisterLayer(9, "Walls");
    RegisterLayer(9, "Floor");
    EXPECT_TRUE(console.Contains("Default GameObject BitMask for name: Floor already registered"));
    EXPECT_EQ("Walls", Str(LayerNameFromIndex(9)));
    EXPECT_EQ(9, LayerIndexFromName("Floor"));

    // Empty names are never reported as duplicates of each other.
    console.Clear();
    RegisterTag(20005, "");
    RegisterTag(20006, "");
    RegisterLayer(20, "");
    RegisterLayer(21, "");
    EXPECT_EQ("", console.Text());
}

TEST_F(TagTest, ReadingFillsTheTablesAndWritingStoresProjectTagsWithATrailingEmptyName)
{
    StoredTagManager stored;
    stored.tags = {"Enemy", "Coin"};
    stored.layers[3] = "Ignored";
    stored.layers[0] = "Renamed";
    stored.layers[12] = "Enemies";
    Read(stored);

    // Project tags are numbered from 20000 by their position in the stored list.
    EXPECT_EQ(20000, FindTagIndex("Enemy"));
    EXPECT_EQ(20001, FindTagIndex("Coin"));
    EXPECT_EQ("Coin", Str(TagNameFromIndex(20001)));
    EXPECT_EQ(6, FindTagIndex("Player"));
    // Built-in layers keep their own names.
    EXPECT_EQ("", Str(LayerNameFromIndex(3)));
    EXPECT_EQ("Default", Str(LayerNameFromIndex(0)));
    EXPECT_EQ(-1, LayerIndexFromName("Renamed"));
    EXPECT_EQ("Enemies", Str(LayerNameFromIndex(12)));
    EXPECT_EQ(12, LayerIndexFromName("Enemies"));

    Bytes written(kMemSerialization);
    WriteObjectToArray(*m_Manager, written, 0);
    StoredTagManager back;
    ReadStructure(back, written);
    // Writing adds one empty name after the project tags, so two tags are stored as three entries.
    EXPECT_EQ((std::vector<std::string>{"Enemy", "Coin", ""}), Names(back.tags));
    EXPECT_EQ("Default", Str(back.layers[0]));
    EXPECT_EQ("Water", Str(back.layers[4]));
    EXPECT_EQ("Enemies", Str(back.layers[12]));
    // No sorting layers were stored, so this one was supplied during the read.
    ASSERT_EQ(1u, back.sortingLayers.size());
    EXPECT_EQ("Default", Str(back.sortingLayers[0].name));

    // Reading that again registers the empty name as one more tag; the last read wins.
    RegisterTag(20040, "Stale");
    ReadObjectFromArray(*m_Manager, written, 0);
    // Reading replaces the project tags instead of adding to them, so a tag registered by hand at
    // 20040 is gone.
    EXPECT_EQ(-1, FindTagIndex("Stale"));
    // Enemy takes 20000, Coin 20001 and the stored empty name 20002.
    EXPECT_EQ(20002, FindTagIndex(""));
    Bytes again(kMemSerialization);
    WriteObjectToArray(*m_Manager, again, 0);
    // The empty name that was read in counts as the trailing one. A second write gives three
    // entries again, not four, so repeated loading and saving doesn't make the data grow.
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), std::vector<uint8_t>(again.begin(), again.end()));
}

TEST_F(TagTest, StoredDuplicatesAreLoggedAndTheFirstRegistrationStays)
{
    StoredTagManager stored;
    stored.tags = {"Enemy", "Coin", "Enemy"};
    stored.layers[9] = "Water";
    SetManagerByIndex(ManagerContext::kTagManager, m_Manager);
    ConsoleCapture console;
    Read(stored);

    EXPECT_TRUE(console.Contains("Default GameObject Tag: Enemy already registered"));
    EXPECT_EQ(20000, FindTagIndex("Enemy"));
    // The third entry still fills its own number, though the name keeps leading to 20000.
    EXPECT_EQ("Enemy", Str(TagNameFromIndex(20002)));
    EXPECT_TRUE(console.Contains("Default GameObject BitMask: Water already registered"));
    EXPECT_EQ("Water", Str(LayerNameFromIndex(9)));
    // Index 9 shows "Water" too, but the name stays with the built-in layer 4, which was
    // registered earlier.
    EXPECT_EQ(4, LayerIndexFromName("Water"));
}

TEST_F(TagTest, SortingLayerValuesAreRelativeToTheDefaultLayer)
{
    StoredTagManager stored;
    stored.sortingLayers = {Layer("Back", 5, 11), Layer("Default", 0, 0), Layer("Front", 7, 13)};
    SetManagerByIndex(ManagerContext::kTagManager, m_Manager);
    Read(stored);

    // A layer's value is its position minus the position of Default. Default is at 1 here, so Back
    // gets 0 - 1 = -1 and Front gets 2 - 1 = 1.
    EXPECT_EQ(1, m_Manager->GetDefaultSortingLayer());
    struct ValueCase
    {
        uint32_t uniqueID;
        int value;
    };
    // ID 99 isn't in the list and gets 0, the same value as Default, so a caller can't tell the
    // two apart.
    for (const ValueCase& c : {ValueCase{11, -1}, ValueCase{13, 1}, ValueCase{0, 0}, ValueCase{99, 0}})
        EXPECT_EQ(c.value, SortingLayerValueFromUniqueId(c.uniqueID)) << "unique ID " << c.uniqueID;
    struct UserCase
    {
        int value;
        uint32_t userID, uniqueID;
    };
    // Value 2 would be position 3 and value -2 position -1. Both lie outside the list of three and
    // give the IDs of Default.
    for (const UserCase& c : {UserCase{1, 7, 13}, UserCase{-1, 5, 11}, UserCase{0, 0, 0}, UserCase{2, 0, 0}, UserCase{-2, 0, 0}})
    {
        EXPECT_EQ(c.userID, SortingLayerUserIdFromValue(c.value)) << "value " << c.value;
        EXPECT_EQ(c.uniqueID, SortingLayerUniqueIdFromValue(c.value)) << "value " << c.value;
    }

    // Without a tag manager every lookup answers the default layer.
    SetManagerByIndex(ManagerContext::kTagManager, nullptr);
    // The same ID gave 1 while the manager was bound.
    EXPECT_EQ(0, SortingLayerValueFromUniqueId(13));
    EXPECT_EQ(0u, SortingLayerUserIdFromValue(1));
    EXPECT_EQ(0u, SortingLayerUniqueIdFromValue(1));
}

TEST_F(TagTest, AMissingDefaultSortingLayerIsInsertedAtTheFront)
{
    StoredTagManager stored;
    stored.sortingLayers = {Layer("Back", 5, 11), Layer("Front", 7, 13)};
    Read(stored);
    const SortingLayerList& layers = m_Manager->GetSortingLayers();
    // Two layers were stored and Default makes the third. Since it goes in front, Back and Front
    // move to positions 1 and 2.
    ASSERT_EQ(3u, layers.size());
    EXPECT_EQ("Default", Str(layers[0].name));
    EXPECT_EQ(0u, layers[0].userID);
    EXPECT_EQ(0u, layers[0].uniqueID);
    EXPECT_EQ("Back", Str(layers[1].name));
    EXPECT_EQ(0, m_Manager->GetDefaultSortingLayer());

    // Resetting the tables resets the bound manager's sorting layers too.
    SetManagerByIndex(ManagerContext::kTagManager, m_Manager);
    // This reaches the manager through its binding, which is why it has to be bound first. The
    // three layers drop to Default alone.
    RegisterDefaultTagsAndLayers();
    ASSERT_EQ(1u, m_Manager->GetSortingLayers().size());
    EXPECT_EQ("Default", Str(m_Manager->GetSortingLayers()[0].name));
}

TEST_F(TagTest, TypeTree)
{
    EXPECT_EQ(72, ClassRecordForId(TagManager::kClassID)->instanceSize);
    TypeTree root;
    GenerateTypeTree(*m_Manager, root, 0);
    EXPECT_EQ("TagManager", Str(root.m_Type));
    // One node for the tags, 32 for the layers and one for the sorting layers. The child indices
    // used below depend on this order.
    ASSERT_EQ(34u, root.m_Children.size());

    const TypeTree& tags = Child(root, 0);
    EXPECT_EQ("tags", Str(tags.m_Name));
    EXPECT_EQ("vector", Str(tags.m_Type));
    // The descendant flag is masked out, so the comparison covers the remaining flags of this
    // field.
    EXPECT_EQ(uint32_t(kMetaFlag800), tags.m_MetaFlag & ~uint32_t(kDescendantAlignsFlag));
    const TypeTree* tagElement = FindTypeTreeNodeByPath(root, "tags.Array.data");
    ASSERT_NE(nullptr, tagElement);
    EXPECT_EQ("string", Str(tagElement->m_Type));

    char name[32];
    for (int layer = 0; layer < 32; ++layer)
    {
        const TypeTree& field = Child(root, 1 + size_t(layer));
        // The prefix changes at 8, but the numbering runs on: "Builtin Layer 7" is followed by
        // "User Layer 8".
        snprintf(name, sizeof(name), layer < 8 ? "Builtin Layer %d" : "User Layer %d", layer);
        EXPECT_EQ(name, Str(field.m_Name));
        EXPECT_EQ("string", Str(field.m_Type));
        EXPECT_EQ(layer < 8 ? uint32_t(kNotEditableMask) : 0u, field.m_MetaFlag & ~uint32_t(kDescendantAlignsFlag)) << name;
        // A string has no fixed size, so its node reports -1.
        EXPECT_EQ(-1, field.m_ByteSize);
    }

    const TypeTree& sorting = Child(root, 33);
    EXPECT_EQ("m_SortingLayers", Str(sorting.m_Name));
    EXPECT_EQ("vector", Str(sorting.m_Type));
    const TypeTree* entry = FindTypeTreeNodeByPath(root, "m_SortingLayers.Array.data");
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ("SortingLayerEntry", Str(entry->m_Type));
    ASSERT_EQ(3u, entry->m_Children.size());
    EXPECT_EQ("name", Str(Child(*entry, 0).m_Name));
    EXPECT_EQ("string", Str(Child(*entry, 0).m_Type));
    EXPECT_EQ("userID", Str(Child(*entry, 1).m_Name));
    EXPECT_EQ("unsigned int", Str(Child(*entry, 1).m_Type));
    EXPECT_EQ(4, Child(*entry, 1).m_ByteSize);
    EXPECT_EQ("uniqueID", Str(Child(*entry, 2).m_Name));
    EXPECT_NE(0u, Child(*entry, 2).m_MetaFlag & kAlignAfterFieldFlag);
}

// Uses the plain manager fixture, since names of objects don't depend on the tag tables.
TEST_F(ManagerTest, NamedObjectNameTransfer)
{
    const ClassRecord* record = ClassRecordForId(NamedObject::kClassID);
    ASSERT_NE(nullptr, record);
    EXPECT_TRUE(record->isAbstract);
    EXPECT_EQ(48, record->instanceSize);
    EXPECT_EQ(EditorExtension::kClassID, GetSuperClassId(NamedObject::kClassID));

    Texture2D* texture = NewRegistered<Texture2D>();
    EXPECT_STREQ("", texture->GetName());

    TypeTree root;
    GenerateTypeTree(*texture, root, 0);
    EXPECT_EQ("Texture2D", Str(root.m_Type));
    ASSERT_EQ(1u, root.m_Children.size());
    const TypeTree& name = Child(root, 0);
    EXPECT_EQ("m_Name", Str(name.m_Name));
    EXPECT_EQ("string", Str(name.m_Type));
    EXPECT_EQ(-1, name.m_ByteSize);
    EXPECT_EQ(uint32_t(kHideInEditorMask), name.m_MetaFlag & kHideInEditorMask);
    const TypeTree* array = FindTypeTreeNodeByPath(root, "m_Name.Array");
    ASSERT_NE(nullptr, array);
    // The hide flag set on the name also appears on the array inside it.
    EXPECT_EQ(uint32_t(kHideInEditorMask), array->m_MetaFlag & kHideInEditorMask);
    EXPECT_NE(0u, array->m_MetaFlag & kAlignAfterFieldFlag);
    const TypeTree* element = FindTypeTreeNodeByPath(root, "m_Name.Array.data");
    ASSERT_NE(nullptr, element);
    EXPECT_EQ("char", Str(element->m_Type));
    EXPECT_EQ(1, element->m_ByteSize);

    // Length, bytes, padding to 4.
    texture->SetName("Hero!");
    Bytes bytes(kMemSerialization);
    WriteObjectToArray(*texture, bytes, 0);
    // Four length bytes, lowest first, and five characters make 9 bytes; three zeros bring that to
    // 12.
    const std::vector<uint8_t> expected = {5, 0, 0, 0, 'H', 'e', 'r', 'o', '!', 0, 0, 0};
    EXPECT_EQ(expected, std::vector<uint8_t>(bytes.begin(), bytes.end()));

    Texture2D* copy = NewRegistered<Texture2D>();
    ReadObjectFromArray(*copy, bytes, 0);
    EXPECT_STREQ("Hero!", copy->GetName());

    // Setting an equal name keeps the stored text.
    const char* before = copy->GetName();
    copy->SetName("Hero!");
    // Compares the pointers, not the characters: an equal name must not replace the stored text.
    // The next call passes a different name and does change it.
    EXPECT_EQ(before, copy->GetName());
    copy->SetName("Villain");
    EXPECT_STREQ("Villain", copy->GetName());
}
} // namespace mgrtest
