#pragma once
// Script classes of the test assembly ("Assembly-CSharp", namespace "SerTest") with fields of
// every kind the script field serializer handles, and test constructors for the engine classes
// that wrap a native value (each keeps its value in a pool the test program owns).
#include <string>
#include <vector>
#include "scripting/engine/KyrelEngine.h"
#include "talvex/corlib/List.h"

namespace sertest
{
enum IntEnum : int32_t { kIntEnumA = 1, kIntEnumB = 70000 };
TALVEX_DECLARE_ENUM(IntEnum);
enum ByteEnum : uint8_t { kByteEnumA = 3, kByteEnumB = 200 };
TALVEX_DECLARE_ENUM(ByteEnum);
enum ShortEnum : int16_t { kShortEnumA = 9 };
TALVEX_DECLARE_ENUM(ShortEnum);

// What the serialization callbacks and style hooks noted, in order.
std::vector<std::string>& Notes();

// ---- Selection ------------------------------------------------------------------------------
struct Selection : KyrelEngine::TalvexBehaviour
{
    int32_t i; float f; TalvexString* s; bool b; uint8_t by; int8_t sb; double d;
    int64_t l; uint64_t ul; uint32_t ui; int16_t sh; uint16_t us; char16_t ch;
    TalvexArrayOf<int64_t>* longArray; TalvexArrayOf<char16_t>* charArray; TalvexList<int64_t>* longList;
    int32_t hidden; int32_t withAttribute; int32_t readOnly; int32_t notSerialized;
    TalvexAction* action; int32_t dotted; Selection* self;
    TALVEX_OBJECT(Selection);
};
struct PrivateBase : KyrelEngine::TalvexBehaviour { int32_t baseHidden; int32_t basePublic; TALVEX_OBJECT(PrivateBase); };
// Marked SerializePrivateVariables.
struct PrivateHolder : PrivateBase { int32_t ownHidden; TALVEX_OBJECT(PrivateHolder); };
// A serializable plain class holding a field of its own type.
struct PlainSelf : TalvexObject { PlainSelf* self; int32_t x; TALVEX_OBJECT(PlainSelf); };

// Mutual nesting: NestA holds NestB, NestB holds NestA and a struct holding a struct.
struct InnerStruct { int32_t v; TALVEX_VALUE_TYPE(InnerStruct); };
struct OuterStruct { InnerStruct inner; int32_t k; TALVEX_VALUE_TYPE(OuterStruct); };
struct NestB;
struct NestA : TalvexObject { NestB* b; TALVEX_OBJECT(NestA); };
struct NestB : TalvexObject { NestA* a; OuterStruct outer; TALVEX_OBJECT(NestB); };
struct DeepHolder : KyrelEngine::TalvexBehaviour { NestA* a; TALVEX_OBJECT(DeepHolder); };

// ---- Every kind -----------------------------------------------------------------------------
struct Point { int32_t x; float y; TALVEX_VALUE_TYPE(Point); };
// A nested class with a field the serializer leaves alone.
struct Item : TalvexObject { int32_t value; TalvexString* label; int32_t transientMark; TALVEX_OBJECT(Item); };
struct Enemy : KyrelEngine::TalvexBehaviour { TALVEX_OBJECT(Enemy); };

struct AllKinds : KyrelEngine::TalvexBehaviour
{
    bool b; int32_t i; float f; double d; uint8_t by; int8_t sb; TalvexString* s;
    KyrelEngine::Vector2 v2; KyrelEngine::Vector3 v3; KyrelEngine::Vector4 v4; KyrelEngine::Rect r;
    KyrelEngine::Quaternion q; KyrelEngine::Matrix4x4 m; KyrelEngine::Bounds bounds; KyrelEngine::Color c;
    KyrelEngine::Color32 c32; KyrelEngine::LayerMask mask;
    IntEnum intEnum; ByteEnum byteEnum; ShortEnum shortEnum;
    KyrelEngine::AnimationCurve* curve; KyrelEngine::Gradient* gradient; KyrelEngine::RectOffset* offset;
    KyrelEngine::GUIStyle* style; KyrelEngine::GameObject* gameObject;
    TalvexArrayOf<int32_t>* ints; TalvexArrayOf<bool>* bools; TalvexArrayOf<TalvexString*>* strings;
    TalvexArrayOf<KyrelEngine::Vector3>* vectors; TalvexArrayOf<KyrelEngine::Matrix4x4>* matrices;
    TalvexArrayOf<ByteEnum>* byteEnums; TalvexArrayOf<KyrelEngine::RectOffset*>* offsets;
    TalvexArrayOf<KyrelEngine::GUIStyle*>* styles; TalvexArrayOf<KyrelEngine::GameObject*>* gameObjects;
    TalvexArrayOf<KyrelEngine::AnimationCurve*>* curves;
    TalvexList<int32_t>* intList; TalvexList<int64_t>* longList; TalvexList<TalvexString*>* stringList;
    Item* item; TalvexArrayOf<Item*>* items; TalvexArrayOf<Point>* points; Point point;
    TALVEX_OBJECT(AllKinds);
};

// Golden forms.
struct BoolInt : KyrelEngine::TalvexBehaviour { bool b; int32_t i; TALVEX_OBJECT(BoolInt); };
struct OneString : KyrelEngine::TalvexBehaviour { TalvexString* s; TALVEX_OBJECT(OneString); };
struct BoolArray : KyrelEngine::TalvexBehaviour { TalvexArrayOf<bool>* a; int32_t after; TALVEX_OBJECT(BoolArray); };
struct StringList : KyrelEngine::TalvexBehaviour { TalvexList<TalvexString*>* list; TALVEX_OBJECT(StringList); };
struct OneMatrix : KyrelEngine::TalvexBehaviour { KyrelEngine::Matrix4x4 m; TALVEX_OBJECT(OneMatrix); };
struct ItemArray : KyrelEngine::TalvexBehaviour { TalvexArrayOf<Item*>* items; int32_t after; TALVEX_OBJECT(ItemArray); };
// Elements that put nothing in the stream: their one field is not serialized.
struct Blank : TalvexObject { int32_t scratch; TALVEX_OBJECT(Blank); };
struct BlankArray : KyrelEngine::TalvexBehaviour { TalvexArrayOf<Blank*>* blanks; TALVEX_OBJECT(BlankArray); };
struct IntArray : KyrelEngine::TalvexBehaviour { TalvexArrayOf<int32_t>* a; TalvexList<int32_t>* list; TALVEX_OBJECT(IntArray); };
// Values of 4, 8 and 12 bytes back to back: read as one block.
struct AdjacentValues : KyrelEngine::TalvexBehaviour
{
    int32_t a; int32_t b; double c; KyrelEngine::Vector3 v; int32_t d;
    TALVEX_OBJECT(AdjacentValues);
};

// ---- Type tree --------------------------------------------------------------------------------
struct TreeScript : KyrelEngine::TalvexBehaviour
{
    int32_t i; bool b; TalvexString* s; KyrelEngine::Vector3 v; KyrelEngine::Rect r;
    TalvexArrayOf<bool>* boolArray; TalvexArrayOf<int8_t>* sbyteArray; TalvexArrayOf<Item*>* items;
    Enemy* enemy; KyrelEngine::Texture* texture;
    TALVEX_OBJECT(TreeScript);
};
// A class whose simple name is longer than a fixed reference-name buffer holds.
struct LongNamedTarget : KyrelEngine::TalvexBehaviour { TALVEX_OBJECT(LongNamedTarget); };
struct LongNameHolder : KyrelEngine::TalvexBehaviour { LongNamedTarget* target; TALVEX_OBJECT(LongNameHolder); };

// ---- Callbacks ------------------------------------------------------------------------------
struct CallbackItem : TalvexObject { int32_t v; TALVEX_OBJECT(CallbackItem); };
struct Callbacks : KyrelEngine::TalvexBehaviour { int32_t a; CallbackItem* item; int32_t z; TALVEX_OBJECT(Callbacks); };

// ---- Remap ------------------------------------------------------------------------------------
struct WithReferences : KyrelEngine::TalvexBehaviour
{
    int32_t i; KyrelEngine::Vector3 v; KyrelEngine::AnimationCurve* curve;
    KyrelEngine::GameObject* gameObject; TalvexArrayOf<KyrelEngine::GameObject*>* gameObjects;
    KyrelEngine::GUIStyle* style; Item* plainItem;
    TALVEX_OBJECT(WithReferences);
};

// The native value behind a wrapper object.
template<class Native>
Native& NativeOf(TalvexObject* wrapper)
{
    return *static_cast<Native*>(reinterpret_cast<KyrelEngine::AnimationCurve*>(wrapper)->m_Ptr);
}
} // namespace sertest
