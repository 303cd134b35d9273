// The clip's serialized form: its curve records, the binding table, the rotation curves
// stored plain or compressed, and the muscle clip read into the clip's own allocator.
#include <algorithm>
#include <new>
#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Math/AnimationCurveTransfer.h"
#include "Runtime/Meshes/BoundsTransfer.h"
#include "Runtime/Meshes/MeshCompression.h"
#include "Runtime/Strings/StringUtility.h"

using stridex::animation::ClipMuscleConstant;

// ---- Curve records ----

template<class TransferFunction>
void QuaternionCurve::Transfer(TransferFunction& transfer)
{
    // Reading, writing, type tree and remapping all run through this one list, so its order is the
    // stored layout. The binding hash is left out here and in the records below, being a cache.
    TransferAnimationCurve(transfer, curve, "curve");
    TRANSFER(path);
}

template<class TransferFunction>
void Vector3Curve::Transfer(TransferFunction& transfer)
{
    TransferAnimationCurve(transfer, curve, "curve");
    TRANSFER(path);
}

template<class TransferFunction>
void FloatCurve::Transfer(TransferFunction& transfer)
{
    TransferAnimationCurve(transfer, curve, "curve");
    TRANSFER(attribute);
    TRANSFER(path);
    TRANSFER(classID);
    TRANSFER(script);
}

// The keys carry object references, as does script, so remapping has to reach both through this
// list.
template<class TransferFunction>
void PPtrCurve::Transfer(TransferFunction& transfer)
{
    TRANSFER(curve);
    TRANSFER(attribute);
    TRANSFER(path);
    TRANSFER(classID);
    TRANSFER(script);
}

// The stream's narrower fields are widened in memory: classID (UInt16), customType (UInt8, the
// binding type) and isPPtrCurve (UInt8).
template<class TransferFunction>
void GenericBinding::Transfer(TransferFunction& transfer)
{
    TRANSFER(path);
    TRANSFER(attribute);
    // The binding keeps a bare instance ID, while the stream holds an object reference. The
    // temporary PPtr starts from the current ID so that writing and remapping see the real target.
    PPtr<Object> script;
    script.SetInstanceID(scriptInstanceID);
    TRANSFER(script);
    // Writing keeps the low 16 bits of the class and the low 8 bits of the binding type, so
    // classID must stay below 65536 and bindingType below 256 to survive a save.
    uint16_t narrowClassID = uint16_t(classID);
    uint8_t customType = uint8_t(bindingType);
    uint8_t isPPtrCurve = isReferenceCurve ? 1 : 0;
    transfer.Transfer(narrowClassID, "classID");
    transfer.Transfer(customType, "customType");
    transfer.Transfer(isPPtrCurve, "isPPtrCurve");
    // Copied back on reading alone, so that a write or remap cannot replace the wide values with
    // their narrowed copies.
    if constexpr (TransferFunction::kIsReading)
    {
        classID = narrowClassID;
        bindingType = customType;
        isReferenceCurve = isPPtrCurve != 0;
    }
    // Done for every transfer, not just reading, because remapping may have changed the reference
    // too.
    scriptInstanceID = script.GetInstanceID();
}

// The Transfer bodies are defined in this source file while the records are declared in headers,
// so each record needs an instantiation for all four transfer kinds. A new record must be added to
// the list below.
#define KYREL_INSTANTIATE_CLIP_RECORD(Record)                                          \
    template void Record::Transfer<TypeTreeBuilder>(TypeTreeBuilder&);                 \
    template void Record::Transfer<BinaryReadTransfer>(BinaryReadTransfer&);           \
    template void Record::Transfer<BinaryWriteTransfer>(BinaryWriteTransfer&);         \
    template void Record::Transfer<RemapReferencesTransfer>(RemapReferencesTransfer&);
KYREL_INSTANTIATE_CLIP_RECORD(QuaternionCurve)
KYREL_INSTANTIATE_CLIP_RECORD(Vector3Curve)
KYREL_INSTANTIATE_CLIP_RECORD(FloatCurve)
KYREL_INSTANTIATE_CLIP_RECORD(PPtrCurve)
KYREL_INSTANTIATE_CLIP_RECORD(GenericBinding)
#undef KYREL_INSTANTIATE_CLIP_RECORD

namespace
{
// The quaternion form of a packed vector: the count and the 32-bit words.
struct PackedQuatsField
{
    // A reference, so a read fills the curve's own vector directly; the wrapper exists just during
    // the transfer.
    PackedQuatVector& vector;
    static const char* GetTypeString() { return "PackedBitVector"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(vector.m_NumItems, "m_NumItems");
        TransferMeshBytes(transfer, vector.m_Data, "m_Data", 0);
        transfer.Align();
    }
};

// A compressed rotation curve as the stream holds it.
struct CompressedCurveField
{
    // Member order is the stored order, as in the records above. It holds times, values and slopes
    // in three separate packed vectors, each with its own helper.
    CompressedAnimationCurve& curve;
    static const char* GetTypeString() { return "CompressedAnimationCurve"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve.m_Path, "m_Path");
        TransferPackedInts(transfer, curve.m_Times, "m_Times");
        PackedQuatsField values{curve.m_Values};
        transfer.Transfer(values, "m_Values");
        TransferPackedFloats(transfer, curve.m_Slopes, "m_Slopes");
        transfer.Transfer(curve.m_PreInfinity, "m_PreInfinity");
        transfer.Transfer(curve.m_PostInfinity, "m_PostInfinity");
    }
};

