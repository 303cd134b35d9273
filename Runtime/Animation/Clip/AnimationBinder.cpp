// Binding a legacy Animation's curves to the values they drive: one bound curve per distinct
// (path, class, attribute, script) of its states' clips, each state's curve array slotted by
// that identity, the per-sample check that the targets still exist, the writing of one float
// by kind, and the transform notifications after a sample.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Animation/Clip/Animation.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Meshes/RendererAnimationBindings.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Persistence/MemoryStream.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Startup/InitCleanup.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "Runtime/Talvex/TalvexScript.h"
#include "Runtime/Transform/Transform.h"
#include "talvex/TalvexMetadata.h"

namespace
{
// Type trees of native classes, generated once per class.
std::map<int, TypeTree*>* s_TypeTreeCache = nullptr;

// The key under which curves of several clips share one bound curve. The strings are borrowed from
// the clips, so an identity is good only while those clips keep their paths and attributes
// unchanged.
struct CurveIdentity
{
    const char* path;
    const char* attribute;
    int classID;
    // Nonzero only for script components, where the class ID alone can't tell two script types
    // apart.
    int scriptID;
    // Covers path and attribute but not class or script, so two identities with equal hashes can
    // still differ.
    uint32_t hash;
};

// One character of ElfHash: the hash of a path's first bytes is the hash of that prefix.
inline uint32_t ElfStep(uint32_t h, char c)
{
    // The character is sign-extended on every platform, so a UTF-8 byte of 0x80 or more subtracts:
    // 0xC3 adds -61. Hashing it as unsigned would give other values for non-ASCII names.
    h = (h << 4) + uint32_t(int32_t(static_cast<signed char>(c)));
    // The top four bits are folded back into bits 4 to 7 and then cleared, so a result fits 28
    // bits. For "ab", 0x61 becomes 0x610 + 0x62 = 0x672, with nothing to fold yet.
    const uint32_t g = h & 0xF0000000u;
    if (g != 0)
        h ^= g >> 24;
    return h & 0x0FFFFFFFu;
}

bool SameIdentity(const CurveIdentity& a, const CurveIdentity& b)
{
    // Cheapest tests first: integers, then pointer equality, then the text. Transform curves share
    // the attribute constants below, and a clip used by two states shares its path pointers, so
    // strcmp is often skipped.
    return a.hash == b.hash && a.classID == b.classID && a.scriptID == b.scriptID && (a.path == b.path || std::strcmp(a.path, b.path) == 0) &&
           (a.attribute == b.attribute || std::strcmp(a.attribute, b.attribute) == 0);
}

// Open addressing over identities in insertion order; room for 1024 before growing. One
// binding at a time (main thread): the storage is kept from one binding to the next.
class CurveMap
{
public:
    // The shift goes with the table size: 2048 slots are 2^11, so the top 11 bits of a 32-bit
    // product choose the slot. Changing one means changing the other.
    CurveMap() : m_Slots(s_Slots), m_Shift(32 - 11), m_Identities(s_Identities)
    {
        // Resets the size as well as the contents: a table that grew in an earlier binding goes
        // back to 2048 slots, which the shift above expects, while its memory is kept.
        m_Slots.assign(2048, -1);
        m_Identities.clear();
        m_Identities.reserve(1024);
    }

    // Returns the index of an equal identity, adding it if it is new. Indices count up from 0 in
    // order of first appearance and become the indices of the bound curves.
    int Insert(const CurveIdentity& id)
    {
        // Keeps the table at most half full, so Probe always meets an empty slot and ends. With
        // 2048 slots and 1024 identities, 1025 * 2 = 2050 makes it grow. It must come before
        // Probe, because growing moves the slots.
        if ((m_Identities.size() + 1) * 2 > m_Slots.size())
            Grow();
        size_t slot = Probe(id);
        if (m_Slots[slot] < 0)
        {
            m_Slots[slot] = int(m_Identities.size());
            m_Identities.push_back(id);
        }
        return m_Slots[slot];
    }
    const std::vector<CurveIdentity>& GetIdentities() const { return m_Identities; }

private:
    // Returns the slot holding an equal identity or, failing that, the empty slot where it
    // belongs; Insert tells the two apart by the sign of the content.
    size_t Probe(const CurveIdentity& id) const
    {
        // The ELF hashes of sibling paths differ in few low bits: spread them first.
        const size_t mask = m_Slots.size() - 1;
        // The product wraps at 32 bits and its upper bits, which depend on all bits of the hash,
        // are kept as the slot.
        size_t slot = (id.hash * 0x9E3779B1u) >> m_Shift;
        while (m_Slots[slot] >= 0 && !SameIdentity(m_Identities[size_t(m_Slots[slot])], id))
            slot = (slot + 1) & mask;
        return slot;
    }
    void Grow()
    {
        // Every slot is emptied and refilled from the identity list, so the indices already handed
        // out by Insert stay valid; only their slots change.
        m_Slots.assign(m_Slots.size() * 2, -1);
        // Twice the slots need one more bit of the product: 4096 slots use the top 12 bits, a
        // shift of 20.
        --m_Shift;
        for (size_t i = 0; i < m_Identities.size(); ++i)
            m_Slots[Probe(m_Identities[i])] = int(i);
    }

