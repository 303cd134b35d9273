/*
 * Registers the test assembly's script classes and enums with the runtime, pairing each native
 * struct of the header with script-side names, visibility and attributes. The field entries are
 * what mark a member as public, private, read-only or not serialized, so a struct and its table
 * have to change together. Callbacks and the style hook append to the shared list behind Notes,
 * which lets a test check both order and values. The last part extends the engine's wrapper
 * classes with a constructor or hook for these tests.
 */
#include "tests/Runtime/Talvex/Serialization/SerializationTestScripts.h"
#include <deque>
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"

// The image name has no extension here, while the fixture looks the classes up under the file name
// with ".dll".
#define SER_IMAGE "Assembly-CSharp"
#define SER_NS "SerTest"

namespace sertest
{
std::vector<std::string>& Notes()
{
    // Built on first use, so the list is ready whichever source file asks for it first.
    static std::vector<std::string> notes;
    return notes;
}

// The enums are 4, 1 and 2 bytes wide. Their larger values expose a wrong width or sign: 70000 cut
// to 16 bits becomes 4464, and 200 read as a signed byte becomes -56.
TALVEX_ENUM_CLASS(IntEnum, SER_IMAGE, SER_NS, "IntEnum")
TALVEX_ENUM_CLASS(ByteEnum, SER_IMAGE, SER_NS, "ByteEnum")
TALVEX_ENUM_CLASS(ShortEnum, SER_IMAGE, SER_NS, "ShortEnum")

constexpr uint32_t kPublic = kTalvexFieldPublic;
constexpr uint32_t kPrivate = kTalvexFieldPrivate;
// Used for the plain classes and structs; the behaviours below are registered as public only.
constexpr uint32_t kSerializable = kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable;

// Gathers fields that differ in type, visibility or flags, so that a test can see which of them
// the serializer picks.
TALVEX_CLASS(Selection, KyrelEngine::TalvexBehaviour, SER_IMAGE, SER_NS, "Selection", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(i, kPublic); TALVEX_FIELD(f, kPublic); TALVEX_FIELD(s, kPublic); TALVEX_FIELD(b, kPublic);
    TALVEX_FIELD(by, kPublic); TALVEX_FIELD(sb, kPublic); TALVEX_FIELD(d, kPublic);
    TALVEX_FIELD(l, kPublic); TALVEX_FIELD(ul, kPublic); TALVEX_FIELD(ui, kPublic); TALVEX_FIELD(sh, kPublic);
    TALVEX_FIELD(us, kPublic); TALVEX_FIELD(ch, kPublic);
    TALVEX_FIELD(longArray, kPublic); TALVEX_FIELD(charArray, kPublic); TALVEX_FIELD(longList, kPublic);
    TALVEX_FIELD(hidden, kPrivate);
    TALVEX_FIELD(withAttribute, kPrivate);
    // An attribute belongs to the field entry just above it, so no other field may be put between
    // them. This field differs from hidden only by the attribute.
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    // Public and marked SerializeField as well, which leaves the init-only flag as the one thing
    // that could keep it out.
    TALVEX_FIELD(readOnly, kPublic | kTalvexFieldInitOnly);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(notSerialized, kPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(action, kPublic);
    // The script name contains a dot, which a C++ member name cannot, so the two are given
    // separately.
    TALVEX_FIELD_NAMED("dotted.name", dotted, kPublic);
    TALVEX_FIELD(self, kPublic);
}
TALVEX_CLASS(PrivateBase, KyrelEngine::TalvexBehaviour, SER_IMAGE, SER_NS, "PrivateBase", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(baseHidden, kPrivate); TALVEX_FIELD(basePublic, kPublic);
}
// Only the derived class carries the attribute. With private fields on both levels, a test can
// tell whether it reaches baseHidden or just ownHidden.
TALVEX_CLASS(PrivateHolder, PrivateBase, SER_IMAGE, SER_NS, "PrivateHolder", kTalvexTypeAttrPublic)
{
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::SerializePrivateVariables);
    TALVEX_FIELD(ownHidden, kPrivate);
}
// The field has the type of its own plain class, so following fields by type alone would never
// end. Selection has the same shape on a behaviour.
TALVEX_CLASS(PlainSelf, TalvexObject, SER_IMAGE, SER_NS, "PlainSelf", kSerializable)
{
    TALVEX_FIELD(self, kPublic); TALVEX_FIELD(x, kPublic);
}
TALVEX_VALUE_TYPE_CLASS(InnerStruct, SER_IMAGE, SER_NS, "InnerStruct", kSerializable) { TALVEX_FIELD(v, kPublic); }
TALVEX_VALUE_TYPE_CLASS(OuterStruct, SER_IMAGE, SER_NS, "OuterStruct", kSerializable)
{
    TALVEX_FIELD(inner, kPublic); TALVEX_FIELD(k, kPublic);
}
// NestA and NestB lead back to each other, and each pass through NestB also brings in the two
// levels of structs. Depth therefore grows by class and by struct nesting together.
TALVEX_CLASS(NestA, TalvexObject, SER_IMAGE, SER_NS, "NestA", kSerializable) { TALVEX_FIELD(b, kPublic); }
TALVEX_CLASS(NestB, TalvexObject, SER_IMAGE, SER_NS, "NestB", kSerializable) { TALVEX_FIELD(a, kPublic); TALVEX_FIELD(outer, kPublic); }
TALVEX_CLASS(DeepHolder, KyrelEngine::TalvexBehaviour, SER_IMAGE, SER_NS, "DeepHolder", kTalvexTypeAttrPublic) { TALVEX_FIELD(a, kPublic); }

TALVEX_VALUE_TYPE_CLASS(Point, SER_IMAGE, SER_NS, "Point", kSerializable) { TALVEX_FIELD(x, kPublic); TALVEX_FIELD(y, kPublic); }
TALVEX_CLASS(Item, TalvexObject, SER_IMAGE, SER_NS, "Item", kSerializable)
{
    // The mark is public, so only its not-serialized flag sets it apart from the other two.
    TALVEX_FIELD(value, kPublic); TALVEX_FIELD(label, kPublic); TALVEX_FIELD(transientMark, kPublic | kTalvexFieldNotSerialized);
}
TALVEX_CLASS(Enemy, KyrelEngine::TalvexBehaviour, SER_IMAGE, SER_NS, "Enemy", kTalvexTypeAttrPublic) {}

// The entries follow the member order of the struct. A new kind needs both a member there and an
// entry here.
TALVEX_CLASS(AllKinds, KyrelEngine::TalvexBehaviour, SER_IMAGE, SER_NS, "AllKinds", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(b, kPublic); TALVEX_FIELD(i, kPublic); TALVEX_FIELD(f, kPublic); TALVEX_FIELD(d, kPublic);
    TALVEX_FIELD(by, kPublic); TALVEX_FIELD(sb, kPublic); TALVEX_FIELD(s, kPublic);
    TALVEX_FIELD(v2, kPublic); TALVEX_FIELD(v3, kPublic); TALVEX_FIELD(v4, kPublic); TALVEX_FIELD(r, kPublic);
    TALVEX_FIELD(q, kPublic); TALVEX_FIELD(m, kPublic); TALVEX_FIELD(bounds, kPublic); TALVEX_FIELD(c, kPublic);
    TALVEX_FIELD(c32, kPublic); TALVEX_FIELD(mask, kPublic);
    TALVEX_FIELD(intEnum, kPublic); TALVEX_FIELD(byteEnum, kPublic); TALVEX_FIELD(shortEnum, kPublic);
    TALVEX_FIELD(curve, kPublic); TALVEX_FIELD(gradient, kPublic); TALVEX_FIELD(offset, kPublic);
    TALVEX_FIELD(style, kPublic); TALVEX_FIELD(gameObject, kPublic);
    TALVEX_FIELD(ints, kPublic); TALVEX_FIELD(bools, kPublic); TALVEX_FIELD(strings, kPublic);
    TALVEX_FIELD(vectors, kPublic); TALVEX_FIELD(matrices, kPublic); TALVEX_FIELD(byteEnums, kPublic);
    TALVEX_FIELD(offsets, kPublic); TALVEX_FIELD(styles, kPublic); TALVEX_FIELD(gameObjects, kPublic);
    TALVEX_FIELD(curves, kPublic);
    TALVEX_FIELD(intList, kPublic); TALVEX_FIELD(longList, kPublic); TALVEX_FIELD(stringList, kPublic);
    TALVEX_FIELD(item, kPublic); TALVEX_FIELD(items, kPublic); TALVEX_FIELD(points, kPublic); TALVEX_FIELD(point, kPublic);
}

// A one-byte value before a four-byte one shows where the stream places an int after a lone bool.
TALVEX_CLASS(BoolInt, KyrelEngine::TalvexBehaviour, SER_IMAGE, SER_NS, "BoolInt", kTalvexTypeAttrPublic) { TALVEX_FIELD(b, kPublic); TALVEX_FIELD(i, kPublic); }
TALVEX_CLASS(OneString, KyrelEngine::TalvexBehaviour, SER_IMAGE, SER_NS, "OneString", kTalvexTypeAttrPublic) { TALVEX_FIELD(s, kPublic); }
// The trailing int shows where reading resumes after the array, for instance after three bools,
// whose data is not a multiple of four bytes.
TALVEX_CLASS(BoolArray, KyrelEngine::TalvexBehaviour, SER_IMAGE, SER_NS, "BoolArray", kTalvexTypeAttrPublic) { TALVEX_FIELD(a, kPublic); TALVEX_FIELD(after, kPublic); }
TALVEX_CLASS(StringList, KyrelEngine::TalvexBehaviour, SER_IMAGE, SER_NS, "StringList", kTalvexTypeAttrPublic) { TALVEX_FIELD(list, kPublic); }
TALVEX_CLASS(OneMatrix, KyrelEngine::TalvexBehaviour, SER_IMAGE, SER_NS, "OneMatrix", kTalvexTypeAttrPublic) { TALVEX_FIELD(m, kPublic); }
TALVEX_CLASS(ItemArray, KyrelEngine::TalvexBehaviour, SER_IMAGE, SER_NS, "ItemArray", kTalvexTypeAttrPublic) { TALVEX_FIELD(items, kPublic); TALVEX_FIELD(after, kPublic); }
// Since an element adds no bytes, five blanks and five hundred take the same element data, and the
// bytes left in a stream say nothing about the count.
TALVEX_CLASS(Blank, TalvexObject, SER_IMAGE, SER_NS, "Blank", kSerializable) { TALVEX_FIELD(scratch, kPublic | kTalvexFieldNotSerialized); }
TALVEX_CLASS(BlankArray, KyrelEngine::TalvexBehaviour, SER_IMAGE, SER_NS, "BlankArray", kTalvexTypeAttrPublic) { TALVEX_FIELD(blanks, kPublic); }
TALVEX_CLASS(IntArray, KyrelEngine::TalvexBehaviour, SER_IMAGE, SER_NS, "IntArray", kTalvexTypeAttrPublic) { TALVEX_FIELD(a, kPublic); TALVEX_FIELD(list, kPublic); }
// With a on an eight-byte boundary the fields lie at offsets 0, 4, 8, 16 and 28 from it, 32 bytes
// without a gap. A narrower field put among them would break the run.
TALVEX_CLASS(AdjacentValues, KyrelEngine::TalvexBehaviour, SER_IMAGE, SER_NS, "AdjacentValues", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(a, kPublic); TALVEX_FIELD(b, kPublic); TALVEX_FIELD(c, kPublic); TALVEX_FIELD(v, kPublic); TALVEX_FIELD(d, kPublic);
}

TALVEX_CLASS(TreeScript, KyrelEngine::TalvexBehaviour, SER_IMAGE, SER_NS, "TreeScript", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(i, kPublic); TALVEX_FIELD(b, kPublic); TALVEX_FIELD(s, kPublic); TALVEX_FIELD(v, kPublic);
    TALVEX_FIELD(r, kPublic); TALVEX_FIELD(boolArray, kPublic); TALVEX_FIELD(sbyteArray, kPublic);
    TALVEX_FIELD(items, kPublic); TALVEX_FIELD(enemy, kPublic); TALVEX_FIELD(texture, kPublic);
}
// The script name has 139 characters, 140 with its terminator, so it passes 128 bytes. The C++
// struct keeps a short name because the two are independent.
TALVEX_CLASS(LongNamedTarget, KyrelEngine::TalvexBehaviour, SER_IMAGE, SER_NS,
             "AReferencedScriptClassWhoseSimpleNameIsFarLongerThanOneHundredAndTwentyCharactersSoThatAFixedBufferOfOneHundredTwentyEightBytesCannotHoldIt",
             kTalvexTypeAttrPublic) {}
TALVEX_CLASS(LongNameHolder, KyrelEngine::TalvexBehaviour, SER_IMAGE, SER_NS, "LongNameHolder", kTalvexTypeAttrPublic) { TALVEX_FIELD(target, kPublic); }

namespace
{
// Changes the first field, so a test sees it ran before that field was written.
void Callbacks_OnBeforeSerialize(Callbacks* self)
{
    // Noted before the change, so the note shows the value the caller set. The object keeps the
    // sum: starting from 5, a first call notes 5 and leaves 1005, and a second notes 1005.
    Notes().push_back("before a=" + std::to_string(self->a));
    self->a += 1000;
}
// Reports the first and last fields, so the note shows whether both had their values when the
// callback ran.
void Callbacks_OnAfterDeserialize(Callbacks* self) { Notes().push_back("after a=" + std::to_string(self->a) + " z=" + std::to_string(self->z)); }
void CallbackItem_OnBeforeSerialize(CallbackItem* self) { Notes().push_back("item before v=" + std::to_string(self->v)); }
void CallbackItem_OnAfterDeserialize(CallbackItem* self) { Notes().push_back("item after v=" + std::to_string(self->v)); }
} // namespace

TALVEX_CLASS(CallbackItem, TalvexObject, SER_IMAGE, SER_NS, "CallbackItem", kSerializable)
{
    TALVEX_IMPLEMENTS(KyrelEngine::ISerializationCallbackReceiver);
    TALVEX_FIELD(v, kPublic);
    TALVEX_VIRTUAL_METHOD("OnBeforeSerialize", CallbackItem_OnBeforeSerialize, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnAfterDeserialize", CallbackItem_OnAfterDeserialize, kTalvexMethodPublic);
}
TALVEX_CLASS(Callbacks, KyrelEngine::TalvexBehaviour, SER_IMAGE, SER_NS, "Callbacks", kTalvexTypeAttrPublic)
{
    TALVEX_IMPLEMENTS(KyrelEngine::ISerializationCallbackReceiver);
    // The item sits between a and z, so its own notes can be ordered against those of its owner.
    TALVEX_FIELD(a, kPublic); TALVEX_FIELD(item, kPublic); TALVEX_FIELD(z, kPublic);
    TALVEX_VIRTUAL_METHOD("OnBeforeSerialize", Callbacks_OnBeforeSerialize, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnAfterDeserialize", Callbacks_OnAfterDeserialize, kTalvexMethodPublic);
}

// Mixes plain values, wrappers and object references, both single and in an array, so a remap can
// be checked for what it changes and what it leaves alone.
TALVEX_CLASS(WithReferences, KyrelEngine::TalvexBehaviour, SER_IMAGE, SER_NS, "WithReferences", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(i, kPublic); TALVEX_FIELD(v, kPublic); TALVEX_FIELD(curve, kPublic);
    TALVEX_FIELD(gameObject, kPublic); TALVEX_FIELD(gameObjects, kPublic); TALVEX_FIELD(style, kPublic);
    TALVEX_FIELD(plainItem, kPublic);
}

// ---- Test constructors of the wrapper classes -------------------------------------------------
namespace
{
template<class Native>
Native* NewPooledNative()
{
    // A deque keeps its elements in place when it grows at the end, so pointers already handed out
    // stay valid; a vector could move them. There is one pool for each native type, and its values
    // last until the program ends.
    static std::deque<Native> pool;
    return &pool.emplace_back();
}
// The wrapper only borrows the pooled value and must not free it.
void TestCurve_Ctor(KyrelEngine::AnimationCurve* self) { self->m_Ptr = NewPooledNative<AnimationCurve>(); }
void TestGradient_Ctor(KyrelEngine::Gradient* self) { self->m_Ptr = NewPooledNative<Gradient>(); }
void TestGUIStyle_InternalOnAfterDeserialize(KyrelEngine::GUIStyle* self)
{
    // The native style must already be attached when this runs, as its name is read through m_Ptr.
    Notes().push_back("style hook " + std::string(static_cast<GUIStyle*>(self->m_Ptr)->m_Name.c_str()));
}
} // namespace
} // namespace sertest

using SerCurveClass = KyrelEngine::AnimationCurve;
using SerGradientClass = KyrelEngine::Gradient;
using SerGUIStyleClass = KyrelEngine::GUIStyle;
TALVEX_CLASS_EXTENSION(SerCurveClass, SerializationTests) { TALVEX_CONSTRUCTOR(sertest::TestCurve_Ctor); }
TALVEX_CLASS_EXTENSION(SerGradientClass, SerializationTests) { TALVEX_CONSTRUCTOR(sertest::TestGradient_Ctor); }
// Only a hook is added here, no constructor: styles get their native record through the engine's
// calls that the fixture registers.
TALVEX_CLASS_EXTENSION(SerGUIStyleClass, SerializationTests)
{
    TALVEX_METHOD("InternalOnAfterDeserialize", sertest::TestGUIStyle_InternalOnAfterDeserialize, kTalvexMethodPublic);
}