// The list of compressed curves: a "vector" of the records above.
template<class TransferFunction>
void TransferCompressedCurves(TransferFunction& transfer, AnimationClip::CompressedCurves& curves, const char* name)
{
    if constexpr (TransferFunction::kIsRemapping)
        return; // no references inside
    else if constexpr (TransferFunction::kIsTypeTreeBuilder)
    {
        // The type tree describes the element type, so one default record is enough, whatever the
        // list holds.
        CompressedAnimationCurve element;
        CompressedCurveField field{element};
        stridex::DescribeArray(transfer, name, "vector", &curves, 1, field);
    }
    else if constexpr (TransferFunction::kIsWriting)
    {
        // The count comes first, then the records one after another; the reading branch below must
        // mirror this.
        transfer.WriteUInt32(uint32_t(curves.size()));
        for (CompressedAnimationCurve& curve : curves)
        {
            CompressedCurveField field{curve};
            transfer.Transfer(field, "data");
        }
    }
    else
    {
        uint32_t count = transfer.ReadUInt32();
        // A record is at least its path's length, three packed vectors and two modes.
        if (!transfer.GetCachedReader().CheckCount(int64_t(count), 40))
            count = 0;
        // A refused count has become 0 by now, so a damaged number cannot cause a huge allocation
        // here.
        curves.resize(count);
        for (CompressedAnimationCurve& curve : curves)
        {
            CompressedCurveField field{curve};
            transfer.Transfer(field, "data");
        }
    }
}

// The binding table of the clip's stored muscle clip.
struct ClipBindingConstantField
{
    // TRANSFER takes the stored name from the variable's name, so renaming these members would
    // change the serialized field names. Both are references to the clip's arrays, which reads and
    // remaps therefore change in place.
    DynamicArray<GenericBinding>& genericBindings;
    DynamicArray<PPtr<Object>>& pptrCurveMapping;
    static const char* GetTypeString() { return "AnimationClipBindingConstant"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(genericBindings);
        TRANSFER(pptrCurveMapping);
    }
};
} // namespace

// ---- Rotation-curve compression ----

void AnimationClip::CompressRotationCurves(CompressedCurves& compressed) const
{
    // Clearing before resizing makes every record start from its default state, even when the
    // caller passes in a list that was used before.
    compressed.clear();
    compressed.resize(m_RotationCurves.size());
    bool warned = false;
    for (size_t i = 0; i < m_RotationCurves.size(); ++i)
    {
        const QuaternionCurve& curve = m_RotationCurves[i];
        compressed[i].CompressQuaternionCurve(curve);
        // Keys ascend in time, so checking the first one covers the whole curve. The flag is local
        // to the call: five such curves give one message, but the next compression reports again.
        if (!warned && !curve.curve.m_Curve.empty() && curve.curve.m_Curve[0].time < -0.00001f)
        {
            ReportMessage(FormatString("Animation Clip %s contains negative time keys. This may cause your animation to look wrong, as negative "
                                       "time keys are not supported in compressed animation clips!",
                                       GetName())
                              .c_str(),
                          0, "", __LINE__, kLogModeLog, GetInstanceID());
            warned = true;
        }
    }
}

// Record i becomes curve i. Resizing drops surplus curves as well as adding missing ones, so an
// empty list leaves the clip without rotation curves.
void AnimationClip::DecompressRotationCurves(const CompressedCurves& compressed)
{
    m_RotationCurves.resize(compressed.size());
    for (size_t i = 0; i < compressed.size(); ++i)
        compressed[i].DecompressQuaternionCurve(m_RotationCurves[i]);
}

// ---- The field list ----

template<class TransferFunction>
void AnimationClip::TransferRotationCurves(TransferFunction& transfer)
{
    if constexpr (TransferFunction::kIsWriting)
    {
        // Both lists are stored in either case, one of them empty, so the layout does not depend
        // on the flag. Compression works on a temporary list and leaves the clip's own curves as
        // they are.
        if (m_Compressed)
        {
            QuaternionCurves empty;
            transfer.Transfer(empty, "m_RotationCurves", 1);
            CompressedCurves compressed;
            CompressRotationCurves(compressed);
            TransferCompressedCurves(transfer, compressed, "m_CompressedRotationCurves");
        }
        else
        {
            transfer.Transfer(m_RotationCurves, "m_RotationCurves", 1);
            CompressedCurves empty;
            TransferCompressedCurves(transfer, empty, "m_CompressedRotationCurves");
        }
    }
    else if constexpr (TransferFunction::kIsReading)
    {
        if (m_Compressed)
        {
            // The unused list must still be read, or the reader would stand at the wrong place for
            // the next field. Its content is thrown away.
            QuaternionCurves dropped;
            transfer.Transfer(dropped, "m_RotationCurves", 1);
            CompressedCurves compressed;
            TransferCompressedCurves(transfer, compressed, "m_CompressedRotationCurves");
            DecompressRotationCurves(compressed);
        }
        else
        {
            transfer.Transfer(m_RotationCurves, "m_RotationCurves", 1);
            CompressedCurves dropped;
            TransferCompressedCurves(transfer, dropped, "m_CompressedRotationCurves");
        }
    }
    else
    {
        // The type tree and the remap see the list the clip holds and an empty one.
        QuaternionCurves empty;
        // No compression is done here: the type tree needs only the element type, and a compressed
        // record holds no references to remap.
        transfer.Transfer(m_Compressed ? empty : m_RotationCurves, "m_RotationCurves", 1);
        CompressedCurves compressed;
        TransferCompressedCurves(transfer, compressed, "m_CompressedRotationCurves");
    }
}