    static std::vector<int> s_Slots;
    static std::vector<CurveIdentity> s_Identities;
    std::vector<int>& m_Slots;
    int m_Shift;
    std::vector<CurveIdentity>& m_Identities;
};
std::vector<int> CurveMap::s_Slots;
std::vector<CurveIdentity> CurveMap::s_Identities;

// VisitClipCurves hands out these very pointers, which lets later code recognise a transform
// attribute by address before comparing text.
const char* const kRotation = "m_LocalRotation";
const char* const kPosition = "m_LocalPosition";
const char* const kScale = "m_LocalScale";
// Lengths without the terminator, for prefix comparison in BindCurves. They must follow the texts
// above if those change.
const size_t kTransformAttributeLength = 15; // "m_LocalRotation", "m_LocalPosition"
const size_t kScaleAttributeLength = 12;

uint32_t CachedHash(uint32_t& stored, const char* path, const char* attribute)
{
    // Zero means not computed yet, which works because LegacyCurveHash returns at least 2. The
    // stored value is trusted from then on, so whoever changes a path or attribute must set it
    // back to 0.
    if (stored == 0)
        stored = LegacyCurveHash(path, attribute);
    return stored;
}

// Calls visit(identity, curve pointer) for every curve of the clip, in binding order.
template<class Visit>
void VisitClipCurves(AnimationClip& clip, Visit visit)
{
    // The order is rotation, position, scale, then float curves. RebuildStateBindings visits each
    // clip twice and pairs the visits by position, so the order and number of calls must not
    // depend on anything that changes in between. The clip isn't const because the visit fills in
    // the cached hashes.
    for (QuaternionCurve& curve : clip.GetRotationCurves())
        visit(CurveIdentity{curve.path.c_str(), kRotation, kClassID_Transform, 0, CachedHash(curve.bindingHash, curve.path.c_str(), kRotation)},
              static_cast<const void*>(&curve.curve), curve.curve.GetKeyCount());
    for (Vector3Curve& curve : clip.GetPositionCurves())
        visit(CurveIdentity{curve.path.c_str(), kPosition, kClassID_Transform, 0, CachedHash(curve.bindingHash, curve.path.c_str(), kPosition)},
              static_cast<const void*>(&curve.curve), curve.curve.GetKeyCount());
    for (Vector3Curve& curve : clip.GetScaleCurves())
        visit(CurveIdentity{curve.path.c_str(), kScale, kClassID_Transform, 0, CachedHash(curve.bindingHash, curve.path.c_str(), kScale)},
              static_cast<const void*>(&curve.curve), curve.curve.GetKeyCount());
    // The script reference counts only for script components; for other classes it is taken as 0,
    // so curves that differ in nothing else share one bound curve.
    for (FloatCurve& curve : clip.GetFloatCurves())
        visit(CurveIdentity{curve.path.c_str(), curve.attribute.c_str(), curve.classID, curve.classID == kClassID_TalvexBehaviour ? curve.script.GetInstanceID() : 0,
                            CachedHash(curve.bindingHash, curve.path.c_str(), curve.attribute.c_str())},
              static_cast<const void*>(&curve.curve), curve.curve.GetKeyCount());
}

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The material forms: "[index].name.suffix", "name.suffix" or "name".
bool ResolveMaterial(const char* attribute, LegacyBoundCurve& out)
{
    // Without a bracket the curve drives material 0. "[2]._Color.g" gives index 2, name "_Color"
    // and component 1.
    long index = 0;
    const char* property = attribute;
    if (attribute[0] == '[')
    {
        // strtol reports overflow through errno but doesn't clear it on success, so an old ERANGE
        // would reject a good index.
        errno = 0;
        char* end = nullptr;
        index = std::strtol(attribute + 1, &end, 10);
        // An index past int32 does not bind.
        if (errno == ERANGE || index < 0 || index > INT32_MAX)
            return false;
        // The first dot ends the index part; "[1]" alone names no property and doesn't bind.
        const char* dot = std::strchr(attribute, '.');
        if (dot == nullptr)
            return false;
        property = dot + 1;
    }
    const char* dot = std::strchr(property, '.');
    int kind = LegacyBoundCurve::kMaterialFloat;
    int component = 0;
    std::string name(property);
    // With a dot, the name ends there and the suffix picks a component; without one, the whole
    // text is the name of a float property.
    if (dot != nullptr)
    {
        name.assign(property, size_t(dot - property));
        const char* suffix = dot + 1;
        // Taken from the end of the whole attribute, since scale and offset name their axis last.
        const char last = attribute[std::strlen(attribute) - 1];
        kind = LegacyBoundCurve::kMaterialComponent;
        switch (suffix[0])
        {
            // Apart from 'r', which must stand alone, the first letter of the suffix decides.
            case 'x': component = 0; break;
            case 'r':
                if (suffix[1] != '\0')
                    return false;
                component = 0;
                break;
            case 'y': case 'g': component = 1; break;
            case 'z': case 'b': component = 2; break;
            case 'w': case 'a': component = 3; break;
            // Scale takes components 0 and 1, offset 2 and 3. "_MainTex.scale.y" starts with 's'
            // and ends in 'y', giving 1; "_MainTex.offset.x" gives 2.
            case 's':
                kind = LegacyBoundCurve::kMaterialScaleOffset;
                component = last == 'x' ? 0 : 1;
                break;
            case 'o':
                kind = LegacyBoundCurve::kMaterialScaleOffset;
                component = last == 'x' ? 2 : 3;
                break;
            default: return false;
        }
    }
    FastPropertyName id;
    id.Init(name.c_str());
    out.propertyID = id.index;
    // The kind sits in the low 4 bits, the property index in the next 24 and the component in the
    // top 4: index 5 with component 2 gives 0x20000050 plus the kind. SetBoundCurveFloat takes the
    // component from here but the property from propertyID, which isn't cut to 24 bits.
    out.bindType = kind | ((id.index & 0xFFFFFF) << 4) | (component << 28);
    // For material kinds the target is the material's index on the renderer, not an address.
    out.target = intptr_t(index);
    return true;
}

// A float, bool or reference field found through the class's type tree.
bool ResolveField(int classID, Object& object, const char* attribute, LegacyBoundCurve& out)
{
    TypeTree scriptTree;
    const TypeTree* tree = nullptr;
    TalvexBehaviour* script = classID == kClassID_TalvexBehaviour ? dynamic_cast<TalvexBehaviour*>(&object) : nullptr;
    if (classID == kClassID_TalvexBehaviour)
    {
        // Without a managed instance there is no memory whose fields could be located.
        if (script == nullptr || script->GetInstance() == nullptr)
            return false;
        // Built afresh for each curve and dropped on return: its direct pointers refer to this one
        // instance, so it can't be shared by class as the native trees are.
        GenerateTypeTree(object, scriptTree, 0);
        tree = &scriptTree;
    }
    else
    {
        // The object's own class, not the curve's: the component found may be of a derived class,
        // whose layout is the one that counts.
        const int cls = object.GetClassID();
        InitializeLegacyBindingCache();
        // The reference points into the map, so filling it below stores the tree for later objects
        // of the class. They can share it because only byte offsets are taken from it.
        TypeTree*& cached = (*s_TypeTreeCache)[cls];
        if (cached == nullptr)
        {
            cached = new TypeTree();
            GenerateTypeTree(object, *cached, 0);
        }
        tree = cached;
    }
    const TypeTree* field = FindTypeTreeNodeByPath(*tree, attribute);
    if (field == nullptr)
        return false;
    int kind = 0;
    int size = 0;
    // A UInt8 field counts as a bool only with bit 0x100 of its meta flags set. The size serves
    // the range check below; reference fields leave it at 0.
    if (field->m_Type == "float")
        kind = LegacyBoundCurve::kFloat, size = 4;
    else if (field->m_Type == "bool" || (field->m_Type == "UInt8" && (field->m_MetaFlag & 0x100) != 0))
        kind = LegacyBoundCurve::kBool, size = 1;
    else if (field->m_Type == "PPtr<Material>")
        kind = LegacyBoundCurve::kMaterialReference;
    else if (field->m_Type == "PPtr<Sprite>")
        kind = LegacyBoundCurve::kSpriteReference;
    else
        return false;
    if (script != nullptr)
    {
        // Kept as the offset into the managed instance: the collector may move it, a
        // reload replaces it.
        const char* instance = reinterpret_cast<const char*>(script->GetInstance());
        const char* address = static_cast<const char*>(field->m_DirectPtr);
        const int instanceSize = GetScriptingClassInstanceSize(script->GetClass());
        // The whole field must lie inside the instance, not just its first byte: in a 64-byte
        // instance a float at offset 60 passes and one at 61 doesn't. A field outside is looked
        // for in the native object instead.
        if (address != nullptr && address >= instance && address + size <= instance + instanceSize)
        {
            // FieldAddress adds this offset to the current instance at each write; the flag tells
            // it that target is not an address.
            out.target = intptr_t(address - instance);
            out.scriptField = true;
        }
        else if (field->m_ByteOffset >= 0)
            out.target = reinterpret_cast<intptr_t>(&object) + field->m_ByteOffset;
        else
            return false;
    }
    else if (field->m_ByteOffset >= 0)
        out.target = reinterpret_cast<intptr_t>(&object) + field->m_ByteOffset;
    else
        return false;
    out.bindType = kind;
    return true;
}

// Tries the forms that have their own kind first and leaves the rest to ResolveField. An unknown
// blend shape name or transform attribute also falls through to it, while material attributes are
// settled by ResolveMaterial alone.
bool ResolveCurveTarget(int classID, Object& object, const char* attribute, LegacyBoundCurve& out)
{
    if (classID == kClassID_SkinnedMeshRenderer && StartsWith(attribute, "blendShape."))
    {
        SkinnedMeshRenderer& renderer = static_cast<SkinnedMeshRenderer&>(object);
        Mesh* mesh = renderer.GetMesh();
        const int channel = mesh != nullptr ? mesh->GetBlendShapes().GetChannelIndexByName(attribute + std::strlen("blendShape.")) : -1;
        if (channel >= 0)
        {
            // The channel goes above the 4 kind bits, so channel 3 adds 48; SetBoundCurveFloat
            // shifts it back down.
            out.bindType = LegacyBoundCurve::kBlendShape + channel * 16;
            return true;
        }
    }
    else if (classID == kClassID_GameObject && std::strcmp(attribute, "m_IsActive") == 0)
    {
        out.bindType = LegacyBoundCurve::kActive;
        return true;
    }
    else if (classID == kClassID_Transform)
    {
        Transform& transform = static_cast<Transform&>(object);
        // The clip's transform curves name their attribute by these very texts.
        if (attribute == kPosition || std::strcmp(attribute, kPosition) == 0)
            out.bindType = LegacyBoundCurve::kPosition, out.target = reinterpret_cast<intptr_t>(&transform.GetLocalPosition());
        else if (attribute == kScale || std::strcmp(attribute, kScale) == 0)
            out.bindType = LegacyBoundCurve::kScale, out.target = reinterpret_cast<intptr_t>(&transform.GetLocalScale());
        else if (attribute == kRotation || std::strcmp(attribute, kRotation) == 0)
            out.bindType = LegacyBoundCurve::kRotation, out.target = reinterpret_cast<intptr_t>(&transform.GetLocalRotation());
        // Tells whether one of the three names matched, which holds only if the record came in
        // with a bind type of 0. BindCurves passes a fresh one for each curve.
        if (out.bindType != 0)
            return true;
    }
    else if (classID == kClassID_Material)
        return ResolveMaterial(attribute, out);
    return ResolveField(classID, object, attribute, out) && out.GetKind() != 0;
}

Object* FindCurveTargetObject(GameObject& gameObject, const CurveIdentity& id)
{
    // A material isn't a component, so its curves target the renderer that holds it, and the
    // record keeps the material's index.
    switch (id.classID)
    {
        case kClassID_Material: return gameObject.FindComponentDerivedFrom(kClassID_Renderer);
        case kClassID_GameObject: return &gameObject;
        case kClassID_TalvexBehaviour:
        {
            // A script reference that no longer resolves, or has no class, leaves the curve
            // without a target.
            TalvexScript* script = dynamic_cast<TalvexScript*>(FindObjectById(id.scriptID));
            ScriptingClassPtr wanted = script != nullptr ? script->GetClass() : nullptr;
            if (wanted == nullptr)
                return nullptr;
            // The first component in order whose class is the wanted one or derives from it wins;
            // further matches on the same object are not driven.
            for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            {
                TalvexBehaviour* behaviour = dynamic_cast<TalvexBehaviour*>(gameObject.GetComponentAtIndex(i));
                ScriptingClassPtr klass = behaviour != nullptr ? behaviour->GetClass() : nullptr;
                if (klass != nullptr && (klass == wanted || TalvexClassIsSubclassOf(klass, wanted, false)))
                    return behaviour;
            }
            return nullptr;
        }
        default: return gameObject.FindComponentDerivedFrom(id.classID);
    }
}

// The transforms of the paths resolved so far in one binding: a clip's position, rotation and
// scale curves of one transform share its path, and sibling paths share their parent's. A plain
// path (names between single slashes, none "..", not rooted) is looked for among the children of
// its parent path's transform, itself remembered, so each segment is searched once. The first
// same-named child there is what the full lookup finds too (it tries same-named siblings in
// order); when there is none, the full lookup decides.
class PathCache
{
public:
    explicit PathCache(Transform& root) : m_Root(root)
    {
        // One binding at a time (main thread): the table is kept, and entries of earlier
        // bindings are stale by their generation.
        if (++s_Generation == 0)
        {
            // Static entries start with generation 0, so 0 must not become a current generation.
            // After the counter wraps, all entries are reset too, or old ones could match a reused
            // number.
            for (Entry& entry : s_Entries)
                entry.generation = 0;
            s_Generation = 1;
        }
    }
    // One walk over the path yields its hash, its length, its depth and whether it is plain, and
    // so decides between the cached lookup and the full one.
    Transform* Find(const char* path)
    {
        if (path[0] == '\0')
            return &m_Root;
        uint32_t hash = 0;
        size_t length = 0;
        int slashes = 0;
        bool plain = path[0] != '/';
        size_t segmentStart = 0;
        for (;; ++length)
        {
            const char c = path[length];
            if (c == '/' || c == '\0')
            {
                // An empty segment comes from a double or trailing slash, as in "a//b" or "a/".
                // Such paths, and those with "..", are left to the full lookup.
                const size_t segment = length - segmentStart;
                if (segment == 0 || (segment == 2 && path[segmentStart] == '.' && path[segmentStart + 1] == '.'))
                    plain = false;
                if (c == '\0')
                    break;
                ++slashes;
                segmentStart = length + 1;
            }
            // Slashes are hashed but the terminator isn't, which makes this value agree with the
            // prefix hashes ResolvePlain computes for parent paths.
            hash = ElfStep(hash, c);
        }
        if (!plain || slashes > kMaxParentSteps)
            return Remember(path, length, hash, m_Root.FindDescendantByPath(path));
        return FindPlain(path, length, hash);
    }

private:
    static const int kBits = 9;
    static const uint32_t kSize = 1u << kBits;
    // Deeper paths are looked up whole: it bounds the recursion through parent paths.
    static const int kMaxParentSteps = 32;
    struct Entry
    {
        // Borrowed, and not terminated at length: the entry for a parent path points into the
        // longer path it was met in. The clips' strings must therefore stay put for the whole
        // binding.
        const char* path;
        size_t length;
        uint32_t hash;
        // An entry counts only while this equals the current generation; otherwise its slot is
        // free.
        uint32_t generation;
        // Null records that the path was searched without success, which saves repeating the
        // search.
        Transform* transform;
    };

