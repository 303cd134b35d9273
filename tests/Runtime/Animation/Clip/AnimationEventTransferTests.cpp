// An animation event through the four transfer backends, inside its clip: its type-tree
// description, the bytes written and read back, and the reference remap, which visits its
// object reference only.
#include "Runtime/Serialize/RemapReferencesTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "tests/Runtime/Animation/Clip/ClipTestSupport.h"

namespace
{
// Sends one event through type-tree generation, a write and read-back, and a reference remap.
// FullEvent gives the serialized fields non-default values, so a dropped field shows. EventRemap
// logs the non-null IDs it is asked for and shifts them by 1000. The remap runs last because it
// changes the original clip in place.
struct EventRemap : GenerateIDFunctor
{
    std::vector<int> visited;
    int GenerateInstanceID(int instanceID, uint32_t) override
    {
        if (instanceID != 0)
            visited.push_back(instanceID);
        return instanceID == 0 ? 0 : instanceID + 1000;
    }
};

// The result refers into the clip's own event list, so don't hold it across another AddEvent.
AnimationEvent& FullEvent(AnimationClip& clip)
{
    clipwriter::AddEvent(clip, 0.25f, "Step", "left foot", 1.5f, -7);
    AnimationEvent& event = clip.GetEvents().back();
    event.objectReferenceParameter.SetInstanceID(50);
    event.messageOptions = 1;
    return event;
}
} // namespace

TEST_F(ClipTest, AnAnimationEventKeepsItsFieldsThroughEveryTransfer)
{
    AnimationClip* clip = NewClip();
    FullEvent(*clip);

    TypeTree tree;
    GenerateTypeTree(*clip, tree, 0);
    const TypeTree* events = nullptr;
    for (const TypeTree& child : tree.m_Children)
        if (child.m_Name.c_str() == std::string("m_Events"))
            events = &child;
    ASSERT_NE(events, nullptr);
    // The list node's first child is the array node, whose last child describes one element.
    const TypeTree& data = events->m_Children.front().m_Children.back();
    EXPECT_EQ(std::string(data.m_Type.c_str()), "AnimationEvent");
    std::vector<std::string> fields;
    for (const TypeTree& field : data.m_Children)
        fields.push_back(std::string(field.m_Name.c_str()) + " " + field.m_Type.c_str());
    EXPECT_EQ(fields, std::vector<std::string>({"time float", "functionName string", "data string", "objectReferenceParameter PPtr<Object>",
                                                "floatParameter float", "intParameter int", "messageOptions int"}));

    const std::vector<uint8_t> bytes = WriteBytes(*clip);
    AnimationClip* copy = ReadCopy(bytes);
    ASSERT_EQ(copy->GetEvents().size(), 1u);
    const AnimationEvent& read = copy->GetEvents()[0];
    EXPECT_EQ(read.time, 0.25f);
    EXPECT_STREQ(read.functionName.c_str(), "Step");
    EXPECT_STREQ(read.data.c_str(), "left foot");
    EXPECT_EQ(read.floatParameter, 1.5f);
    EXPECT_EQ(read.intParameter, -7);
    EXPECT_EQ(read.messageOptions, 1);
    // stateSender is absent from the field list above, so a read event has no state.
    EXPECT_EQ(read.stateSender, nullptr);

    EventRemap remap;
    RemapReferencesTransfer transfer(0, true);
    transfer.SetGenerateIDFunctor(&remap);
    clip->RemapObjectReferences(transfer);
    // One visit in all: -7 and 1 are also integers but must not be taken for object IDs. The
    // reference 50 becomes 1050.
    EXPECT_EQ(remap.visited, std::vector<int>({50}));
    const AnimationEvent& remapped = clip->GetEvents()[0];
    EXPECT_EQ(remapped.objectReferenceParameter.GetInstanceID(), 1050);
    EXPECT_EQ(remapped.messageOptions, 1);
    EXPECT_EQ(remapped.intParameter, -7);
}