template<class TransferFunction>
void AnimationClip::TransferMuscleClip(TransferFunction& transfer)
{
    // The size as stored may be anything a damaged file says: a reader reserves no more than
    // the object's remaining bytes can need; the other transfers no more than a default
    // muscle clip needs. Blocks chain when the data needs more.
    size_t bound = stridex::animation::kMuscleClipRecordBytes;
    // Bytes left are counted from the current position, so this must run before the muscle clip
    // itself is read.
    if constexpr (TransferFunction::kIsReading)
        bound += transfer.GetCachedReader().GetBytesLeft();
    // The smaller of the two wins: a stored size of 1000000 with 2000 bytes left reserves
    // kMuscleClipRecordBytes + 2000.
    const size_t reserve = std::min<size_t>(m_MuscleClipSize, bound);
    if constexpr (TransferFunction::kIsTypeTreeBuilder)
    {
        if (m_MuscleClip == nullptr)
            m_MuscleAllocator.Reserve(reserve);
        // A default record is described, so building the type tree neither creates nor changes the
        // clip's muscle clip.
        ClipMuscleConstant defaults;
        transfer.Transfer(defaults, "m_MuscleClip");
    }
    else if constexpr (TransferFunction::kIsRemapping)
    {
        if (m_MuscleClip == nullptr)
            m_MuscleAllocator.Reserve(reserve);
    }
    else
    {
        // Writing needs a record as well, since the field is part of the layout even for a clip
        // without muscle data. The default one made here stays with the clip, but with a size of 0
        // GetMuscleClip still returns null.
        if (m_MuscleClip == nullptr)
        {
            m_MuscleAllocator.Reserve(reserve);
            // The record lives in the allocator's memory, so it must not be freed with delete; its
            // lifetime is tied to m_MuscleAllocator.
            void* memory = m_MuscleAllocator.Allocate(sizeof(ClipMuscleConstant), 16);
            m_MuscleClip = new (memory) ClipMuscleConstant();
        }
        void* previous = transfer.GetUserData();
        // Converted to the base pointer before being passed as user data, because a void pointer
        // has to be cast back to the same type it was made from.
        stridex::memory::Allocator* allocator = &m_MuscleAllocator;
        transfer.SetUserData(allocator);
        transfer.Transfer(*m_MuscleClip, "m_MuscleClip");
        // Puts back the earlier user data, so that the fields after this one and the enclosing
        // transfer do not see this clip's allocator.
        transfer.SetUserData(previous);
    }
}

// The order of fields is the stored layout and also matters between them: m_Compressed has to be
// known before the rotation curves, and m_MuscleClipSize before the muscle clip. The state list
// and the cached range are runtime data and are not stored.
template<class TransferFunction>
void AnimationClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    TRANSFER(m_AnimationType);
    transfer.Transfer(m_Compressed, "m_Compressed", 16);
    transfer.Transfer(m_UseHighQualityCurve, "m_UseHighQualityCurve", 16);
    // The two flags before this are single bytes, so the stream is padded before the curve lists.
    transfer.Align();
    TransferRotationCurves(transfer);
    transfer.Transfer(m_PositionCurves, "m_PositionCurves", 1);
    transfer.Transfer(m_ScaleCurves, "m_ScaleCurves", 1);
    transfer.Transfer(m_FloatCurves, "m_FloatCurves", 1);
    transfer.Transfer(m_PPtrCurves, "m_PPtrCurves", 1);
    TRANSFER(m_SampleRate);
    TRANSFER(m_WrapMode);
    TransferAABB(transfer, m_Bounds, "m_Bounds");
    TRANSFER(m_MuscleClipSize);
    TransferMuscleClip(transfer);
    // A temporary wrapper groups the two arrays under one stored field, although the clip keeps
    // them as separate members.
    ClipBindingConstantField bindings{m_GenericBindings, m_PPtrCurveMapping};
    transfer.Transfer(bindings, "m_ClipBindingConstant");
    transfer.Transfer(m_Events, "m_Events", 1);
}

IMPLEMENT_OBJECT_SERIALIZE(AnimationClip)