    Entry* Slot(const char* path, size_t length, uint32_t hash, bool& found)
    {
        // The top 9 bits of the product choose one of 512 slots, and the probe count ends the loop
        // when all of them are in use.
        for (uint32_t slot = (hash * 0x9E3779B1u) >> (32 - kBits), probes = 0; probes < kSize; slot = (slot + 1) & (kSize - 1), ++probes)
        {
            Entry& entry = s_Entries[slot];
            // Entries aren't removed within a generation, so the first stale one ends the search:
            // the path isn't stored further on, and this is where it can go.
            if (entry.generation != s_Generation)
            {
                found = false;
                return &entry;
            }
            if (entry.hash == hash && entry.length == length && std::memcmp(entry.path, path, length) == 0)
            {
                found = true;
                return &entry;
            }
        }
        // Full: looked up without remembering.
        found = false;
        return nullptr;
    }

    Transform* Remember(const char* path, size_t length, uint32_t hash, Transform* transform)
    {
        bool found = false;
        if (Entry* entry = Slot(path, length, hash, found); entry != nullptr && !found)
            *entry = Entry{path, length, hash, s_Generation, transform};
        return transform;
    }

    // The transform of the first `length` bytes of a plain path (a prefix, or all of it).
    Transform* FindPlain(const char* path, size_t length, uint32_t hash)
    {
        bool found = false;
        Entry* entry = Slot(path, length, hash, found);
        if (found)
            return entry->transform;
        // Recurses through the parent path, so looking up "Hips/Spine/Head" also remembers
        // "Hips/Spine" and "Hips".
        Transform* transform = ResolvePlain(path, length);
        if (entry != nullptr)
            *entry = Entry{path, length, hash, s_Generation, transform};
        return transform;
    }

