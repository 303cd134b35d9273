/*
 * Moves, turns, scales or shakes a game object over time, with one iTween component on the object
 * for each running tween. A call converts its parameter table, stops a running tween of the same
 * kind, adds the component, reads the start value and then works out the target. From there Update
 * adds up frame time and writes the value for the elapsed share, until the end value is written
 * and the component destroyed. The stopped flag is set wherever a component is destroyed, so that
 * it no longer counts as running.
 */
#include "substitutes/tweenkit/iTween.h"
#include <cmath>
#include "scripting/engine/KyrelEngineCalls.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/TalvexChecked.h"
#include "talvex/corlib/Exceptions.h"
#include "talvex/corlib/String.h"

namespace KE = KyrelEngine;

namespace
{
const float kTweenDefaultTime = 1.0f;
// A share of the duration, not a time: a tween of 10 s may end 0.0001 s early.
const float kTweenEndSlack = 1e-5f;

// Callers pass 0 for int32, 1 for float, 2 for double and 3 for bool; any other number also gives
// bool.
TalvexClass* TweenPrimitiveClass(int which)
{
    switch (which)
    {
    case 0: return TalvexTypeRefOf<int32_t>().klass->klass;
    case 1: return TalvexTypeRefOf<float>().klass->klass;
    case 2: return TalvexTypeRefOf<double>().klass->klass;
    default: return TalvexTypeRefOf<bool>().klass->klass;
    }
}

void TweenLogError(const char* text)
{
    KE::Debug_LogError(TalvexStringNew(text));
}

// The table a tween keeps: string keys lower-cased, whole and double numbers as floats, so the
// same request reads the same however its numbers were typed.
TalvexHashtable* TweenConvertTable(TalvexHashtable* table)
{
    // The caller's table is left unchanged. A null table gives an empty copy, so each parameter
    // takes its default.
    TalvexHashtable* copy = TalvexHashtable_New();
    if (table == nullptr)
        return copy;
    TalvexHashtableEnumerator* entries = TalvexHashtable_GetEnumerator(table);
    while (TalvexHashtableEnumerator_MoveNext(entries))
    {
        TalvexDictionaryEntry entry = TalvexHashtableEnumerator_get_Entry(entries);
        if (entry._key == nullptr || TalvexObjectGetClass(entry._key) != TalvexGetStringClass())
        {
            TweenLogError("iTween: a parameter name is not a string; it is ignored.");
            continue;
        }
        TalvexObject* value = entry._value;
        // Values of other types, null included, are copied as they are. A 64-bit integer is thus
        // not turned into a float, and TweenFloat later reports it as not a number.
        if (value != nullptr)
        {
            TalvexClass* klass = TalvexObjectGetClass(value);
            if (klass == TweenPrimitiveClass(0))
                value = TalvexBox<float>(float(*static_cast<int32_t*>(TalvexObjectUnbox(value))));
            else if (klass == TweenPrimitiveClass(2))
                value = TalvexBox<float>(float(*static_cast<double*>(TalvexObjectUnbox(value))));
        }
        // Setting replaces an earlier entry, so of two names that differ only in case, the one
        // enumerated last wins.
        TalvexHashtable_set_Item(copy, TalvexString_ToLower(static_cast<TalvexString*>(entry._key)), value);
    }
    return copy;
}

// A missing key and a stored null both come back as null, so the readers below treat them alike.
// The key must be given in lower case, as TweenConvertTable stores it.
TalvexObject* TweenValue(TalvexHashtable* table, const char* key)
{
    return TalvexHashtable_get_Item(table, TalvexStringNew(key));
}

// A float parameter; another type logs an error and counts as absent.
bool TweenFloat(TalvexHashtable* table, const char* key, float* out)
{
    // out is written only on success, so a caller puts its default there first and may ignore the
    // result.
    TalvexObject* value = TweenValue(table, key);
    if (value == nullptr)
        return false;
    if (TalvexObjectGetClass(value) != TweenPrimitiveClass(1))
    {
        KE::Debug_LogError(TalvexStringNew((std::string("iTween: the parameter \"") + key + "\" is not a number; it is ignored.").c_str()));
        return false;
    }
    *out = *static_cast<float*>(TalvexObjectUnbox(value));
    return true;
}

// A point parameter: a Vector3, or a Transform standing for its position.
bool TweenVector(TalvexHashtable* table, const char* key, KE::Vector3* out)
{
    TalvexObject* value = TweenValue(table, key);
    if (value == nullptr)
        return false;
    TalvexClass* klass = TalvexObjectGetClass(value);
    if (klass == TalvexClassOf<KE::Vector3>())
    {
        *out = *static_cast<KE::Vector3*>(TalvexObjectUnbox(value));
        return true;
    }
    // A Transform that converts to false is not asked for its position; it ends at the error
    // below.
    if (TalvexClassIsSubclassOf(klass, TalvexClassOf<KE::Transform>(), false) && KE::Object_op_Implicit(static_cast<KE::Transform*>(value)))
    {
        *out = KE::Transform_get_position(static_cast<KE::Transform*>(value));
        return true;
    }
    KE::Debug_LogError(TalvexStringNew((std::string("iTween: the parameter \"") + key + "\" is not a point; it is ignored.").c_str()));
    return false;
}

// A missing, null or wrongly typed value all count as false, but only the wrong type is logged.
bool TweenBool(TalvexHashtable* table, const char* key)
{
    TalvexObject* value = TweenValue(table, key);
    if (value == nullptr)
        return false;
    if (TalvexObjectGetClass(value) != TweenPrimitiveClass(3))
    {
        KE::Debug_LogError(TalvexStringNew((std::string("iTween: the parameter \"") + key + "\" is not a boolean; it is ignored.").c_str()));
        return false;
    }
    return *static_cast<bool*>(TalvexObjectUnbox(value));
}

// A new ease has to be added here, in iTween_Ease and in the names of TweenEaseOf. Left out here,
// it would be reported as unknown and replaced by the default.
bool TweenKnownEase(int32_t ease)
{
    return ease == kiTweenEaseInQuad || ease == kiTweenEaseOutExpo || ease == kiTweenLinear;
}

// The ease: a number of the enumeration, or its name; an unknown one logs an error and the
// default applies.
int32_t TweenEaseOf(TalvexHashtable* table)
{
    TalvexObject* value = TweenValue(table, "easetype");
    if (value == nullptr)
        return kiTweenEaseOutExpo;
    // Stands for a name or type that is not recognised. It must not be the number of a real ease,
    // or the check below would let it through.
    int32_t ease = -1;
    TalvexClass* klass = TalvexObjectGetClass(value);
    // A whole number arrives here as a float because TweenConvertTable boxed it anew; the cast
    // turns it back and cuts off any fraction.
    if (klass == TweenPrimitiveClass(1))
        ease = int32_t(*static_cast<float*>(TalvexObjectUnbox(value)));
    else if (klass == TalvexGetStringClass())
    {
        const std::string name = TalvexStringToUtf8(TalvexString_ToLower(static_cast<TalvexString*>(value)));
        if (name == "easeinquad")
            ease = kiTweenEaseInQuad;
        else if (name == "easeoutexpo")
            ease = kiTweenEaseOutExpo;
        else if (name == "linear")
            ease = kiTweenLinear;
    }
    else if (TalvexClassIsEnum(klass))
        ease = *static_cast<int32_t*>(TalvexObjectUnbox(value));
    if (!TweenKnownEase(ease))
    {
        TweenLogError("iTween: unknown ease type; the default ease applies.");
        return kiTweenEaseOutExpo;
    }
    return ease;
}

// The target axes the table gives over the current value; a vector under vectorKey gives all three.
KE::Vector3 TweenAxesOver(TalvexHashtable* table, KE::Vector3 current, const char* vectorKey)
{
    // Axes that the table does not name keep the current value: from (1, 2, 3) with only y = 5,
    // the result is (1, 5, 3). A usable vector wins, and x, y and z are then not read at all.
    KE::Vector3 result = current;
    if (vectorKey != nullptr && TweenVector(table, vectorKey, &result))
        return result;
    TweenFloat(table, "x", &result.x);
    TweenFloat(table, "y", &result.y);
    TweenFloat(table, "z", &result.z);
    return result;
}

// With equal counts, finding each entry of one table in the other is enough to prove them equal.
// Both tables should come from TweenConvertTable, since a boxed 1 and a boxed 1.0f would otherwise
// count as different.
bool TweenTablesEqual(TalvexHashtable* a, TalvexHashtable* b)
{
    if (TalvexHashtable_get_Count(a) != TalvexHashtable_get_Count(b))
        return false;
    TalvexHashtableEnumerator* entries = TalvexHashtable_GetEnumerator(a);
    while (TalvexHashtableEnumerator_MoveNext(entries))
    {
        TalvexDictionaryEntry entry = TalvexHashtableEnumerator_get_Entry(entries);
        // Asked separately because get_Item returns null for a missing key too, which would match
        // a stored null.
        if (!TalvexHashtable_ContainsKey(b, entry._key))
            return false;
        if (!TalvexObject_EqualsStatic(entry._value, TalvexHashtable_get_Item(b, entry._key)))
            return false;
    }
    return true;
}

KE::Vector3 TweenCurrentAngles(KE::Transform* transform, bool isLocal)
{
    return isLocal ? KE::Transform_get_localEulerAngles(transform) : KE::Transform_get_eulerAngles(transform);
}

// Angles to turn to, each moved by the shortest way from the start, so a turn from 350 to 10
// degrees goes 20 degrees.
KE::Vector3 TweenShortestAngles(KE::Vector3 from, KE::Vector3 to)
{
    // The result may leave the range 0 to 360: from 350 to 10 it is 370, so plain interpolation
    // runs upwards instead of back through 180.
    return KE::Vector3{from.x + KE::Mathf_DeltaAngle(from.x, to.x), from.y + KE::Mathf_DeltaAngle(from.y, to.y),
                   from.z + KE::Mathf_DeltaAngle(from.z, to.z)};
}

KE::Vector3 TweenRead(iTween* self, KE::Transform* transform)
{
    switch (self->kind)
    {
    case kiTweenMove:
    case kiTweenShakePosition:
        return self->isLocal ? KE::Transform_get_localPosition(transform) : KE::Transform_get_position(transform);
    case kiTweenScale:
        return KE::Transform_get_localScale(transform);
    // Rotating, looking and shaking the rotation all work on Euler angles.
    default:
        return TweenCurrentAngles(transform, self->isLocal);
    }
}

// Writes the property that TweenRead reads for the same kind and space. The two must change
// together, or a tween would start from one property and drive another.
void TweenWrite(iTween* self, KE::Transform* transform, KE::Vector3 value)
{
    switch (self->kind)
    {
    case kiTweenMove:
    case kiTweenShakePosition:
        if (self->isLocal)
            KE::Transform_set_localPosition(transform, value);
        else
            KE::Transform_set_position(transform, value);
        break;
    case kiTweenScale:
        KE::Transform_set_localScale(transform, value);
        break;
    default:
        if (self->isLocal)
            KE::Transform_set_localEulerAngles(transform, value);
        else
            KE::Transform_set_eulerAngles(transform, value);
        break;
    }
}

bool TweenIsShake(const iTween* self)
{
    return self->kind == kiTweenShakePosition || self->kind == kiTweenShakeRotation;
}

// A number in [-1, 1] from the tween's own sequence (xorshift).
float TweenNextRandom(iTween* self)
{
    // Each call advances the state stored in the tween, so the numbers depend on how many draws
    // came before.
    uint32_t x = self->shakeSeed;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    self->shakeSeed = x;
    // Uses the low 24 bits, which a float holds exactly: 0 gives -1 and 0xFFFFFF gives 1.
    return float(x & 0xFFFFFF) / float(0xFFFFFF) * 2.0f - 1.0f;
}

// The value after the share t of the duration (t < 1).
KE::Vector3 TweenValueAt(iTween* self, float t)
{
    if (TweenIsShake(self))
    {
        // For a shake, to is a size of swing and not a target, and the swing shrinks evenly to
        // nothing. An amount of 2 at t = 0.75 stays within 0.5 of the start. Each axis draws its
        // own number, and the braces fix the order x, y, z.
        const float left = 1.0f - t;
        return KE::Vector3{self->from.x + self->to.x * left * TweenNextRandom(self),
                       self->from.y + self->to.y * left * TweenNextRandom(self),
                       self->from.z + self->to.z * left * TweenNextRandom(self)};
    }
    // With the quadratic ease, t = 0.5 gives e = 0.25, so a tween from 10 to 20 stands at 12.5
    // halfway through its time.
    const float e = iTween_Ease(self->easeType, t);
    return KE::Vector3{self->from.x + (self->to.x - self->from.x) * e, self->from.y + (self->to.y - self->from.y) * e,
                   self->from.z + (self->to.z - self->from.z) * e};
}

// A shake ends where it began. The other kinds end exactly on the target, whatever the ease would
// give at t = 1.
KE::Vector3 TweenEndValue(const iTween* self)
{
    return TweenIsShake(self) ? self->from : self->to;
}

// Needs from and to in place, since one of them is written as the end value. The stopped flag
// keeps Update and TweenMakeRoom from handling the component for as long as it stays attached
// after the call to Destroy.
void TweenFinish(iTween* self)
{
    KE::Transform* transform = KE::Component_get_transform(self);
    TweenWrite(self, transform, TweenEndValue(self));
    self->stopped = true;
    KE::Object_Destroy(self);
}

// Stops the running tween of the kind, unless it runs the same table: then the new one is
// dropped (false).
bool TweenMakeRoom(KE::GameObject* target, int32_t kind, TalvexHashtable* table)
{
    TalvexArrayOf<iTween*>* running = KE::GameObject_GetComponents<iTween>(target);
    for (int32_t i = 0; running != nullptr && i < int32_t(running->length); ++i)
    {
        iTween* other = TalvexArrayGet(running, i);
        // Only a tween of the same kind has to give way, so a move and a scale run side by side.
        if (other->stopped || other->kind != kind)
            continue;
        // Repeating the same call in each frame therefore lets the running tween go on instead of
        // starting it over.
        if (TweenTablesEqual(other->table, table))
            return false;
        // The old tween's end value is not written. The object stays where it is, and the new
        // tween reads its start from there.
        other->stopped = true;
        KE::Object_Destroy(other);
    }
    return true;
}

// The common start of every call: converts the table, makes room for the kind and adds the
// component with its timing. Null when there is nothing to start.
iTween* TweenLaunch(KE::GameObject* target, TalvexHashtable* table, int32_t kind)
{
    if (!KE::Object_op_Implicit(target))
        TalvexRaiseArgumentNull("target");
    TalvexHashtable* converted = TweenConvertTable(table);
    if (!TweenMakeRoom(target, kind, converted))
        return nullptr;
    // Added only after TweenMakeRoom has searched the object, which would otherwise come across
    // the new, still empty component.
    iTween* tween = KE::GameObject_AddComponent<iTween>(target);
    tween->table = converted;
    tween->kind = kind;
    tween->isLocal = TweenBool(converted, "islocal");
    tween->easeType = TweenEaseOf(converted);
    // Set first because TweenFloat leaves it alone when the table gives no usable time.
    tween->duration = kTweenDefaultTime;
    TweenFloat(converted, "time", &tween->duration);
    // The kind and isLocal must be set before this, as TweenRead picks the property and the space
    // from them.
    tween->from = TweenRead(tween, KE::GameObject_get_transform(target));
    // The multiplication spreads neighbouring instance IDs over the 32 bits. The + 1 gives an ID
    // of 0 a non-zero state, since xorshift never leaves zero.
    tween->shakeSeed = uint32_t(KE::Object_GetInstanceID(tween)) * 2654435761u + 1u;
    return tween;
}

// A tween of no duration ends in its call.
void TweenBegin(iTween* tween)
{
    // The test is negated so that a NaN duration ends at once too, like zero and negative ones,
    // and Update never divides by them. The caller must have set to before this point, because
    // TweenFinish may write it.
    if (tween != nullptr && !(tween->duration > 0.0f))
        TweenFinish(tween);
}

void iTween_Update(iTween* self)
{
    if (self->stopped)
        return;
    self->elapsed += TalvexICall::KyrelEngine_Time::get_deltaTime();
    // Frame steps summed in floats fall a hair short of the duration (50 steps of 0.02 s make
    // 0.99999994 s): such a remainder ends the tween instead of costing one more frame.
    if (self->elapsed >= self->duration * (1.0f - kTweenEndSlack))
    {
        TweenFinish(self);
        return;
    }
    // elapsed is below the duration here, so the share stays under 1 as TweenValueAt expects.
    TweenWrite(self, KE::Component_get_transform(self), TweenValueAt(self, self->elapsed / self->duration));
}
} // namespace

