/*
 * Serializes an avatar's size hint, constant and name table in that order, and tells the avatar's
 * users when the constant may have changed. A read puts the constant into the avatar's own
 * allocator, repairs its human node map and then validates it; a constant that fails is dropped
 * together with its memory. Loading, a later repair and destruction each send a message through
 * the user list.
 */
#include "Runtime/Animator/Avatar/Avatar.h"
#include <algorithm>
#include <new>
#include "Runtime/Animator/ControllerConstant.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"

using stridex::animation::AvatarConstant;

namespace
{
// What a default constant's records take beside the stream's own bytes, with each
// allocation's alignment allowance.
constexpr size_t kDefaultConstantBytes = sizeof(AvatarConstant) + 2 * sizeof(stridex::skeleton::Skeleton) +
                                         3 * sizeof(stridex::skeleton::SkeletonPose) + sizeof(stridex::human::Human) +
                                         2 * sizeof(stridex::human::Hand) + 16 * 12;

void InitializeAvatarClass()
{
    stridex::animation::RegisterConstantFieldRenames();
}
} // namespace

IMPLEMENT_CLASS_WITH_CALLBACKS(Avatar, &InitializeAvatarClass, nullptr, nullptr)
KYREL_REGISTER_BUILT_CLASS(Avatar)

Avatar::Avatar(MemLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Allocator(4096), m_Avatar(nullptr), m_AvatarSize(0), m_UserList(this)
{
}

Avatar::~Avatar()
{
    // Users are told while the constant is still alive. The pointer is nulled before the allocator
    // gives up the memory behind it.
    m_UserList.SendMessage(kOnDidModifyAvatar);
    m_UserList.Clear();
    m_TOS.clear();
    m_Avatar = nullptr;
    m_Allocator.Reset();
}

void Avatar::AwakeAfterLoad(AwakeMode)
{
    // Sent even when the read dropped the constant, so users must expect a null one.
    m_UserList.SendMessage(kOnDidModifyAvatar);
}

void Avatar::CheckConsistency()
{
    if (m_Avatar != nullptr && stridex::animation::RebuildHumanSkeletonIndexArray(*m_Avatar, m_Allocator))
        m_UserList.SendMessage(kOnDidModifyAvatar);
}

void Avatar::CreateDefaultConstant(size_t reserve)
{
    m_Allocator.Reserve(reserve);
    void* memory = m_Allocator.Allocate(sizeof(AvatarConstant), 16);
    m_Avatar = memory != nullptr ? new (memory) AvatarConstant() : nullptr;
}

template<class TransferFunction>
void Avatar::TransferConstant(TransferFunction& transfer)
{
    // The stored size is a hint: a reader reserves no more than the object's remaining bytes
    // can need, the other passes no more than a default constant; blocks chain beyond it.
    size_t bound = kDefaultConstantBytes;
    if constexpr (TransferFunction::kIsReading)
        bound += transfer.GetCachedReader().GetBytesLeft();
    // With a stored size of 1000000 and 2000 bytes left to read, this reserves
    // kDefaultConstantBytes + 2000.
    const size_t reserve = std::min<size_t>(m_AvatarSize, bound);
    if constexpr (TransferFunction::kIsTypeTreeBuilder)
    {
        // Building a type tree needs only the field layout, so a local default is walked and
        // m_Avatar stays as it is.
        AvatarConstant defaults;
        transfer.Transfer(defaults, "m_Avatar");
    }
    else if constexpr (!TransferFunction::kIsRemapping)
    {
        const bool fresh = m_Avatar == nullptr;
        if (fresh)
            CreateDefaultConstant(reserve);
        void* previous = transfer.GetUserData();
        stridex::memory::Allocator* allocator = &m_Allocator;
        transfer.SetUserData(allocator);
        AvatarConstant skipped;
        // If the constant could not be allocated, the transfer still runs on a scratch record,
        // which keeps the stream in step for the name table that follows.
        transfer.Transfer(m_Avatar != nullptr ? *m_Avatar : skipped, "m_Avatar");
        transfer.SetUserData(previous);
        if constexpr (TransferFunction::kIsReading)
        {
            if (m_Avatar != nullptr)
            {
                // Must come before validation, which rejects a human whose map count differs from
                // its node count.
                stridex::animation::RebuildHumanSkeletonIndexArray(*m_Avatar, m_Allocator);
                if (!stridex::animation::ValidateAvatarConstant(*m_Avatar, GetName()))
                {
                    // Nothing else points into the blob: dropping it frees every block.
                    m_Avatar = nullptr;
                    m_Allocator.Reset();
                }
            }
        }
    }
}

template<class TransferFunction>
void Avatar::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Comes before the constant, whose reserve is computed from it.
    TRANSFER(m_AvatarSize);
    TransferConstant(transfer);
    TRANSFER(m_TOS);
}

IMPLEMENT_OBJECT_SERIALIZE(Avatar)