    Transform* ResolvePlain(const char* path, size_t length)
    {
        // Left at length when there is no slash, which marks a direct child of the root.
        size_t lastSlash = length;
        uint32_t parentHash = 0;
        uint32_t h = 0;
        for (size_t i = 0; i < length; ++i)
        {
            if (path[i] == '/')
            {
                // The last slash wins, and h at that point covers exactly the bytes before it, so
                // the parent needs no second pass for its hash.
                lastSlash = i;
                parentHash = h;
            }
            h = ElfStep(h, path[i]);
        }
        Transform* parent = lastSlash == length ? &m_Root : FindPlain(path, lastSlash, parentHash);
        const char* segment = lastSlash == length ? path : path + lastSlash + 1;
        const size_t segmentLength = size_t(path + length - segment);
        if (parent != nullptr)
        {
            for (int c = 0; c < parent->GetChildCount(); ++c)
            {
                Transform* child = parent->GetChild(c);
                if (child == nullptr)
                    continue;
                // Names are short: compared in place, not through a library call.
                const char* name = child->GetName();
                size_t k = 0;
                // A segment holds no terminator, so a shorter name stops the loop at its own end
                // and isn't read past.
                while (k < segmentLength && name[k] == segment[k])
                    ++k;
                // Both must end together: segment "Arm" must not match a child named "Arm2".
                if (k == segmentLength && name[k] == '\0')
                    return child;
            }
        }
        // There is only one root and all its children were compared, so the full lookup could find
        // nothing more.
        if (parent == &m_Root)
            return nullptr;
        // The first same-named parent lacks the child; a later one may hold it.
        if (path[length] == '\0')
            return m_Root.FindDescendantByPath(path);
        // A parent path ends in the middle of a longer string, and the full lookup needs a
        // terminated one.
        const std::string whole(path, length);
        return m_Root.FindDescendantByPath(whole.c_str());
    }

