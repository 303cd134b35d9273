#pragma once
// The avatar asset: the bone structure an animator drives, held as one avatar constant in the
// avatar's own chained allocator (freed only when the avatar goes), a name table serialized
// with it, and the animators that use it, told "OnDidModifyAvatar" when it loads, is repaired
// or is destroyed. A constant that fails its load-time check is dropped: the avatar then has
// none, and animators bind without it.
#include <map>
#include <string>
#include "Runtime/Animator/AvatarConstant.h"
#include "Runtime/Animator/ChainedAllocator.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/UserList.h"
#include "Runtime/Memory/STLAllocator.h"

class Avatar : public NamedObject
{
    REGISTER_CLASS(Avatar, NamedObject, kClassID_Avatar);
    DECLARE_OBJECT_SERIALIZE();
public:
    typedef std::basic_string<char, std::char_traits<char>, STLAllocator<char, kMemAnimation>> Name;
    typedef std::map<uint32_t, Name, std::less<uint32_t>, STLAllocator<std::pair<const uint32_t, Name>, kMemAnimation>> NameTable;

    Avatar(MemLabel label, ObjectCreationMode mode);
    ~Avatar() override;

    void AwakeAfterLoad(AwakeMode mode) override;
    // Rebuilds the human skeleton's node map when its count is not the human's node count.
    void CheckConsistency() override;

    // Null until the avatar is first read or written, and after a read that failed its check.
    const stridex::animation::AvatarConstant* GetAsset() const { return m_Avatar; }
    stridex::animation::AvatarConstant* GetAsset() { return m_Avatar; }
    // A constant whose human has a skeleton of at least one node.
    bool IsHuman() const { return m_Avatar != nullptr && m_Avatar->IsHuman(); }

    UserList& GetUserList() { return m_UserList; }
    const NameTable& GetNameTable() const { return m_TOS; }
    uint32_t GetAvatarSize() const { return m_AvatarSize; }
    stridex::memory::ChainedAllocator& GetAllocator() { return m_Allocator; }
    // For the tools that build avatars by code: the constant laid out in GetAllocator(), handed
    // in with the size of its blob.
    void SetConstant(stridex::animation::AvatarConstant* constant, uint32_t size)
    {
        m_Avatar = constant;
        m_AvatarSize = size;
    }

private:
    template<class TransferFunction> void TransferConstant(TransferFunction& transfer);
    void CreateDefaultConstant(size_t reserve);

    stridex::memory::ChainedAllocator m_Allocator;
    stridex::animation::AvatarConstant* m_Avatar;
    NameTable m_TOS;
    uint32_t m_AvatarSize;
    UserList m_UserList;
};
