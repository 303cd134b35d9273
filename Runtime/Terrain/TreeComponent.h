#pragma once
// Tree (class 193): a tree placed as an ordinary game object. Before its mesh renderer draws it
// hands the wind of the active wind zones to the renderer's own properties as "_Wind".
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Component.h"

class Tree : public Component
{
    REGISTER_CLASS(Tree, Component, kClassID_Tree);
    DECLARE_OBJECT_SERIALIZE();
public:
    Tree(MemLabel label, ObjectCreationMode mode);
    ~Tree() override;

    static void InitializeClass();
    uint32_t GetSupportedMessages() override { return 16; }
    void OnWillRenderObject();
};