    Transform& m_Root;
    static Entry s_Entries[kSize];
    static uint32_t s_Generation;
};
PathCache::Entry PathCache::s_Entries[PathCache::kSize];
uint32_t PathCache::s_Generation = 0;

void BindCurves(Animation& animation, const CurveMap& map, Transform& root)
{
    std::vector<LegacyBoundCurve>& bound = animation.GetBoundCurves();
    // Made in place: a default record copied into each slot waited on its own stores.
    bound.clear();
    // One record for each identity, in the map's order. A curve that finds no target keeps its
    // default record rather than being dropped, so the indices from Insert stay right.
    bound.resize(map.GetIdentities().size());
    std::vector<Transform*>& affected = animation.GetAffectedTransforms();
    affected.clear();
    int mask = 0;
    // Kept from one binding to the next (main thread).
    static std::vector<Transform*> marked;
    marked.clear();
    GameObject* own = root.GetGameObject();
    PathCache paths(root);
    for (size_t i = 0; i < map.GetIdentities().size(); ++i)
    {
        const CurveIdentity& id = map.GetIdentities()[i];
        // The root passed to the cache is the animation's own transform, so an empty path means
        // the animated object itself.
        Transform* targetTransform = paths.Find(id.path);
        GameObject* gameObject = targetTransform == nullptr ? nullptr : (id.path[0] == '\0' ? own : targetTransform->GetGameObject());
        // A game object's transform is its first component derived from Transform.
        Object* target = gameObject == nullptr ? nullptr : id.classID == kClassID_Transform ? targetTransform : FindCurveTargetObject(*gameObject, id);
        LegacyBoundCurve record;
        if (target == nullptr || !ResolveCurveTarget(id.classID, *target, id.attribute, record))
            continue;
        if (id.classID == kClassID_Transform)
        {
            // The same transform is added once for each of its curves; duplicates are removed
            // after the loop.
            marked.push_back(static_cast<Transform*>(target));
            // Compared by prefix, so a single-component attribute such as "m_LocalRotation.x", if
            // ResolveField bound it, sets the same change bit as the whole rotation.
            if (id.attribute == kRotation || std::strncmp(id.attribute, kRotation, kTransformAttributeLength) == 0)
                mask |= kRotationChanged;
            else if (id.attribute == kPosition || std::strncmp(id.attribute, kPosition, kTransformAttributeLength) == 0)
                mask |= kPositionChanged;
            else if (id.attribute == kScale || std::strncmp(id.attribute, kScale, kScaleAttributeLength) == 0)
                mask |= kScaleChanged;
        }
        record.targetInstanceID = target->GetInstanceID();
        record.targetObject = target;
        bound[i] = record;
    }
    // Stored before the early return, so a rebinding that drives no transform also clears the mask
    // of the previous one.
    animation.SetTransformChangeMask(mask);
    if (marked.empty())
        return;
    // Sorted by address, which both unique and the binary search below depend on.
    std::sort(marked.begin(), marked.end());
    marked.erase(std::unique(marked.begin(), marked.end()), marked.end());
    // The top-most marked transforms: their notification reaches the children.
    static std::vector<Transform*> pending;
    pending.clear();
    pending.push_back(&root);
    while (!pending.empty())
    {
        Transform* transform = pending.back();
        pending.pop_back();
        // A marked transform is recorded and its children are not visited: with "Hips" and
        // "Hips/Spine" both animated, only "Hips" is notified.
        if (std::binary_search(marked.begin(), marked.end(), transform))
        {
            affected.push_back(transform);
            continue;
        }
        // Pushed in reverse, so that the stack yields the children in their own order.
        for (int c = transform->GetChildCount() - 1; c >= 0; --c)
            pending.push_back(transform->GetChild(c));
    }
}
} // namespace