// Turns the share of time into the share of the way. Only the linear ease clamps; the others rely
// on t lying between 0 and 1.
float iTween_Ease(int32_t easeType, float t)
{
    switch (easeType)
    {
    case kiTweenLinear:
        return KE::Mathf_Clamp01(t);
    case kiTweenEaseInQuad:
        return t * t;
    default:
        // Fast at first and slow at the end: t = 0.1 already gives 0.5. At t = 1 it gives about
        // 0.999, and the write of TweenEndValue closes that gap.
        return 1.0f - float(std::pow(2.0, -10.0 * double(t)));
    }
}

// Takes names and values in turn. On failure it logs and returns null, which the starting calls
// treat as an empty table. The names are only tested for null here; their type and case are dealt
// with in TweenConvertTable.
TalvexHashtable* iTween_Hash(TalvexArrayOf<TalvexObject*>* keysAndValues)
{
    if (keysAndValues == nullptr || keysAndValues->length % 2 != 0)
    {
        TweenLogError("iTween.Hash: the parameters must come as pairs of name and value.");
        return nullptr;
    }
    TalvexHashtable* table = TalvexHashtable_New(int32_t(keysAndValues->length / 2));
    for (intptr_t i = 0; i + 1 < intptr_t(keysAndValues->length); i += 2)
    {
        // One null name gives up the whole table, including the pairs already stored.
        if (TalvexArrayGet(keysAndValues, i) == nullptr)
        {
            TweenLogError("iTween.Hash: a parameter name is null.");
            return nullptr;
        }
        TalvexHashtable_set_Item(table, TalvexArrayGet(keysAndValues, i), TalvexArrayGet(keysAndValues, i + 1));
    }
    return table;
}

