#pragma once
// For the .cpp of a class with DECLARE_OBJECT_SERIALIZE: defines the four virtual operations
// that run the class's field list on the four transfer backends, and instantiates the list
// for each backend so that derived classes in other files can run it as their base's list.
// Place it after the definition of the class's Transfer template.
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/TransferFunctions.h"

// The root node of an object's type tree: "Base", typed with the object's class name.
void BeginObjectTypeTree(TypeTreeBuilder& transfer, Object& object);
void EndObjectTypeTree(TypeTreeBuilder& transfer);

#define IMPLEMENT_OBJECT_SERIALIZE(ClassName)                                                     \
    INSTANTIATE_TEMPLATE_TRANSFER(ClassName)                                                      \
    void ClassName::WriteObject(BinaryWriteTransfer& transfer) { Transfer(transfer); }            \
    void ClassName::ReadObject(BinaryReadTransfer& transfer) { Transfer(transfer); }              \
    void ClassName::RemapObjectReferences(RemapReferencesTransfer& transfer) { Transfer(transfer); } \
    void ClassName::BuildObjectTypeTree(TypeTreeBuilder& transfer)                                \
    {                                                                                             \
        BeginObjectTypeTree(transfer, *this);                                                     \
        Transfer(transfer);                                                                       \
        EndObjectTypeTree(transfer);                                                              \
    }