uint32_t ElfHash(const char* text)
{
    uint32_t h = 0;
    for (const char* p = text; *p != '\0'; ++p)
        h = ElfStep(h, *p);
    return h;
}

uint32_t LegacyCurveHash(const char* path, const char* attribute)
{
    // Path "a" (0x61) and attribute "b" (0x62) give 0x61 ^ 4 ^ 0x62 = 7.
    const uint32_t hash = ElfHash(path) ^ 4u ^ ElfHash(attribute);
    // Results 0 and 1 are raised to 2, because CachedHash reads 0 as not computed. "a" with "e"
    // gives 0 and so becomes 2.
    return hash < 2 ? 2 : hash;
}

// Does nothing when the cache exists, so ResolveField can call it without knowing whether startup
// has already done so.
void InitializeLegacyBindingCache()
{
    if (s_TypeTreeCache == nullptr)
        s_TypeTreeCache = new std::map<int, TypeTree*>();
}

void CleanupLegacyBindingCache()
{
    if (s_TypeTreeCache == nullptr)
        return;
    for (auto& entry : *s_TypeTreeCache)
        delete entry.second;
    delete s_TypeTreeCache;
    // Cleared so that a later initialization starts a new cache. Bound curves are unaffected,
    // since they copy offsets and keep no pointer into the trees.
    s_TypeTreeCache = nullptr;
}