void iTween_MoveTo(KE::GameObject* target, TalvexHashtable* table)
{
    iTween* tween = TweenLaunch(target, table, kiTweenMove);
    if (tween == nullptr)
        return;
    // from was read in the space that "islocal" selects, so axes kept from it and axes given by
    // the table are in the same space.
    tween->to = TweenAxesOver(tween->table, tween->from, "position");
    TweenBegin(tween);
}

void iTween_RotateTo(KE::GameObject* target, TalvexHashtable* table)
{
    iTween* tween = TweenLaunch(target, table, kiTweenRotate);
    if (tween == nullptr)
        return;
    // Axes are filled in before the shortest way is taken, so an axis the table does not name
    // turns by 0 degrees.
    tween->to = TweenShortestAngles(tween->from, TweenAxesOver(tween->table, tween->from, "rotation"));
    TweenBegin(tween);
}

void iTween_ScaleTo(KE::GameObject* target, TalvexHashtable* table)
{
    iTween* tween = TweenLaunch(target, table, kiTweenScale);
    if (tween == nullptr)
        return;
    // Without "scale", single axes can be given; the others keep their present scale.
    tween->to = TweenAxesOver(tween->table, tween->from, "scale");
    TweenBegin(tween);
}

// The direction is worked out once, in the call. A look target that moves afterwards is not
// followed.
void iTween_LookTo(KE::GameObject* target, TalvexHashtable* table)
{
    iTween* tween = TweenLaunch(target, table, kiTweenLook);
    if (tween == nullptr)
        return;
    KE::Vector3 point;
    KE::Transform* transform = KE::GameObject_get_transform(target);
    // The component already exists here and an earlier look tween has been stopped. As to is not
    // set yet, TweenFinish cannot be used; the component is marked and destroyed without writing
    // to the Transform.
    if (!TweenVector(tween->table, "looktarget", &point))
    {
        TweenLogError("iTween.LookTo: the table names no look target.");
        tween->stopped = true;
        KE::Object_Destroy(tween);
        return;
    }
    // Both points are in world space, even when "islocal" is set; only the resulting rotation is
    // converted below.
    const KE::Vector3 toPoint = KE::Vector3_op_Subtraction(point, KE::Transform_get_position(transform));
    // A look target on the object itself gives no direction: the object keeps its turn.
    if (KE::Vector3_SqrMagnitude(toPoint) < 1e-12f)
    {
        tween->stopped = true;
        KE::Object_Destroy(tween);
        return;
    }
    // The facing rotation, taken as world angles and brought into the parent's frame when local.
    KE::Quaternion facing = KE::Quaternion_LookRotation(toPoint);
    if (tween->isLocal)
    {
        // A world rotation is the parent's rotation times the local one, so multiplying by the
        // parent's inverse on the left leaves the local one. Without a parent the two are the
        // same.
        KE::Transform* parent = KE::Transform_get_parent(transform);
        if (parent != nullptr)
            facing = KE::Quaternion_op_Multiply(KE::Quaternion_Inverse(KE::Transform_get_rotation(parent)), facing);
    }
    tween->to = TweenShortestAngles(tween->from, KE::Quaternion_get_eulerAngles(&facing));
    TweenBegin(tween);
}

