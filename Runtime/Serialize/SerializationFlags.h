#pragma once
// Option bits of one field transfer (TransferFlags) and of one serialized field
// (TypeTreeMetaFlags), shared by every transfer backend and every class's field list.
#include <cstdint>

// Options given to every backend of one transfer. The backends store them; field lists
// and the reference transfers test them.
enum TransferFlags : uint32_t
{
    kNoTransferFlags = 0,
    // References are stored as (file ID, path ID) of the serialized file being read or
    // written. Without it the file-ID word carries the instance ID and the path-ID word is 0.
    kTransferFileReferences = 0x1,
    // The data is in the other byte order (only the blob writer honours it).
    kTransferSwapBytes = 0x200,
    // Copy between two live objects: owner, component list and hierarchy links stay out
    // of the stream so the target keeps its own.
    kTransferLiveObjectCopy = 0x4000,
    // The object is read on the loading thread.
    kTransferOnLoadingThread = 0x800000,
};

// Flags of a serialized field. A parent's flags pass to its children when the type-tree
// builder opens them, except kDescendantAlignsFlag, which only passes upward.
enum TypeTreeMetaFlags : uint32_t
{
    kNoMetaFlags = 0,
    // Hidden from inspection (m_Name, the two words of a reference, array nodes of strings).
    kHideInEditorMask = 0x1,
    // Shown but not editable (a texture's m_Width and m_Height).
    kNotEditableMask = 0x10,
    // A reference that dependency collection follows.
    kCollectReferenceMask = 0x40,
    // Shown as a toggle (m_Enabled carries it with kHideInEditorMask).
    kToggleMask = 0x100,
    // The flags below are stored unchanged; nothing in the runtime interprets them.
    kMetaFlag800 = 0x800,
    // Links between objects that make up one hierarchy: m_GameObject, m_Component, m_Father.
    kObjectLinkMask = 0x10000,
    // Set on m_Constraints of a rigid body.
    kMetaFlag400000 = 0x400000,
    // Set on m_LightmapIndex.
    kMetaFlag800000 = 0x800000,

    // The stream is aligned to a multiple of 4 after this field.
    kAlignAfterFieldFlag = 0x4000,
    // Some descendant of this field carries kAlignAfterFieldFlag.
    kDescendantAlignsFlag = 0x8000,
};

// The build target of data written for the running system itself.
enum { kBuildTargetCurrentPlatform = -2 };