static InitCleanupToken s_TypeTreeCacheToken(&InitializeLegacyBindingCache, &CleanupLegacyBindingCache);

// Works in two visits: the first collects the distinct identities of all clips, the second puts
// each curve into its state's array. The binding between them fixes the array size and supplies
// the targets the mixing test needs.
void RebuildStateBindings(Animation& animation)
{
    CurveMap map;
    GameObject* gameObject = animation.GetGameObject();
    Transform* root = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    Animation::States& states = animation.GetStates();
    if (root != nullptr)
    {
        // Each curve's bound index in visiting order, for the second visit below (main thread).
        static std::vector<int> indices;
        indices.clear();
        for (AnimationState* state : states)
            if (AnimationClip* clip = state->GetClip())
                VisitClipCurves(*clip, [&map](const CurveIdentity& id, const void*, int) { indices.push_back(map.Insert(id)); });
        BindCurves(animation, map, *root);
        std::vector<LegacyBoundCurve>& bound = animation.GetBoundCurves();
        size_t next = 0;
        for (AnimationState* state : states)
        {
            // Every state gets an array as long as the bound list, so one index means the same
            // target in all states, including targets its own clip doesn't drive.
            state->AllocateCurves(int(bound.size()));
            AnimationClip* clip = state->GetClip();
            if (clip == nullptr)
                continue;
            const void** curves = state->GetCurves();
            VisitClipCurves(*clip, [&](const CurveIdentity&, const void* curve, int keys) {
                // Advanced before either early return: a skipped curve still used up an index in
                // the first visit, and missing one would shift all that follow.
                const int index = indices[next++];
                // A curve with fewer than two keys gets no entry in the state's array, although
                // its target was bound.
                if (keys < 2)
                    return;
                const LegacyBoundCurve& record = bound[size_t(index)];
                const int kind = record.GetKind();
                // Depends on the transform kinds being consecutive in the enumeration. The cast
                // holds because ResolveCurveTarget gives these kinds to transforms alone.
                if (kind >= LegacyBoundCurve::kPosition && kind <= LegacyBoundCurve::kScale &&
                    !state->ShouldMixTransform(*static_cast<Transform*>(record.targetObject)))
                    return;
                curves[index] = curve;
            });
        }
    }
    else
    {
        // Without a root transform nothing can be bound, so the states get arrays of length 0.
        for (AnimationState* state : states)
            state->AllocateCurves(0);
    }
    animation.SetActiveStateCount(0);
    animation.ClearDirty(Animation::kRebindDirty);
}