// Builds a table and goes through iTween_LookTo, so the same rules hold: a repeated call with an
// equal point and time leaves the running turn alone. With no other entries, it works in world
// space with the default ease.
void iTween_LookToPoint(KE::GameObject* target, KE::Vector3 lookTarget, float time)
{
    TalvexHashtable* table = TalvexHashtable_New();
    TalvexHashtable_set_Item(table, TalvexStringNew("looktarget"), TalvexBox<KE::Vector3>(lookTarget));
    TalvexHashtable_set_Item(table, TalvexStringNew("time"), TalvexBox<float>(time));
    iTween_LookTo(target, table);
}

void iTween_ShakePosition(KE::GameObject* target, TalvexHashtable* table)
{
    iTween* tween = TweenLaunch(target, table, kiTweenShakePosition);
    if (tween == nullptr)
        return;
    // The base is zero and not the start value, because to holds the swing for each axis here. An
    // axis that the table does not name does not shake.
    tween->to = TweenAxesOver(tween->table, KE::Vector3{0.0f, 0.0f, 0.0f}, "amount");
    TweenBegin(tween);
}

void iTween_ShakeRotation(KE::GameObject* target, TalvexHashtable* table)
{
    iTween* tween = TweenLaunch(target, table, kiTweenShakeRotation);
    if (tween == nullptr)
        return;
    // The amounts are swings in degrees added to the start angles, so the shortest way has no part
    // in this.
    tween->to = TweenAxesOver(tween->table, KE::Vector3{0.0f, 0.0f, 0.0f}, "amount");
    TweenBegin(tween);
}

TALVEX_CLASS(iTween, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "iTween", kTalvexTypeAttrPublic)
{
    // None of the fields is serialized, so the state of a running tween is not saved with its
    // object.
    TALVEX_FIELD(table, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(kind, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(easeType, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(isLocal, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(stopped, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(duration, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(elapsed, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(from, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(to, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(shakeSeed, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_METHOD("Update", iTween_Update, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("Hash", iTween_Hash, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("MoveTo", iTween_MoveTo, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("RotateTo", iTween_RotateTo, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ScaleTo", iTween_ScaleTo, kTalvexMethodPublic);
    // Two functions share the name "LookTo" and are told apart by their parameters: a table, or a
    // point and a time.
    TALVEX_STATIC_METHOD("LookTo", iTween_LookTo, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("LookTo", iTween_LookToPoint, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ShakePosition", iTween_ShakePosition, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ShakeRotation", iTween_ShakeRotation, kTalvexMethodPublic);
}