// Meant to run before values are written, since SetBoundCurveFloat follows the stored pointers
// unchecked. On false the bound list is gone and a rebuild is due.
bool ValidateBoundCurves(Animation& animation)
{
    std::vector<LegacyBoundCurve>& bound = animation.GetBoundCurves();
    for (const LegacyBoundCurve& curve : bound)
    {
        // Curves that found no target at binding time have nothing to lose.
        if (curve.targetInstanceID == 0 && curve.targetObject == nullptr)
            continue;
        // Comparing the pointer, not just finding something, also catches an ID that now belongs
        // to another object.
        if (FindObjectById(curve.targetInstanceID) != curve.targetObject)
        {
            // One lost target drops the whole list. Another call before the rebuild finds it empty
            // and returns true, so the dirty flag is what shows that a rebuild is due.
            bound.clear();
            bound.shrink_to_fit();
            animation.SetDirty(Animation::kRebindDirty);
            return false;
        }
    }
    return true;
}

namespace
{
bool IsOn(float value)
{
    // Values within 0.001 of zero count as off, so 0.0005 is off and -0.5 is on. NaN fails both
    // comparisons and is off.
    return value > 0.001f || value < -0.001f;
}

// The written address of a field: a script's is taken from its current managed instance.
void* FieldAddress(const LegacyBoundCurve& curve)
{
    if (!curve.scriptField)
        return reinterpret_cast<void*>(curve.target);
    // The instance is fetched at each write, and may be missing by then; the null result makes the
    // write report failure.
    char* instance = reinterpret_cast<char*>(static_cast<TalvexBehaviour*>(curve.targetObject)->GetInstance());
    return instance != nullptr ? instance + curve.target : nullptr;
}
} // namespace

// Returns whether a value was passed on. False means the script instance or the material is
// missing, or the kind takes no float.
bool SetBoundCurveFloat(LegacyBoundCurve& curve, float value)
{
    switch (curve.GetKind())
    {
        case LegacyBoundCurve::kFloat:
            if (void* address = FieldAddress(curve))
            {
                std::memcpy(address, &value, sizeof(value));
                return true;
            }
            return false;
        case LegacyBoundCurve::kBool:
            if (void* address = FieldAddress(curve))
            {
                *static_cast<uint8_t*>(address) = IsOn(value) ? 1 : 0;
                return true;
            }
            return false;
        case LegacyBoundCurve::kBlendShape:
            // Undoes the channel * 16 of ResolveCurveTarget.
            static_cast<SkinnedMeshRenderer*>(curve.targetObject)->SetBlendShapeWeight(uint32_t(curve.bindType) >> 4, value);
            return true;
        case LegacyBoundCurve::kActive:
            static_cast<GameObject*>(curve.targetObject)->SetActive(IsOn(value));
            return true;
        case LegacyBoundCurve::kMaterialFloat:
        case LegacyBoundCurve::kMaterialComponent:
        case LegacyBoundCurve::kMaterialScaleOffset:
        {
            Renderer* renderer = static_cast<Renderer*>(curve.targetObject);
            const int index = int(curve.target);
            // Checked at each write, because the renderer's material list can get shorter after
            // the binding.
            if (index >= renderer->GetMaterialCount())
                return false;
            Material* material = renderer->GetInstantiatedMaterial(index, true);
            if (material == nullptr)
                return false;
            const int component = int(uint32_t(curve.bindType) >> 28);
            if (curve.GetKind() == LegacyBoundCurve::kMaterialFloat)
                material->SetFloat(curve.propertyID, value);
            else if (curve.GetKind() == LegacyBoundCurve::kMaterialComponent)
                material->SetColorIndexed(curve.propertyID, component, value);
            else
                material->SetTextureScaleOffsetIndexed(curve.propertyID, component, value);
            return true;
        }
        // Material and sprite references bind but can't be set from a float, so they end here with
        // the other kinds not handled above.
        default: return false;
    }
}

void SendAnimatedTransformsChanged(Animation& animation)
{
    // The mask is gathered over all bound transform curves, so each notified transform gets the
    // same one, even if its own curves change less.
    const int mask = animation.GetTransformChangeMask() | (animation.GetAnimatePhysics() ? 0x10 : 0);
    for (Transform* transform : animation.GetAffectedTransforms())
        transform->SendTransformChanged(mask);
}
