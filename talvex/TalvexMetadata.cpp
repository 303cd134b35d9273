// The class registry: registrations collected by static initialisers, turned into class
// records when the runtime starts (parents linked, layouts checked, vtables built), and
// the queries on classes, types, fields and methods.
#include "talvex/TalvexInternal.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <strings.h>
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
    // Registrations in construction order. Zero-initialised before any static initialiser runs.
    TalvexClassRegistration* s_FirstRegistration = nullptr;
    // Tail of the registration list, so a new entry is appended in one step and construction order
    // is kept. Both ends are null while the list is empty, and the first entry becomes head and
    // tail at once.
    TalvexClassRegistration* s_LastRegistration = nullptr;
    // Extensions queue apart from registrations because they hold a bind function for a class that
    // has its own registration. TalvexResolveRegistrations goes through this list once for each
    // registered class, after that class's own bind block.
    TalvexClassExtension* s_FirstExtension = nullptr;
    TalvexClassExtension* s_LastExtension = nullptr;
    // Set on entry to TalvexResolveRegistrations, before the tables are filled: true means
    // resolution has begun, and a registration or extension constructed from then on is reported
    // and not linked.
    std::atomic<bool> s_Resolved { false };

    // Every class record (registered classes by registration order, then array classes)
    // and every method; indexes are the type and method indexes.
    TalvexEngineHeapVector<TalvexClass*>* s_Classes = nullptr;
    // Null until resolution creates it. The code here only appends, under the metadata lock, so a
    // method's index stays valid once assigned.
    TalvexEngineHeapVector<TalvexMethod*>* s_Methods = nullptr;
    TalvexEngineHeapVector<TalvexImage*>* s_Images = nullptr;

    // Static constructors: who runs one, and waiting for another thread's.
    std::mutex s_InitMutex;
    // One condition variable serves every class, so a woken thread can't assume its own class is
    // the one that finished; TalvexClassInit reads the state again after each wake-up.
    std::condition_variable s_InitDone;

    // Logs each problem but keeps just the first as the class's load error, since later ones are
    // often consequences of it. The layoutError flag is inherited by derived classes in
    // CheckLayout and stops SettleStructPointerFree from declaring a struct free of references.
    void ReportLayoutError(TalvexClass* klass, const std::string& what)
    {
        std::string message = "Talvex: class '" + TalvexClassGetFullName(klass) + "' " + what;
        ErrorString(message.c_str());
        if (klass->loadError.empty())
            klass->loadError = message.c_str();
        klass->layoutError = true;
    }

    // Gives the image name used as the lookup key: "Game.DLL" and "Game" both become "Game". A
    // null name becomes an empty string, and a name that is nothing but ".dll" is left whole
    // because it must be longer than four characters.
    std::string StripDllSuffix(const char* fileName)
    {
        std::string name = fileName != nullptr ? fileName : "";
        if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".dll") == 0)
            name.resize(name.size() - 4);
        return name;
    }

    // A linear search with an exact, case-sensitive comparison, on a name whose suffix has already
    // been removed. Before resolution there is no image list and the answer is null. The list is
    // read without locking here, so callers hold the metadata lock.
    TalvexImage* FindImage(const std::string& name)
    {
        if (s_Images == nullptr)
            return nullptr;
        for (TalvexImage* image : *s_Images)
        {
            if (name == image->name.c_str())
                return image;
        }
        return nullptr;
    }

    // Uses s_Images without a null check, so it may run only after TalvexResolveRegistrations has
    // created the list. Since the suffix is stripped first, registrations naming "mscorlib.dll"
    // and "mscorlib" share one image.
    TalvexImage* FindOrCreateImage(const char* fileName)
    {
        std::string name = StripDllSuffix(fileName);
        TalvexImage* image = FindImage(name);
        if (image != nullptr)
            return image;
        image = KYREL_NEW(TalvexImage, kMemTalvex)();
        image->name = name.c_str();
        image->isCorlib = (name == "mscorlib");
        s_Images->push_back(image);
        return image;
    }

    bool IsValueKind(const TalvexClass* klass)
    {
        return klass->kind == kTalvexKindValueType || klass->kind == kTalvexKindEnum;
    }

    // The bytes one value of the class takes in a field or an array element.
    uint32_t ValueSizeOfClass(const TalvexClass* klass)
    {
        // For a value type instanceSize describes the boxed object, header included, so the header
        // is taken off again: a 4-byte struct has instanceSize sizeof(TalvexObject) + 4 and yields
        // 4. The result is right only once instanceSize has been set, by LinkClass or when the
        // record was made.
        if (IsValueKind(klass))
            return klass->instanceSize - sizeof(TalvexObject);
        return sizeof(void*);
    }

    // Turns a registration-time reference into the type record of a built class. Null means the
    // class has no record; callers store that null and CheckLayout reports it later. An array
    // reference may create the array class on the spot, which appends to s_Classes, so don't call
    // this while iterating that vector with iterators.
    const TalvexType* ResolveTypeRef(const TalvexTypeRef& ref)
    {
        if (ref.klass == nullptr || ref.klass->klass == nullptr)
            return nullptr;
        TalvexClass* klass = ref.klass->klass;
        // During resolution the calling thread already holds the metadata lock when it gets here,
        // and TalvexArrayClassGet takes it again. This path therefore depends on a lock that its
        // owner can re-enter.
        if (ref.arrayRank != 0)
            klass = TalvexArrayClassGet(klass, ref.arrayRank);
        return ref.byRef ? &klass->byrefType : &klass->byvalType;
    }

    // One block holds kTalvexRootsHeaderSlots pointer slots followed by the class's static data.
    // The collector scans uncollectable memory as a root and doesn't reclaim it by itself, so an
    // object referenced from a static field stays alive. A class without statics still gets the
    // header slots.
    void** AllocateRoots(uint32_t staticDataSize)
    {
        size_t size = kTalvexRootsHeaderSlots * sizeof(void*) + staticDataSize;
        void** roots = static_cast<void**>(GC_MALLOC_UNCOLLECTABLE(size));
        if (roots != nullptr)
            memset(roots, 0, size);
        return roots;
    }

    // Types are compared by address, which works because a class has exactly one by-value and one
    // by-reference type record. The return type isn't looked at, so two methods that differ only
    // there count as the same signature.
    bool SameSignature(const TalvexMethod* a, const TalvexMethod* b)
    {
        if (strcmp(a->name, b->name) != 0 || a->parameters.size() != b->parameters.size())
            return false;
        for (size_t i = 0; i < a->parameters.size(); ++i)
        {
            if (a->parameters[i] != b->parameters[i])
                return false;
        }
        return true;
    }

    // Step 1: a record with identity and kind, in its image.
    TalvexClass* CreateClassRecord(TalvexClassRegistration* registration)
    {
        // The parent, sizes and type codes are left for LinkClass, because the parent's
        // registration may come later in the list and have no record yet. The name strings are
        // kept as pointers into the registration.
        TalvexClass* klass = KYREL_NEW(TalvexClass, kMemTalvex)();
        klass->registration = registration;
        klass->image = FindOrCreateImage(registration->imageName);
        klass->namespaze = registration->namespaze != nullptr ? registration->namespaze : "";
        klass->name = registration->name;
        klass->flags = registration->flags;
        klass->kind = registration->kind;
        return klass;
    }
}

// The object links itself into a list and its strings are kept by address, so it must stay in
// place, along with them, for as long as the runtime is used. `klass` stays null until resolution
// creates the record; other registrations may point at this one before that.
TalvexClassRegistration::TalvexClassRegistration(const char* imageName_, const char* namespaze_, const char* name_,
                                                 const TalvexClassRegistration* parent_, uint32_t flags_, uint32_t dataSize_,
                                                 TalvexClassKind kind_, TalvexTypeCode typeCode_,
                                                 const TalvexClassRegistration* elementClass_, void (*bind_)(TalvexClassBuilder&),
                                                 TalvexReferenceMembersFunction referenceMembers_,
                                                 const TalvexTypeRef* (*genericArguments_)(), uint32_t genericArgumentCount_)
    : imageName(imageName_), namespaze(namespaze_), name(name_), parent(parent_), flags(flags_), dataSize(dataSize_),
      kind(kind_), typeCode(typeCode_), elementClass(elementClass_), bind(bind_), referenceMembers(referenceMembers_),
      genericArguments(genericArguments_), genericArgumentCount(genericArgumentCount_), next(nullptr), klass(nullptr)
{
    if (s_Resolved)
    {
        // Classes are built once at start; a late registration (a module loaded afterwards) is not seen.
        std::string message = std::string("Talvex: class '") + name_ + "' registered after the runtime started; it is ignored";
        ErrorString(message.c_str());
        return;
    }
    if (s_LastRegistration != nullptr)
        s_LastRegistration->next = this;
    else
        s_FirstRegistration = this;
    s_LastRegistration = this;
}

// Looks for the marker word at each pointer-aligned offset and returns the first match, or
// UINT32_MAX when there is none. With 8-byte pointers and 24 bytes of storage it tries offsets 0,
// 8 and 16. Storage smaller than one word is never read.
uint32_t TalvexMembers::FindMarker(const unsigned char* storage, size_t size)
{
    for (size_t offset = 0; offset + sizeof(uintptr_t) <= size; offset += alignof(void*))
    {
        uintptr_t word;
        // Copying the word out avoids reading raw bytes through a pointer of another type, which
        // the language's aliasing rules don't allow.
        memcpy(&word, storage + offset, sizeof(word));
        if (word == kMarker)
            return static_cast<uint32_t>(offset);
    }
    return UINT32_MAX;
}

// Only the address of the target registration is stored, so it doesn't matter which of the two
// objects is constructed first. Extensions of one class are bound in the order they were
// constructed.
TalvexClassExtension::TalvexClassExtension(const TalvexClassRegistration* klass_, void (*bind_)(TalvexClassBuilder&))
    : klass(klass_), bind(bind_), next(nullptr)
{
    if (s_Resolved)
    {
        ErrorString("Talvex: a class extension registered after the runtime started is ignored");
        return;
    }
    if (s_LastExtension != nullptr)
        s_LastExtension->next = this;
    else
        s_FirstExtension = this;
    s_LastExtension = this;
}

// ---- Builder ---------------------------------------------------------------------------

void TalvexClassBuilder::Field(const char* name, TalvexTypeRef type, size_t offset, uint32_t flags)
{
    // Adds an instance field to the class being built. The order of calls matters: CheckLayout
    // expects offsets to rise from one field to the next and reports a field that starts before
    // the previous one ended.
    TalvexField* field = KYREL_NEW(TalvexField, kMemTalvex)();
    field->name = name;
    // Null when the field's class was not registered. The field is added all the same, so that
    // CheckLayout can name it in its error.
    field->type = ResolveTypeRef(type);
    field->parent = m_Class;
    // A value type's fields are counted from the start of its boxed object.
    field->offset = static_cast<uint32_t>(offset + (IsValueKind(m_Class) ? sizeof(TalvexObject) : 0));
    // The static bit is cleared whatever the caller passed, because the offset computed above
    // counts from the object and would be meaningless inside static data.
    field->flags = static_cast<uint16_t>(flags & ~kTalvexFieldStatic);
    m_Class->fields.push_back(field);
    // FieldAttribute attaches to this field until another one is added, so a field's attributes
    // must be listed directly after it.
    m_LastField = field;
}

void TalvexClassBuilder::StaticData(size_t size)
{
    // The size is used only in step 4, by CheckLayout and AllocateRoots, so it may be given before
    // or after the static fields. A second call replaces the first size.
    m_Class->staticDataSize = static_cast<uint32_t>(size);
}

void TalvexClassBuilder::StaticField(const char* name, TalvexTypeRef type, size_t offset, uint32_t flags)
{
    TalvexField* field = KYREL_NEW(TalvexField, kMemTalvex)();
    field->name = name;
    field->type = ResolveTypeRef(type);
    field->parent = m_Class;
    // Counted from the start of the static data, with no object header added even for a value
    // type. TalvexFieldStaticGetValue adds it to the pointer that TalvexClassGetStaticData
    // returns.
    field->offset = static_cast<uint32_t>(offset);
    field->flags = static_cast<uint16_t>(flags | kTalvexFieldStatic);
    m_Class->fields.push_back(field);
    m_LastField = field;
}

void TalvexClassBuilder::Method(const char* name, const TalvexMethodBinding& binding, uint32_t flags)
{
    TalvexMethod* method = KYREL_NEW(TalvexMethod, kMemTalvex)();
    method->name = name;
    method->klass = m_Class;
    // Types that don't resolve stay as null entries here and in the parameter list. That keeps the
    // parameter count right and lets CheckLayout report the method by name.
    method->returnType = ResolveTypeRef(binding.returnType);
    for (uint32_t i = 0; i < binding.parameterCount; ++i)
        method->parameters.push_back(ResolveTypeRef(binding.parameters[i]));
    method->flags = flags;
    // -1 means no virtual slot. BuildVTable replaces it for virtual methods, and code that
    // searches for slots tests for slot >= 0.
    method->slot = -1;
    method->methodPointer = binding.methodPointer;
    method->invoker = binding.invoker;
    method->unframed = binding.unframed;
    // Hands the new record back through the cell the binding supplies, if it supplies one, so the
    // holder of that cell can reach the method without a lookup by name.
    if (binding.methodCell != nullptr)
        *binding.methodCell = method;
    // Taken before the push, so the index equals the method's position in s_Methods, as
    // TalvexGetMethodByIndex expects.
    method->index = static_cast<int32_t>(s_Methods->size());
    s_Methods->push_back(method);
    m_Class->methods.push_back(method);
    m_LastMethod = method;

    // Only a static ".cctor" without parameters becomes the class's static constructor. Its
    // presence is what later puts the class in the not-run state, and TalvexClassInit invokes it
    // with neither an object nor arguments.
    if (strcmp(name, ".cctor") == 0 && (flags & kTalvexMethodStatic) != 0 && binding.parameterCount == 0)
        m_Class->staticConstructor = method;
}

void TalvexClassBuilder::Interface(const TalvexClassRegistration* interfaceClass)
{
    // Records for all linked registrations exist before the first bind block runs, so an interface
    // may be registered after the classes that implement it. One without a record is left out.
    if (interfaceClass != nullptr && interfaceClass->klass != nullptr)
        m_Class->interfaces.push_back(interfaceClass->klass);
}

namespace
{
    TalvexCustomAttribute* MakeCustomAttribute(TalvexClass* attributeClass, std::initializer_list<TalvexAttributeArgument> arguments)
    {
        TalvexCustomAttribute* attribute = KYREL_NEW(TalvexCustomAttribute, kMemTalvex)();
        attribute->klass = attributeClass;
        // The arguments are copied one by one because the array behind an initializer_list lives
        // only as long as the call that created it.
        for (const TalvexAttributeArgument& argument : arguments)
        {
            TalvexAttributeValue value = { argument.kind, argument.intValue, argument.stringValue, nullptr };
            // A type argument arrives as a registration and is stored as the class record that
            // resolution made for it. For other kinds, and for a null registration, typeValue
            // stays null.
            if (argument.kind == kTalvexAttributeArgumentType && argument.typeValue != nullptr)
                value.typeValue = argument.typeValue->klass;
            attribute->arguments.push_back(value);
        }
        return attribute;
    }

    // Adds to both lists together: `classes` answers the yes-or-no queries through ListHas,
    // `attributes` holds the arguments for FindCustomAttribute. Adding to just one would make the
    // two kinds of query disagree. An attribute class without a record is skipped in both.
    void AddAttribute(TalvexEngineHeapVector<TalvexClass*>& classes, TalvexEngineHeapVector<TalvexCustomAttribute*>& attributes,
                      const TalvexClassRegistration* attributeClass, std::initializer_list<TalvexAttributeArgument> arguments)
    {
        if (attributeClass == nullptr || attributeClass->klass == nullptr)
            return;
        classes.push_back(attributeClass->klass);
        attributes.push_back(MakeCustomAttribute(attributeClass->klass, arguments));
    }
}

void TalvexClassBuilder::ClassAttribute(const TalvexClassRegistration* attributeClass, std::initializer_list<TalvexAttributeArgument> arguments)
{
    AddAttribute(m_Class->attributes, m_Class->customAttributes, attributeClass, arguments);
}

// Applies to the field most recently added by Field or StaticField. If no field has been added
// through this builder yet, the attribute is dropped.
void TalvexClassBuilder::FieldAttribute(const TalvexClassRegistration* attributeClass, std::initializer_list<TalvexAttributeArgument> arguments)
{
    if (m_LastField != nullptr)
        AddAttribute(m_LastField->attributes, m_LastField->customAttributes, attributeClass, arguments);
}

// Applies to the most recent Method call on this builder, in the same way as FieldAttribute does
// for fields.
void TalvexClassBuilder::MethodAttribute(const TalvexClassRegistration* attributeClass, std::initializer_list<TalvexAttributeArgument> arguments)
{
    if (m_LastMethod != nullptr)
        AddAttribute(m_LastMethod->attributes, m_LastMethod->customAttributes, attributeClass, arguments);
}

// LinkClass has already set isGeneric from the registration's argument list in step 2. Bind blocks
// run in step 3, so the mark set here is not overwritten and also works for a class registered
// without arguments.
void TalvexClassBuilder::Generic()
{
    m_Class->isGeneric = true;
}

// ---- Resolution ------------------------------------------------------------------------

namespace
{
    // Step 2: parent, sizes, element class and type records.
    void LinkClass(TalvexClass* klass)
    {
        const TalvexClassRegistration* registration = klass->registration;
        // The parent's record exists whatever the registration order, because step 1 created one
        // for each linked registration before this runs.
        klass->parent = registration->parent != nullptr ? registration->parent->klass : nullptr;
        // dataSize has two meanings. For a value type it is the bare struct, so the header is
        // added to get the boxed size; for a class it is the full object with the header already
        // inside. An interface has no data of its own and gets the header alone.
        switch (klass->kind)
        {
        case kTalvexKindValueType:
        case kTalvexKindEnum:
            klass->instanceSize = sizeof(TalvexObject) + registration->dataSize;
            break;
        case kTalvexKindInterface:
            klass->instanceSize = sizeof(TalvexObject);
            break;
        case kTalvexKindClass:
            klass->instanceSize = registration->dataSize;
            break;
        }
        if (registration->elementClass != nullptr && registration->elementClass->klass != nullptr)
            klass->elementClass = registration->elementClass->klass;
        klass->isGeneric = registration->genericArguments != nullptr;
        klass->byvalType.typeCode = registration->typeCode;
        klass->byrefType.typeCode = registration->typeCode;
        // Must follow the switch above, since ValueSizeOfClass reads instanceSize. A struct of 12
        // bytes gives 12 here, while a class or interface gives the size of a pointer.
        klass->arrayElementSize = ValueSizeOfClass(klass);
        // Primitives, enums and strings hold no references: the collector need not scan them.
        klass->pointerFree = (klass->kind == kTalvexKindEnum) ||
                             (klass->kind == kTalvexKindValueType && registration->typeCode != kTalvexTypeValueType) ||
                             registration->typeCode == kTalvexTypeString;
    }

    // A depth-first walk that emits the parent before the class: if Derived registered ahead of
    // Base, the result is still Base, Derived. `placed` is indexed by typeIndex, so it must have
    // been sized after the last class joined s_Classes.
    void AppendParentFirst(TalvexClass* klass, TalvexEngineHeapVector<TalvexClass*>& order, TalvexEngineHeapVector<bool>& placed)
    {
        if (placed[klass->typeIndex])
            return;
        // Marked before the recursion, so a class reached again, directly or as another's parent,
        // is not added twice.
        placed[klass->typeIndex] = true;
        if (klass->parent != nullptr)
            AppendParentFirst(klass->parent, order, placed);
        order.push_back(klass);
    }

    // A class copies its interfaces' slots when its table is built: those tables come first, as
    // its parent's does, whatever order the classes registered in.
    void AppendParentAndInterfacesFirst(TalvexClass* klass, TalvexEngineHeapVector<TalvexClass*>& order, TalvexEngineHeapVector<bool>& placed)
    {
        if (placed[klass->typeIndex])
            return;
        placed[klass->typeIndex] = true;
        if (klass->parent != nullptr)
            AppendParentAndInterfacesFirst(klass->parent, order, placed);
        // Interface lists are filled by the bind blocks, which is why this order can be worked out
        // only after step 3 and can't be merged with the parent-only order that step 3 itself
        // uses.
        for (TalvexClass* interfaceClass : klass->interfaces)
        {
            if (interfaceClass != nullptr)
                AppendParentAndInterfacesFirst(interfaceClass, order, placed);
        }
        order.push_back(klass);
    }

    // Where the registered instance fields of a class and its bases end.
    uint32_t FieldsEnd(const TalvexClass* klass)
    {
        // Takes the largest end over the whole base chain, starting from the header size for a
        // class without a parent. For example, with a 16-byte header, an int at 16 and a byte at
        // 20 the result is 21, even if the struct is padded to 24.
        uint32_t end = klass->parent != nullptr ? FieldsEnd(klass->parent) : static_cast<uint32_t>(sizeof(TalvexObject));
        for (const TalvexField* field : klass->fields)
        {
            // Static fields don't occupy the object, and a field of an unresolved type has no
            // known size, so neither moves the end.
            if ((field->flags & kTalvexFieldStatic) == 0 && field->type != nullptr && field->offset + TalvexTypeGetValueSize(field->type) > end)
                end = field->offset + TalvexTypeGetValueSize(field->type);
        }
        return end;
    }

    // The C++ type out of "... [with U = Type; ...]".
    std::string MemberTypeName(const char* prettyFunction)
    {
        std::string text = prettyFunction != nullptr ? prettyFunction : "";
        size_t start = text.find("U = ");
        if (start == std::string::npos)
            return text;
        start += 4;
        // The name ends at the first ';' or ']': "[with U = Node*; T = int]" gives "Node*". Text
        // without "U = " was returned unchanged above, so an error message still has something to
        // show.
        size_t end = text.find_first_of(";]", start);
        return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }

    // Every reference member of the struct must lie in a registered field, or the
    // reachability walk misses what it references.
    void CheckReferenceMembers(TalvexClass* klass)
    {
        TalvexReferenceMembersFunction function = klass->registration != nullptr ? klass->registration->referenceMembers : nullptr;
        if (function == nullptr)
            return;
        TalvexReferenceMember members[64];
        uint32_t count = function(members, 64);
        // The function may report more members than the buffer holds. Only the 64 entries that fit
        // are examined.
        if (count > 64)
            count = 64;
        // Registered offsets count from the object start; a value type's struct has no header.
        uint32_t shift = IsValueKind(klass) ? static_cast<uint32_t>(sizeof(TalvexObject)) : 0;
        for (uint32_t i = 0; i < count; ++i)
        {
            uint32_t offset = members[i].offset + shift;
            bool registered = false;
            for (const TalvexField* field : klass->fields)
            {
                if ((field->flags & kTalvexFieldStatic) != 0 || field->type == nullptr)
                    continue;
                uint32_t size = TalvexTypeGetValueSize(field->type);
                // A reference counts as registered when it starts anywhere inside a field, not
                // just at its beginning. A struct field at offset 24 with 16 bytes therefore
                // covers a reference at 32, but not one at 40.
                if (offset >= field->offset && offset < field->offset + size)
                    registered = true;
            }
            if (!registered)
                ReportLayoutError(klass, "does not register its reference field of type '" + MemberTypeName(members[i].typeName) +
                                             "' at offset " + std::to_string(offset) + " (member " + std::to_string(members[i].memberIndex) +
                                             " of its struct): the collector's walk would miss what it references");
        }
    }

    // A struct of plain values holds no references either: its boxes and arrays go unscanned.
    // Native pointers (IntPtr, T*) count as possible references, as do generic structs, whose
    // fields depend on their arguments, and structs whose layout is in doubt.
    bool SettleStructPointerFree(TalvexClass* klass, int depth)
    {
        // Only structs with the plain value-type code are examined. Classes, enums, primitives and
        // strings keep the verdict that LinkClass gave them.
        if (klass->kind != kTalvexKindValueType || klass->byvalType.typeCode != kTalvexTypeValueType)
            return klass->pointerFree;
        // A verdict of true is final and ends the search early, so a struct used in many others
        // isn't walked again once settled. The depth limit ends the recursion on nested structs,
        // and the answer at that point is false, which merely means the collector scans the
        // object.
        if (klass->pointerFree || klass->isGeneric || klass->layoutError || depth > 32)
            return klass->pointerFree;
        for (const TalvexField* field : klass->fields)
        {
            if ((field->flags & kTalvexFieldStatic) != 0)
                continue;
            const TalvexType* type = field->type;
            // An unknown type, a by-reference field, a field of the struct's own type or any
            // non-value type might lead to an object, so one such field decides the whole struct.
            // A struct of an int and an enum passes this test; adding a string field makes it
            // fail.
            if (type == nullptr || type->byRef || type->klass == nullptr || type->klass == klass || !IsValueKind(type->klass))
                return false;
            if (type->typeCode == kTalvexTypeI || type->typeCode == kTalvexTypeU || type->typeCode == kTalvexTypePtr)
                return false;
            if (!SettleStructPointerFree(type->klass, depth + 1))
                return false;
        }
        klass->pointerFree = true;
        // Array classes made while the fields were bound took the verdict before it was known.
        for (TalvexClass* arrayClass : klass->arrayClasses)
        {
            // TalvexArrayClassGet copies the flag when it makes an array class, so existing ones
            // must be corrected here. Arrays of arrays need no update: their elements are
            // references and they are scanned in either case.
            if (arrayClass != nullptr)
                arrayClass->pointerFree = true;
        }
        return true;
    }

    // Step 4a: the registered fields must fit the C++ layout they were taken from.
    void CheckLayout(TalvexClass* klass)
    {
        TalvexClass* parent = klass->parent;
        // A derived object begins with its base part, so it can't be smaller than the base. Value
        // types are exempt because their parent's size is not part of their struct.
        if (klass->kind == kTalvexKindClass && parent != nullptr && parent->instanceSize > klass->instanceSize)
            ReportLayoutError(klass, "is smaller than its base class");
        // Parents come earlier in the layout order, so their flag is final by now. The parent's
        // message is taken over only if this class has no error text of its own.
        if (parent != nullptr && parent->layoutError)
        {
            klass->layoutError = true;
            if (klass->loadError.empty())
                klass->loadError = parent->loadError;
        }

        // A derived struct may place its first field in its base's tail padding, so its
        // fields start after the base's last field, not after the base's size.
        uint32_t previousEnd = sizeof(TalvexObject);
        if (klass->kind == kTalvexKindClass && parent != nullptr)
            previousEnd = FieldsEnd(parent);
        for (TalvexField* field : klass->fields)
        {
            // previousEnd isn't advanced for such a field because its size is unknown. The next
            // field is then compared with the last one that had a type.
            if (field->type == nullptr)
            {
                ReportLayoutError(klass, std::string("has field '") + field->name + "' of an unregistered type");
                continue;
            }
            uint32_t size = TalvexTypeGetValueSize(field->type);
            if ((field->flags & kTalvexFieldStatic) != 0)
            {
                // Static fields are checked against the separate static block, whose size came
                // from StaticData. They don't move previousEnd, so they can be mixed freely with
                // instance fields.
                if (field->offset + size > klass->staticDataSize)
                    ReportLayoutError(klass, std::string("has static field '") + field->name + "' outside its static data");
                continue;
            }
            // Catches overlap, wrong order and overrun together. With previousEnd at 20, a 4-byte
            // field at 18 is reported for starting too early; with instanceSize 24, a 4-byte field
            // at 22 is reported because it would end at 26.
            if (field->offset < previousEnd || field->offset + size > klass->instanceSize)
                ReportLayoutError(klass, std::string("has field '") + field->name + "' that does not fit its layout");
            previousEnd = field->offset + size;
        }
        CheckReferenceMembers(klass);
        for (TalvexMethod* method : klass->methods)
        {
            // One unresolved type, whether the return type or a parameter, is enough to report the
            // method. It is reported once however many of its types are unknown.
            bool typesKnown = method->returnType != nullptr;
            for (const TalvexType* parameter : method->parameters)
                typesKnown = typesKnown && parameter != nullptr;
            if (!typesKnown)
                ReportLayoutError(klass, std::string("has method '") + method->name + "' with an unregistered type");
        }
    }

    // Adds an interface and the interfaces it extends, leaving out those already present, so each
    // has a single entry and a single range of slots even when it is reached by several paths. It
    // reads the interface's own flattened list, so that interface's table must have been built
    // first.
    void AddInterface(TalvexClass* klass, TalvexClass* interfaceClass)
    {
        for (const TalvexInterfaceOffset& entry : klass->interfaceOffsets)
        {
            if (entry.interface == interfaceClass)
                return;
        }
        // The offset 0 is provisional. BuildVTable fills in the real position for classes; for an
        // interface, which returns before that loop, it remains 0.
        klass->interfaceOffsets.push_back({ interfaceClass, 0 });
        for (const TalvexInterfaceOffset& inherited : interfaceClass->interfaceOffsets)
            AddInterface(klass, inherited.interface);
    }

    // The method of `klass` that implements an interface method: the most derived
    // instance method of the same name and parameters.
    const TalvexMethod* FindImplementation(const TalvexClass* klass, const TalvexMethod* interfaceMethod)
    {
        // Starts at the class itself and moves towards the root, so a redeclared method wins over
        // its base's version. An inherited method can satisfy an interface that only the derived
        // class declares.
        for (const TalvexClass* c = klass; c != nullptr; c = c->parent)
        {
            for (const TalvexMethod* method : c->methods)
            {
                if ((method->flags & kTalvexMethodStatic) != 0 || !SameSignature(method, interfaceMethod))
                    continue;
                // For a virtual method the answer comes from the class's table and not from the
                // record just found, so it is the same method that a virtual call through that
                // slot reaches. This needs classSlotCount and the class slots to be complete
                // before the interface slots are filled.
                if (method->slot >= 0 && static_cast<size_t>(method->slot) < klass->classSlotCount)
                    return klass->vtable[method->slot];
                return method;
            }
        }
        return nullptr;
    }

    // Step 4b: virtual slots (inherited, overridden, new), then the interface slots.
    void BuildVTable(TalvexClass* klass)
    {
        TalvexClass* parent = klass->parent;
        // Copies only the parent's class slots and leaves out its interface slots. A parent with 5
        // class slots and 3 interface slots contributes 5, and this class's first new virtual
        // method gets slot 5. Interface slots are rebuilt below because their offsets move when
        // class slots are added.
        if (parent != nullptr && klass->kind != kTalvexKindInterface)
            klass->vtable.assign(parent->vtable.begin(), parent->vtable.begin() + parent->classSlotCount);

        for (TalvexMethod* method : klass->methods)
        {
            if ((method->flags & kTalvexMethodVirtual) == 0)
                continue;
            int32_t slot = -1;
            // A method marked as a new slot doesn't replace an inherited one of the same
            // signature; both then exist in the table. Interface methods likewise get a slot of
            // their own each time.
            if ((method->flags & kTalvexMethodNewSlot) == 0 && klass->kind != kTalvexKindInterface)
            {
                for (size_t i = 0; i < klass->vtable.size(); ++i)
                {
                    // The search goes on after a match, so the last matching slot is used. When a
                    // base class introduced a second slot of the same signature, an override goes
                    // to that newer one and leaves the older slot as it was.
                    if (klass->vtable[i] != nullptr && SameSignature(klass->vtable[i], method))
                        slot = static_cast<int32_t>(i);
                }
            }
            if (slot < 0)
            {
                slot = static_cast<int32_t>(klass->vtable.size());
                klass->vtable.push_back(method);
            }
            else
                klass->vtable[slot] = method;
            method->slot = slot;
        }
        // Marks the border between class slots and interface slots. It has to be recorded before
        // the loop below appends more entries, since derived classes copy exactly this many.
        klass->classSlotCount = static_cast<uint32_t>(klass->vtable.size());

        if (parent != nullptr)
        {
            // A class has the interfaces of its base even when it doesn't list them again. Adding
            // them first places them ahead of the newly declared ones.
            for (const TalvexInterfaceOffset& inherited : parent->interfaceOffsets)
                AddInterface(klass, inherited.interface);
        }
        for (TalvexClass* interfaceClass : klass->interfaces)
        {
            if (interfaceClass->kind != kTalvexKindInterface)
            {
                ReportLayoutError(klass, std::string("implements '") + interfaceClass->name + "', which is not an interface");
                continue;
            }
            AddInterface(klass, interfaceClass);
        }
        // An interface's table holds just its own virtual methods, numbered from 0. The interfaces
        // it extends appear in interfaceOffsets and get their own ranges in each implementing
        // class.
        if (klass->kind == kTalvexKindInterface)
            return;

        bool isAbstract = (klass->flags & kTalvexTypeAttrAbstract) != 0;
        for (TalvexInterfaceOffset& entry : klass->interfaceOffsets)
        {
            // An interface method is found at entry.offset plus the slot it has in the interface.
            // With 6 class slots, an interface of 2 methods and then one of 1 method, the offsets
            // are 6 and 8 and the table ends up with 9 entries.
            entry.offset = static_cast<uint32_t>(klass->vtable.size());
            for (const TalvexMethod* interfaceMethod : entry.interface->vtable)
            {
                const TalvexMethod* implementation = FindImplementation(klass, interfaceMethod);
                if (implementation == nullptr && !isAbstract)
                    ReportLayoutError(klass, std::string("does not implement '") + entry.interface->name + "." + interfaceMethod->name + "'");
                // A null is pushed too when there is no implementation, as an abstract class may
                // leave it. Skipping it would shift the interface methods that follow out of their
                // positions.
                klass->vtable.push_back(implementation);
            }
        }
    }

    void FindFinalizer(TalvexClass* klass, const TalvexMethod* objectFinalize)
    {
        // `objectFinalize` is the method named "Finalize" on the root object class. Without it, or
        // when its slot lies outside the class slots, there is nothing to compare with.
        if (objectFinalize == nullptr || objectFinalize->slot < 0 || static_cast<size_t>(objectFinalize->slot) >= klass->classSlotCount)
            return;
        // A different method in that slot means this class or one of its bases overrides Finalize.
        // The root's own version doesn't count, so ordinary classes are left without a finalizer.
        // An invoker is required as well.
        const TalvexMethod* finalize = klass->vtable[objectFinalize->slot];
        if (finalize != objectFinalize && finalize != nullptr && finalize->invoker != nullptr)
            klass->finalizer = finalize;
    }
}

// Builds the tables in passes over all classes, because a class may refer to one registered after
// it: records come first, then links and sizes, then members, then layouts and vtables. The
// metadata lock is held throughout, so a second caller waits and then finds the work done.
void TalvexResolveRegistrations()
{
    Mutex::AutoLock lock(TalvexMetadataLock());
    if (s_Resolved)
        return;
    s_Resolved = true;
    s_Classes = KYREL_NEW(TalvexEngineHeapVector<TalvexClass*>, kMemTalvex)();
    s_Methods = KYREL_NEW(TalvexEngineHeapVector<TalvexMethod*>, kMemTalvex)();
    s_Images = KYREL_NEW(TalvexEngineHeapVector<TalvexImage*>, kMemTalvex)();

    // 1. Records and names.
    for (TalvexClassRegistration* registration = s_FirstRegistration; registration != nullptr; registration = registration->next)
    {
        TalvexClass* klass = CreateClassRecord(registration);
        // The index is the position the record is about to take in s_Classes. The ordering helpers
        // use it to index their flags, and TalvexGetClassByTypeIndex uses it to find the class.
        klass->typeIndex = static_cast<int32_t>(s_Classes->size());
        s_Classes->push_back(klass);
        registration->klass = klass;
        TalvexEngineHeapString fullName = TalvexClassGetFullName(klass).c_str();
        // Generic instances share their name; any other class of one name is a mistake.
        auto existing = klass->image->classes.find(std::string_view(fullName.c_str()));
        if (existing != klass->image->classes.end() && (registration->genericArguments == nullptr || existing->second->registration->genericArguments == nullptr))
            ReportLayoutError(klass, std::string("is registered twice in image '") + klass->image->name.c_str() + "'");
        // The container accepts equal keys, so generic instances of one name sit side by side and
        // TalvexGenericClassGet can choose among them. A class reported as a duplicate is added as
        // well.
        klass->image->classes.emplace(fullName, klass);
    }
    // The core image exists after start even if no registration names it, so TalvexGetCorlib has
    // something to return.
    if (FindImage("mscorlib") == nullptr)
        FindOrCreateImage("mscorlib");

    // 2. Parents and sizes; then an order in which every base comes before its derived classes.
    for (TalvexClass* klass : *s_Classes)
        LinkClass(klass);
    // By index: an array argument (List<int[]>) makes its array class, which joins s_Classes.
    for (size_t c = 0, registered = s_Classes->size(); c < registered; ++c)
    {
        TalvexClass* klass = (*s_Classes)[c];
        const TalvexClassRegistration* registration = klass->registration;
        if (registration->genericArguments == nullptr)
            continue;
        // The argument list is fetched through a function at this point because its references are
        // resolved to records straight away, and an array argument needs the element size that
        // LinkClass has just computed.
        const TalvexTypeRef* arguments = registration->genericArguments();
        for (uint32_t i = 0; i < registration->genericArgumentCount; ++i)
        {
            const TalvexType* type = ResolveTypeRef(arguments[i]);
            // An argument that doesn't resolve is stored as null instead of being skipped, which
            // keeps the others at their own index. Type names show it as "?".
            klass->genericArguments.push_back(type != nullptr ? type->klass : nullptr);
        }
    }
    TalvexEngineHeapVector<TalvexClass*> order;
    // Sized after the loop above, because array classes made for generic arguments have joined
    // s_Classes and their typeIndex must be within range.
    TalvexEngineHeapVector<bool> placed(s_Classes->size(), false);
    for (TalvexClass* klass : *s_Classes)
        AppendParentFirst(klass, order, placed);

    // 3. Members, from each class's bind block.
    for (TalvexClass* klass : order)
    {
        // Array classes made while generic arguments resolved (List<byte[]>) have no block.
        if (klass->registration == nullptr)
            continue;
        // One builder serves the class's own block and then its extensions, so extension members
        // are appended after the original ones and the last field and last method carry over from
        // one block to the next.
        TalvexClassBuilder builder(klass);
        if (klass->registration->bind != nullptr)
            klass->registration->bind(builder);
        for (TalvexClassExtension* extension = s_FirstExtension; extension != nullptr; extension = extension->next)
        {
            if (extension->klass == klass->registration && extension->bind != nullptr)
                extension->bind(builder);
        }
    }

    // 4. Layout checks, static data, vtables, finalizers.
    const TalvexClass* objectClass = TalvexClassOf<TalvexObject>();
    // Can be looked up only after step 3 has added methods to the object class. Its slot number is
    // still -1 here and becomes valid when BuildVTable reaches that class, which comes before its
    // derived classes in the layout order.
    const TalvexMethod* objectFinalize = TalvexClassGetMethodFromName(objectClass, "Finalize", 0);
    TalvexEngineHeapVector<TalvexClass*> layoutOrder;
    // A fresh vector sized to the current class count: the bind blocks may have created further
    // array classes, and typeIndex is used as the index again.
    TalvexEngineHeapVector<bool> laidOut(s_Classes->size(), false);
    for (TalvexClass* klass : order)
        AppendParentAndInterfacesFirst(klass, layoutOrder, laidOut);
    for (TalvexClass* klass : layoutOrder)
    {
        CheckLayout(klass);
        klass->roots = AllocateRoots(klass->staticDataSize);
        BuildVTable(klass);
        // The extra entry keeps the allocation from being zero bytes for a class whose table is
        // empty, such as an interface without methods.
        klass->vtableCode = static_cast<void**>(KYREL_MALLOC(kMemTalvex, (klass->vtable.size() + 1) * sizeof(void*)));
        // The code pointers mirror the vtable index for index, so a slot number works in either
        // array. A slot without a method gets a null code pointer.
        for (size_t i = 0; i < klass->vtable.size(); ++i)
            klass->vtableCode[i] = klass->vtable[i] != nullptr ? klass->vtable[i]->methodPointer : nullptr;
        FindFinalizer(klass, objectFinalize);
        // Only a class with a static constructor has to go through TalvexClassInit's running
        // phase. Others keep the state their record was created with.
        if (klass->staticConstructor != nullptr)
            klass->initState.store(kTalvexClassInitNotRun, std::memory_order_release);
    }
    // After every layout check, so a struct's verdict never rests on an unchecked field.
    for (TalvexClass* klass : layoutOrder)
        SettleStructPointerFree(klass, 0);
}

bool TalvexRegistrationsResolved()
{
    return s_Resolved;
}

Mutex& TalvexMetadataLock()
{
    // Created on first use, and the language makes that initialisation thread-safe, so the lock
    // can be taken at any stage of start-up without depending on the order of static initialisers.
    static Mutex* s_Lock = KYREL_NEW(Mutex, kMemTalvex)();  // never destroyed: finalizers may run at exit
    return *s_Lock;
}

// Copies the list under the lock so that the caller can iterate without holding it while other
// threads add array classes or generic instances. Before resolution `out` is left as it was.
void TalvexCopyClassList(TalvexEngineHeapVector<TalvexClass*>& out)
{
    Mutex::AutoLock lock(TalvexMetadataLock());
    if (s_Classes != nullptr)
        out = *s_Classes;
}

// ---- Images and classes ------------------------------------------------------------------

TalvexImage* TalvexGetCorlib()
{
    // Images are never freed, so the one found is kept: type checks ask for it call after call.
    static std::atomic<TalvexImage*> s_Corlib{nullptr};
    if (TalvexImage* corlib = s_Corlib.load(std::memory_order_acquire))
        return corlib;
    Mutex::AutoLock lock(TalvexMetadataLock());
    TalvexImage* corlib = FindImage("mscorlib");
    // Only a hit is remembered. A call made before the image exists returns null and the next call
    // searches again.
    if (corlib != nullptr)
        s_Corlib.store(corlib, std::memory_order_release);
    return corlib;
}

// Accepts the name with or without the ".dll" suffix, which is matched in any letter case. The
// rest of the name is case-sensitive. Null means that no registration placed a class in such an
// image.
TalvexImage* TalvexImageLoaded(const char* fileName)
{
    Mutex::AutoLock lock(TalvexMetadataLock());
    return FindImage(StripDllSuffix(fileName));
}

const char* TalvexImageGetName(const TalvexImage* image)
{
    return image != nullptr ? image->name.c_str() : "";
}

// Builds the same "Namespace.Name" key that resolution stored; an empty or null namespace gives
// the bare name. Array classes and instances made by TalvexGenericClassMake are not entered in the
// image's table, so they aren't found here. For a name shared by generic instances, use
// TalvexGenericClassGet to pick one by its arguments.
TalvexClass* TalvexClassFromName(const TalvexImage* image, const char* namespaze, const char* name)
{
    if (image == nullptr || name == nullptr)
        return nullptr;
    std::string fullName = (namespaze != nullptr && namespaze[0] != '\0') ? std::string(namespaze) + "." + name : std::string(name);
    auto it = image->classes.find(std::string_view(fullName));
    return it != image->classes.end() ? it->second : nullptr;
}

// Goes through all classes of the name and picks the one whose arguments match in number, order
// and identity. It finds registered instances only and creates nothing; with a count of 0 it can
// match a class that isn't generic.
TalvexClass* TalvexGenericClassGet(const TalvexImage* image, const char* namespaze, const char* name,
                                   TalvexClass* const* arguments, uint32_t argumentCount)
{
    if (image == nullptr || name == nullptr)
        return nullptr;
    std::string fullName = (namespaze != nullptr && namespaze[0] != '\0') ? std::string(namespaze) + "." + name : std::string(name);
    auto range = image->classes.equal_range(std::string_view(fullName));
    for (auto it = range.first; it != range.second; ++it)
    {
        const TalvexClass* klass = it->second;
        if (klass->genericArguments.size() != argumentCount)
            continue;
        bool same = true;
        for (uint32_t i = 0; i < argumentCount && same; ++i)
            same = klass->genericArguments[i] == arguments[i];
        if (same)
            return it->second;
    }
    return nullptr;
}

namespace
{
    // Runtime instances of shared generic bodies, made by TalvexGenericClassMake.
    TalvexEngineHeapVector<TalvexClass*>* s_SharedInstances = nullptr;

    // Comparing addresses is enough because the same type argument is represented by the same
    // class record each time.
    bool SameArguments(const TalvexClass* klass, TalvexClass* const* arguments, uint32_t argumentCount)
    {
        if (klass->genericArguments.size() != argumentCount)
            return false;
        for (uint32_t i = 0; i < argumentCount; ++i)
        {
            if (klass->genericArguments[i] != arguments[i])
                return false;
        }
        return true;
    }

    // The type with TalvexCanon (directly, or as an array's element) replaced by `argument`.
    const TalvexType* SubstituteCanon(const TalvexType* type, const TalvexClass* canon, TalvexClass* argument)
    {
        if (type == nullptr)
            return type;
        TalvexClass* klass = type->klass;
        TalvexClass* replaced = nullptr;
        // The class becomes `argument` itself or, for TalvexCanon[], an array of `argument` with
        // the same rank. A type that doesn't involve TalvexCanon in either way is returned as the
        // same pointer, which is how the caller sees that nothing changed.
        if (klass == canon)
            replaced = argument;
        else if (klass->rank != 0 && klass->elementClass == canon)
            replaced = TalvexArrayClassGet(argument, klass->rank);  // takes the lock again: called unlocked
        if (replaced == nullptr)
            return type;
        return type->byRef ? &replaced->byrefType : &replaced->byvalType;
    }

    // Makes the record for a set of arguments that runs on an already registered shared body. It
    // works in two phases: member types are worked out first, without the lock, and then the
    // record is looked up or built under the lock. The code and layout stay those of `shared`;
    // identity, member types and static data are the instance's own.
    TalvexClass* MakeSharedInstance(const TalvexClass* shared, TalvexClass* const* arguments, uint32_t argumentCount)
    {
        const TalvexClass* canon = TalvexClassOf<TalvexCanon>();
        // Array classes of the arguments first: made under the lock themselves.
        TalvexEngineHeapVector<TalvexClass*> argumentOf(shared->genericArguments.size(), nullptr);
        // Holds an argument only at positions where the shared body has TalvexCanon. For <int,
        // string> over <int, TalvexCanon> it becomes { null, string }, so the int position plays
        // no part in the substitution.
        for (uint32_t i = 0; i < argumentCount; ++i)
            argumentOf[i] = shared->genericArguments[i] == canon ? arguments[i] : nullptr;
        auto substitute = [&](const TalvexType* type) {
            for (uint32_t i = 0; i < argumentCount; ++i)
            {
                if (argumentOf[i] != nullptr)
                {
                    const TalvexType* replaced = SubstituteCanon(type, canon, argumentOf[i]);
                    if (replaced != type)
                        return replaced;
                }
            }
            return type;
        };
        // Only one TalvexCanon position can be told apart from another by its index; a shared
        // body over two reference arguments keeps both as TalvexCanon in its member types
        // unless they are the same argument.
        bool oneCanon = true;
        TalvexClass* only = nullptr;
        // With <string, string> both positions hold the same class, so replacing TalvexCanon is
        // unambiguous. With two different classes a member of type TalvexCanon could mean either,
        // and the member types are then left unreplaced.
        for (uint32_t i = 0; i < argumentCount; ++i)
        {
            if (argumentOf[i] == nullptr)
                continue;
            if (only != nullptr && only != argumentOf[i])
                oneCanon = false;
            only = argumentOf[i];
        }
        auto memberType = [&](const TalvexType* type) { return oneCanon ? substitute(type) : type; };

        TalvexEngineHeapVector<const TalvexType*> fieldTypes, returnTypes;
        TalvexEngineHeapVector<TalvexEngineHeapVector<const TalvexType*>> parameterTypes;
        for (const TalvexField* field : shared->fields)
            fieldTypes.push_back(memberType(field->type));
        for (const TalvexMethod* method : shared->methods)
        {
            returnTypes.push_back(memberType(method->returnType));
            TalvexEngineHeapVector<const TalvexType*> parameters;
            for (const TalvexType* parameter : method->parameters)
                parameters.push_back(memberType(parameter));
            parameterTypes.push_back(std::move(parameters));
        }

        Mutex::AutoLock lock(TalvexMetadataLock());
        if (s_SharedInstances == nullptr)
            s_SharedInstances = KYREL_NEW(TalvexEngineHeapVector<TalvexClass*>, kMemTalvex)();
        // The search and the later insertion happen under one lock, so two threads asking for the
        // same arguments get the same record. The types computed above are simply discarded when
        // the instance already exists.
        for (TalvexClass* made : *s_SharedInstances)
        {
            if (made->registration == shared->registration && SameArguments(made, arguments, argumentCount))
                return made;
        }
        TalvexClass* klass = KYREL_NEW(TalvexClass, kMemTalvex)();
        klass->image = shared->image;
        klass->namespaze = shared->namespaze;
        klass->name = shared->name;
        klass->parent = shared->parent;
        klass->flags = shared->flags;
        klass->instanceSize = shared->instanceSize;
        klass->kind = shared->kind;
        klass->isGeneric = true;
        klass->pointerFree = shared->pointerFree;
        klass->arrayElementSize = shared->arrayElementSize;
        klass->byvalType.typeCode = shared->byvalType.typeCode;
        klass->byrefType.typeCode = shared->byrefType.typeCode;
        klass->interfaces = shared->interfaces;
        klass->attributes = shared->attributes;
        klass->customAttributes = shared->customAttributes;
        // The arguments requested, not those of the shared body: this is what tells the instance
        // apart in SameArguments and in type names.
        klass->genericArguments.assign(arguments, arguments + argumentCount);
        klass->interfaceOffsets = shared->interfaceOffsets;
        klass->classSlotCount = shared->classSlotCount;
        // Ties the instance to its shared body for the search above. The registration's own
        // `klass` still points at the shared class.
        klass->registration = shared->registration;
        for (size_t i = 0; i < shared->fields.size(); ++i)
        {
            // Fields are copied so that the parent and type can differ per instance. Offsets stay
            // the same, because a reference takes one pointer whichever class it refers to.
            TalvexField* field = KYREL_NEW(TalvexField, kMemTalvex)(*shared->fields[i]);
            field->parent = klass;
            field->type = fieldTypes[i];
            klass->fields.push_back(field);
        }
        TalvexEngineHeapVector<std::pair<const TalvexMethod*, const TalvexMethod*>> clones;
        for (size_t i = 0; i < shared->methods.size(); ++i)
        {
            TalvexMethod* method = KYREL_NEW(TalvexMethod, kMemTalvex)(*shared->methods[i]);
            method->klass = klass;
            method->returnType = returnTypes[i];
            method->parameters = parameterTypes[i];
            // The copied record still carries the index of the original method, so it must get one
            // of its own before it joins s_Methods.
            method->index = static_cast<int32_t>(s_Methods->size());
            s_Methods->push_back(method);
            klass->methods.push_back(method);
            clones.emplace_back(shared->methods[i], method);
        }
        // Maps a method of the shared class to its copy. A method inherited from a base class has
        // no copy and is returned unchanged, so inherited slots keep pointing at the base's
        // record.
        auto cloneOf = [&](const TalvexMethod* method) {
            for (const auto& clone : clones)
            {
                if (clone.first == method)
                    return clone.second;
            }
            return method;
        };
        klass->vtable = shared->vtable;
        // Without this the table would lead to methods whose class is the shared one. Slot numbers
        // and code pointers are the same in the copies, which is why vtableCode can be reused
        // below.
        for (const TalvexMethod*& entry : klass->vtable)
            entry = cloneOf(entry);
        klass->vtableCode = shared->vtableCode;  // the same code in every slot
        klass->staticConstructor = shared->staticConstructor != nullptr ? cloneOf(shared->staticConstructor) : nullptr;
        klass->finalizer = shared->finalizer != nullptr ? cloneOf(shared->finalizer) : nullptr;
        klass->staticDataSize = shared->staticDataSize;
        // Each instance has its own statics, so a value stored through one set of arguments isn't
        // seen through another. The static constructor accordingly runs once more for this record.
        klass->roots = AllocateRoots(klass->staticDataSize);
        if (klass->staticConstructor != nullptr)
            klass->initState.store(kTalvexClassInitNotRun, std::memory_order_release);
        klass->typeIndex = static_cast<int32_t>(s_Classes->size());
        s_Classes->push_back(klass);
        s_SharedInstances->push_back(klass);
        return klass;
    }
}

// Finds or makes the instance of a generic class for the given arguments; `anyInstance` merely
// identifies the generic by image, namespace and name. An exact registered instance is preferred,
// then one built over a shared body. Null means a wrong argument count, a null argument, a class
// that isn't generic, or that no suitable body is registered.
TalvexClass* TalvexGenericClassMake(const TalvexClass* anyInstance, TalvexClass* const* arguments, uint32_t argumentCount)
{
    if (anyInstance == nullptr || !anyInstance->isGeneric || anyInstance->genericArguments.size() != argumentCount)
        return nullptr;
    for (uint32_t i = 0; i < argumentCount; ++i)
    {
        if (arguments[i] == nullptr)
            return nullptr;
    }
    if (TalvexClass* registered = TalvexGenericClassGet(anyInstance->image, anyInstance->namespaze, anyInstance->name, arguments, argumentCount))
        return registered;
    // The shared body: the registered instance with TalvexCanon where the arguments are
    // reference types and the arguments themselves elsewhere.
    const TalvexClass* canon = TalvexClassOf<TalvexCanon>();
    TalvexEngineHeapVector<TalvexClass*> sharedArguments(arguments, arguments + argumentCount);
    for (TalvexClass*& argument : sharedArguments)
    {
        // <string> becomes <TalvexCanon>, and <int, string> becomes <int, TalvexCanon>. Value
        // types, enums included, stay as they are because their size affects the layout, so a
        // combination with them needs a registered body for exactly that type.
        if (!IsValueKind(argument))
            argument = const_cast<TalvexClass*>(canon);
    }
    TalvexClass* shared = TalvexGenericClassGet(anyInstance->image, anyInstance->namespaze, anyInstance->name, sharedArguments.data(), argumentCount);
    if (shared == nullptr)
        return nullptr;
    return MakeSharedInstance(shared, arguments, argumentCount);
}

// Enums are excluded by their kind before the type code is looked at, so the code recorded for an
// enum doesn't make it primitive. Void and string are not in the list either.
bool TalvexClassIsPrimitive(const TalvexClass* klass)
{
    if (klass == nullptr || klass->kind != kTalvexKindValueType)
        return false;
    switch (klass->byvalType.typeCode)
    {
    case kTalvexTypeBoolean: case kTalvexTypeChar: case kTalvexTypeI1: case kTalvexTypeU1: case kTalvexTypeI2: case kTalvexTypeU2:
    case kTalvexTypeI4: case kTalvexTypeU4: case kTalvexTypeI8: case kTalvexTypeU8: case kTalvexTypeR4: case kTalvexTypeR8:
    case kTalvexTypeI: case kTalvexTypeU:
        return true;
    default:
        return false;
    }
}

// Has the form "Namespace.Name, Image", with generic arguments and array brackets included by
// TalvexTypeGetName. The image name carries no ".dll" suffix because it was stripped when the
// image was made.
std::string TalvexClassGetAssemblyQualifiedName(const TalvexClass* klass)
{
    if (klass == nullptr)
        return std::string();
    return TalvexTypeGetName(&klass->byvalType) + ", " + (klass->image != nullptr ? klass->image->name.c_str() : "");
}

uint32_t TalvexClassGetGenericArgumentCount(const TalvexClass* klass)
{
    return klass != nullptr ? static_cast<uint32_t>(klass->genericArguments.size()) : 0;
}

// Null stands both for an index out of range and for an argument that didn't resolve; compare the
// index with the argument count to tell them apart.
TalvexClass* TalvexClassGetGenericArgument(const TalvexClass* klass, uint32_t index)
{
    return klass != nullptr && index < klass->genericArguments.size() ? klass->genericArguments[index] : nullptr;
}

// Also null for a registration that has no record: before resolution has started, or when it was
// constructed too late to be linked.
TalvexClass* TalvexClassFromRegistration(const TalvexClassRegistration* registration)
{
    return registration != nullptr ? registration->klass : nullptr;
}

TalvexClass* TalvexGetObjectClass()
{
    return TalvexClassOf<TalvexObject>();
}

TalvexClass* TalvexGetStringClass()
{
    return TalvexClassOf<TalvexString>();
}

// Maps a type code to its one built-in class. Codes that stand for many types, such as arrays or
// general value types, have no single answer and give null.
TalvexClass* TalvexGetPrimitiveClass(TalvexTypeCode code)
{
    switch (code)
    {
    case kTalvexTypeVoid: return g_TalvexVoidClass.klass;
    case kTalvexTypeBoolean: return g_TalvexBooleanClass.klass;
    case kTalvexTypeChar: return g_TalvexCharClass.klass;
    case kTalvexTypeI1: return g_TalvexSByteClass.klass;
    case kTalvexTypeU1: return g_TalvexByteClass.klass;
    case kTalvexTypeI2: return g_TalvexInt16Class.klass;
    case kTalvexTypeU2: return g_TalvexUInt16Class.klass;
    case kTalvexTypeI4: return g_TalvexInt32Class.klass;
    case kTalvexTypeU4: return g_TalvexUInt32Class.klass;
    case kTalvexTypeI8: return g_TalvexInt64Class.klass;
    case kTalvexTypeU8: return g_TalvexUInt64Class.klass;
    case kTalvexTypeR4: return g_TalvexSingleClass.klass;
    case kTalvexTypeR8: return g_TalvexDoubleClass.klass;
    case kTalvexTypeI: return g_TalvexIntPtrClass.klass;
    case kTalvexTypeString: return TalvexGetStringClass();
    case kTalvexTypeObject: return TalvexGetObjectClass();
    default: return nullptr;
    }
}

// These short accessors read the record directly and need a non-null class;
// TalvexClassGetLoadError is the one in this group that accepts null.
TalvexImage* TalvexClassGetImage(const TalvexClass* klass) { return klass->image; }
const char* TalvexClassGetName(const TalvexClass* klass) { return klass->name; }
const char* TalvexClassGetNamespace(const TalvexClass* klass) { return klass->namespaze; }
TalvexClass* TalvexClassGetParent(const TalvexClass* klass) { return klass->parent; }
uint32_t TalvexClassGetFlags(const TalvexClass* klass) { return klass->flags; }
// Includes the object header, for value types as well. The size of an unboxed value is what
// TalvexClassGetArrayElementSize returns.
uint32_t TalvexClassGetInstanceSize(const TalvexClass* klass) { return klass->instanceSize; }
bool TalvexClassIsValueType(const TalvexClass* klass) { return IsValueKind(klass); }
bool TalvexClassIsEnum(const TalvexClass* klass) { return klass->kind == kTalvexKindEnum; }
bool TalvexClassIsGeneric(const TalvexClass* klass) { return klass->isGeneric; }
bool TalvexClassIsInterface(const TalvexClass* klass) { return klass->kind == kTalvexKindInterface; }
// An empty string means no problem was recorded. Otherwise it is the first one reported for the
// class, or the text taken over from its base class.
std::string TalvexClassGetLoadError(const TalvexClass* klass) { return klass != nullptr ? std::string(klass->loadError.c_str()) : std::string(); }
TalvexClass* TalvexClassGetElementClass(const TalvexClass* klass) { return klass->elementClass; }
uint32_t TalvexClassGetArrayElementSize(const TalvexClass* klass) { return klass->arrayElementSize; }
uint32_t TalvexClassGetRank(const TalvexClass* klass) { return klass->rank; }
const TalvexType* TalvexClassGetType(TalvexClass* klass) { return &klass->byvalType; }

// This text is also the key under which resolution stores a class in its image, so its format must
// agree with the one TalvexClassFromName builds. Generic arguments are not part of it.
std::string TalvexClassGetFullName(const TalvexClass* klass)
{
    if (klass->namespaze == nullptr || klass->namespaze[0] == '\0')
        return klass->name;
    return std::string(klass->namespaze) + "." + klass->name;
}

// Returns the one array class for an element class and rank, creating it on first request. Type
// comparisons elsewhere rely on that uniqueness because they compare addresses. A rank of 0 or
// above 32 gives null.
TalvexClass* TalvexArrayClassGet(TalvexClass* elementClass, uint32_t rank)
{
    if (elementClass == nullptr || rank == 0 || rank > 32)
        return nullptr;
    // One-dimensional arrays are made on every array allocation: their class is read unlocked.
    if (rank == 1)
    {
        if (TalvexClass* vector = elementClass->vectorClass.load(std::memory_order_acquire))
            return vector;
    }
    Mutex::AutoLock lock(TalvexMetadataLock());
    // Repeated under the lock, since another thread may have made the class after the unlocked
    // read failed. Rank r is kept at index r - 1.
    if (elementClass->arrayClasses.size() >= rank && elementClass->arrayClasses[rank - 1] != nullptr)
    {
        if (rank == 1)
            elementClass->vectorClass.store(elementClass->arrayClasses[0], std::memory_order_release);
        return elementClass->arrayClasses[rank - 1];
    }

    TalvexClass* arrayBase = TalvexClassOf<TalvexArray>();
    TalvexClass* klass = KYREL_NEW(TalvexClass, kMemTalvex)();
    klass->image = elementClass->image;
    klass->namespaze = elementClass->namespaze;
    // Builds names such as "Int32[]" for rank 1 and "Int32[,,]" for rank 3, using rank - 1 commas.
    // `name` points into nameStorage, so that string must not be modified afterwards.
    // TalvexTypeGetName relies on the name starting with the element's name.
    klass->nameStorage = elementClass->name;
    klass->nameStorage += '[';
    klass->nameStorage.append(rank - 1, ',');
    klass->nameStorage += ']';
    klass->name = klass->nameStorage.c_str();
    klass->parent = arrayBase;
    klass->flags = kTalvexTypeAttrPublic | kTalvexTypeAttrSealed | kTalvexTypeAttrSerializable;
    klass->kind = kTalvexKindClass;
    klass->instanceSize = sizeof(TalvexArray);
    klass->elementClass = elementClass;
    klass->rank = rank;
    klass->arrayElementSize = ValueSizeOfClass(elementClass);
    TalvexTypeCode code = rank == 1 ? kTalvexTypeSzArray : kTalvexTypeArray;
    klass->byvalType.typeCode = code;
    klass->byrefType.typeCode = code;
    // The elements may go unscanned only if they are values stored in the array itself and hold no
    // references. An array of a reference type is scanned even when the element class is marked
    // pointer-free, as strings are, because its slots are pointers.
    klass->pointerFree = IsValueKind(elementClass) && elementClass->pointerFree;
    if (arrayBase != nullptr)
    {
        klass->vtable = arrayBase->vtable;
        klass->vtableCode = arrayBase->vtableCode;  // the same slots as System.Array's
        klass->classSlotCount = arrayBase->classSlotCount;
        klass->interfaceOffsets = arrayBase->interfaceOffsets;
    }
    klass->roots = AllocateRoots(0);
    klass->typeIndex = static_cast<int32_t>(s_Classes->size());
    s_Classes->push_back(klass);
    // If rank 3 is requested first, the vector becomes { null, null, class }. The gaps are why the
    // lookup above tests the entry as well as the size.
    if (elementClass->arrayClasses.size() < rank)
        elementClass->arrayClasses.resize(rank, nullptr);
    elementClass->arrayClasses[rank - 1] = klass;
    if (rank == 1)
        elementClass->vectorClass.store(klass, std::memory_order_release);
    return klass;
}

// A class counts as a subclass of itself. An interface `parent` is looked up in interfaceOffsets,
// which already contains inherited interfaces, so one pass is enough. With checkInterfaces false
// only the base chain is followed.
bool TalvexClassIsSubclassOf(const TalvexClass* klass, const TalvexClass* parent, bool checkInterfaces)
{
    if (klass == nullptr || parent == nullptr)
        return false;
    if (checkInterfaces && parent->kind == kTalvexKindInterface)
    {
        if (klass == parent)
            return true;
        for (const TalvexInterfaceOffset& entry : klass->interfaceOffsets)
        {
            if (entry.interface == parent)
                return true;
        }
        return false;
    }
    for (const TalvexClass* c = klass; c != nullptr; c = c->parent)
    {
        if (c == parent)
            return true;
    }
    return false;
}

// Asks whether a value of `from` can be stored in a variable of `to`; the order of the arguments
// is the reverse of TalvexClassIsSubclassOf.
bool TalvexClassIsAssignableFrom(const TalvexClass* to, const TalvexClass* from)
{
    if (to == nullptr || from == nullptr)
        return false;
    if (TalvexClassIsSubclassOf(from, to, true))
        return true;
    // Arrays of references are covariant: a Derived[] is an object[].
    if (to->rank != 0 && to->rank == from->rank && !IsValueKind(to->elementClass) && !IsValueKind(from->elementClass))
        return TalvexClassIsAssignableFrom(to->elementClass, from->elementClass);
    return false;
}

namespace
{
    // Matches the exact class. An attribute derived from `attributeClass` isn't found, and the
    // same holds for FindCustomAttribute below.
    bool ListHas(const TalvexEngineHeapVector<TalvexClass*>& list, const TalvexClass* attributeClass)
    {
        for (const TalvexClass* c : list)
        {
            if (c == attributeClass)
                return true;
        }
        return false;
    }
}

bool TalvexClassHasAttribute(const TalvexClass* klass, const TalvexClass* attributeClass)
{
    return klass != nullptr && ListHas(klass->attributes, attributeClass);
}

namespace
{
    // When an attribute is applied more than once, the first one added is returned.
    const TalvexCustomAttribute* FindCustomAttribute(const TalvexEngineHeapVector<TalvexCustomAttribute*>& list, const TalvexClass* attributeClass)
    {
        for (const TalvexCustomAttribute* attribute : list)
        {
            if (attribute->klass == attributeClass)
                return attribute;
        }
        return nullptr;
    }
}

uint32_t TalvexCustomAttributeGetArgumentCount(const TalvexCustomAttribute* attribute)
{
    return attribute != nullptr ? static_cast<uint32_t>(attribute->arguments.size()) : 0;
}

// The pointer leads into the attribute's own argument list, so the caller must not free it.
const TalvexAttributeValue* TalvexCustomAttributeGetArgument(const TalvexCustomAttribute* attribute, uint32_t index)
{
    return attribute != nullptr && index < attribute->arguments.size() ? &attribute->arguments[index] : nullptr;
}

const TalvexCustomAttribute* TalvexClassGetCustomAttribute(const TalvexClass* klass, const TalvexClass* attributeClass)
{
    return klass != nullptr ? FindCustomAttribute(klass->customAttributes, attributeClass) : nullptr;
}

const TalvexCustomAttribute* TalvexFieldGetCustomAttribute(const TalvexField* field, const TalvexClass* attributeClass)
{
    return field != nullptr ? FindCustomAttribute(field->customAttributes, attributeClass) : nullptr;
}

const TalvexCustomAttribute* TalvexMethodGetCustomAttribute(const TalvexMethod* method, const TalvexClass* attributeClass)
{
    return method != nullptr ? FindCustomAttribute(method->customAttributes, attributeClass) : nullptr;
}

TalvexClass* TalvexTypeGetClass(const TalvexType* type) { return type != nullptr ? type->klass : nullptr; }
// A null type reports kTalvexTypeEnd, so a caller can switch on the result without testing the
// pointer first.
int TalvexTypeGetCode(const TalvexType* type) { return type != nullptr ? static_cast<int>(type->typeCode) : static_cast<int>(kTalvexTypeEnd); }

// Builds the full display name by recursion over element types and generic arguments: the argument
// list goes in brackets after the name, separated by commas, and a by-reference type ends in '&'.
std::string TalvexTypeGetName(const TalvexType* type)
{
    if (type == nullptr)
        return std::string();
    const TalvexClass* klass = type->klass;
    std::string name;
    // Takes the full name of the element and adds only the bracket part of the array's own name:
    // "Int32[,]" minus the length of "Int32" leaves "[,]", giving "System.Int32[,]". The recursion
    // also puts an element's generic arguments in front of the brackets.
    if (klass->rank != 0)
        name = TalvexTypeGetName(&klass->elementClass->byvalType) + (klass->name + strlen(klass->elementClass->name));
    else
        name = TalvexClassGetFullName(klass);
    if (!klass->genericArguments.empty())
    {
        name += '[';
        for (size_t i = 0; i < klass->genericArguments.size(); ++i)
        {
            if (i != 0)
                name += ',';
            const TalvexClass* argument = klass->genericArguments[i];
            name += argument != nullptr ? TalvexTypeGetName(&argument->byvalType) : std::string("?");
        }
        name += ']';
    }
    if (type->byRef)
        name += '&';
    return name;
}

// Tells whether a slot of this type holds an object reference. A by-reference type is excluded
// because it holds the address of a variable, not of an object.
bool TalvexTypeIsReference(const TalvexType* type)
{
    if (type == nullptr || type->byRef)
        return false;
    switch (type->typeCode)
    {
    case kTalvexTypeString:
    case kTalvexTypeClass:
    case kTalvexTypeArray:
    case kTalvexTypeObject:
    case kTalvexTypeSzArray:
        return true;
    case kTalvexTypeGenericInst:
        // The code for a generic instance covers both classes and structs, so the class's kind has
        // to decide.
        return !IsValueKind(type->klass);
    default:
        return false;
    }
}

uint32_t TalvexTypeGetValueSize(const TalvexType* type)
{
    if (type == nullptr)
        return 0;
    // A by-reference type is an address whatever it refers to, so the class's own size is ignored.
    if (type->byRef)
        return sizeof(void*);
    return ValueSizeOfClass(type->klass);
}

// ---- Fields ------------------------------------------------------------------------------

uint32_t TalvexClassGetFieldCount(const TalvexClass* klass) { return static_cast<uint32_t>(klass->fields.size()); }

TalvexField* TalvexClassGetField(const TalvexClass* klass, uint32_t index)
{
    return index < klass->fields.size() ? klass->fields[index] : nullptr;
}

// Searches the class and then its bases, static fields included, so a field in a derived class
// hides a base field of the same name. TalvexClassGetMethodFromName, by contrast, looks at one
// class only.
TalvexField* TalvexClassGetFieldFromName(const TalvexClass* klass, const char* name)
{
    for (const TalvexClass* c = klass; c != nullptr && name != nullptr; c = c->parent)
    {
        for (TalvexField* field : c->fields)
        {
            if (strcmp(field->name, name) == 0)
                return field;
        }
    }
    return nullptr;
}

const char* TalvexFieldGetName(const TalvexField* field) { return field->name; }
const TalvexType* TalvexFieldGetType(const TalvexField* field) { return field->type; }
TalvexClass* TalvexFieldGetParent(const TalvexField* field) { return field->parent; }
// The base of the offset depends on the field: the start of the object, header included, for an
// instance field, and the start of the class's static data for a static one. Check the static flag
// before using it.
uint32_t TalvexFieldGetOffset(const TalvexField* field) { return field->offset; }
uint32_t TalvexFieldGetFlags(const TalvexField* field) { return field->flags; }

bool TalvexFieldHasAttribute(const TalvexField* field, const TalvexClass* attributeClass)
{
    return field != nullptr && ListHas(field->attributes, attributeClass);
}

// Copies the field's raw bytes, so `value` must have room for TalvexTypeGetValueSize bytes. For a
// reference field that is the pointer itself. A null object or field, or a static field, leaves
// `value` untouched.
void TalvexFieldGetValue(TalvexObject* object, const TalvexField* field, void* value)
{
    if (object == nullptr || field == nullptr || (field->flags & kTalvexFieldStatic) != 0)
        return;
    memcpy(value, reinterpret_cast<char*>(object) + field->offset, TalvexTypeGetValueSize(field->type));
}

// The counterpart of TalvexFieldGetValue: `value` is the address of the data to store, so for a
// reference field pass the address of a variable holding the reference. For a value type the
// object is its boxed form, because the field offsets include the header.
void TalvexFieldSetValue(TalvexObject* object, const TalvexField* field, const void* value)
{
    if (object == nullptr || field == nullptr || (field->flags & kTalvexFieldStatic) != 0)
        return;
    memcpy(reinterpret_cast<char*>(object) + field->offset, value, TalvexTypeGetValueSize(field->type));
}

// Fetching the static data may first run the class's static constructor, so this call can execute
// managed code and raise its exception. An instance field is ignored.
void TalvexFieldStaticGetValue(const TalvexField* field, void* value)
{
    if (field == nullptr || (field->flags & kTalvexFieldStatic) == 0)
        return;
    char* data = static_cast<char*>(TalvexClassGetStaticData(field->parent));
    memcpy(value, data + field->offset, TalvexTypeGetValueSize(field->type));
}

// The static constructor runs before the write, if it hasn't yet. Otherwise it would run on a
// later access and could overwrite the value stored here.
void TalvexFieldStaticSetValue(const TalvexField* field, const void* value)
{
    if (field == nullptr || (field->flags & kTalvexFieldStatic) == 0)
        return;
    char* data = static_cast<char*>(TalvexClassGetStaticData(field->parent));
    memcpy(data + field->offset, value, TalvexTypeGetValueSize(field->type));
}

// ---- Methods -----------------------------------------------------------------------------

uint32_t TalvexClassGetMethodCount(const TalvexClass* klass) { return static_cast<uint32_t>(klass->methods.size()); }

TalvexMethod* TalvexClassGetMethod(const TalvexClass* klass, uint32_t index)
{
    return index < klass->methods.size() ? klass->methods[index] : nullptr;
}

// A negative paramCount accepts any number of parameters. Among overloads the first one registered
// is returned, and base classes are not searched, so callers that want inherited methods walk the
// parents themselves.
TalvexMethod* TalvexClassGetMethodFromName(const TalvexClass* klass, const char* name, int paramCount)
{
    if (klass == nullptr || name == nullptr)
        return nullptr;
    for (TalvexMethod* method : klass->methods)
    {
        if (strcmp(method->name, name) == 0 && (paramCount < 0 || method->parameters.size() == static_cast<size_t>(paramCount)))
            return method;
    }
    return nullptr;
}

const char* TalvexMethodGetName(const TalvexMethod* method) { return method->name; }
uint32_t TalvexMethodGetParamCount(const TalvexMethod* method) { return static_cast<uint32_t>(method->parameters.size()); }

const TalvexType* TalvexMethodGetParamType(const TalvexMethod* method, uint32_t index)
{
    return index < method->parameters.size() ? method->parameters[index] : nullptr;
}

const TalvexType* TalvexMethodGetReturnType(const TalvexMethod* method) { return method->returnType; }
TalvexClass* TalvexMethodGetClass(const TalvexMethod* method) { return method->klass; }
uint32_t TalvexMethodGetFlags(const TalvexMethod* method) { return method->flags; }
bool TalvexMethodIsStatic(const TalvexMethod* method) { return (method->flags & kTalvexMethodStatic) != 0; }
bool TalvexMethodIsGenericDefinition(const TalvexMethod* method) { return (method->flags & kTalvexMethodGenericDefinition) != 0; }
bool TalvexMethodIsInflated(const TalvexMethod* method) { return (method->flags & kTalvexMethodInflated) != 0; }

bool TalvexMethodHasAttribute(const TalvexMethod* method, const TalvexClass* attributeClass)
{
    return method != nullptr && ListHas(method->attributes, attributeClass);
}

namespace
{
    // An unresolved type on either side never matches, not even another unresolved one. Resolving
    // the reference can create an array class if the signature mentions one for the first time.
    bool SameType(const TalvexType* type, const TalvexTypeRef& ref)
    {
        const TalvexType* expected = ResolveTypeRef(ref);
        return type != nullptr && expected != nullptr && type->klass == expected->klass && type->byRef == expected->byRef;
    }

    // Used for error messages, in the form "System.Void
    // Game.Door::Open(System.Int32,System.String)". A type that doesn't resolve contributes an
    // empty name.
    std::string SignatureText(const TalvexClass* klass, const char* name, const TalvexMethodBinding& signature)
    {
        std::string text = TalvexTypeGetName(ResolveTypeRef(signature.returnType)) + " " + TalvexClassGetFullName(klass) + "::" + name + "(";
        for (uint32_t i = 0; i < signature.parameterCount; ++i)
        {
            if (i != 0)
                text += ',';
            text += TalvexTypeGetName(ResolveTypeRef(signature.parameters[i]));
        }
        return text + ")";
    }
}

// Compares the return type and the parameters but not the method's name, which the caller has to
// check. Unlike SameSignature, it takes the return type into account.
bool TalvexMethodMatchesSignature(const TalvexMethod* method, const TalvexMethodBinding& signature)
{
    if (method == nullptr || method->parameters.size() != signature.parameterCount || !SameType(method->returnType, signature.returnType))
        return false;
    for (uint32_t i = 0; i < signature.parameterCount; ++i)
    {
        if (!SameType(method->parameters[i], signature.parameters[i]))
            return false;
    }
    return true;
}

// Finds the slot number for a virtual method by name and full signature, starting at the class and
// moving through its bases. Derived classes keep inherited slot numbers, so the result also holds
// for them. If nothing matches it raises a missing-method exception and no value is returned.
int32_t TalvexResolveVirtualSlot(TalvexClass* klass, const char* name, const TalvexMethodBinding& signature)
{
    for (const TalvexClass* c = klass; c != nullptr; c = c->parent)
    {
        for (const TalvexMethod* method : c->methods)
        {
            if ((method->flags & kTalvexMethodVirtual) != 0 && method->slot >= 0 && strcmp(method->name, name) == 0 &&
                TalvexMethodMatchesSignature(method, signature))
                return method->slot;
        }
    }
    std::string message = "No virtual method " + SignatureText(klass, name, signature) + " for a call handle.";
    TalvexRaiseNew(TalvexClassOf<TalvexMissingMethodException>(), message.c_str());
}

// Returns quietly when the delegate's Invoke has exactly this signature, and raises an
// invalid-cast exception otherwise. The nearest class with an Invoke decides: the loop stops there
// and doesn't try the bases for a better match.
void TalvexDelegateCheckSignature(const TalvexClass* delegateClass, const TalvexMethodBinding& signature)
{
    const TalvexMethod* invoke = nullptr;
    for (const TalvexClass* c = delegateClass; c != nullptr && invoke == nullptr; c = c->parent)
        invoke = TalvexClassGetMethodFromName(c, "Invoke", -1);
    if (invoke != nullptr && TalvexMethodMatchesSignature(invoke, signature))
        return;
    std::string message = "Delegate of type '" + TalvexClassGetFullName(delegateClass) + "' called as " +
                          SignatureText(delegateClass, "Invoke", signature) + ".";
    TalvexRaiseNew(TalvexClassOf<TalvexInvalidCastException>(), message.c_str());
}

// ---- Class set-up ------------------------------------------------------------------------

void TalvexClassInit(TalvexClass* klass)
{
    if (klass == nullptr || klass->initState.load(std::memory_order_acquire) == kTalvexClassInitDone)
        return;

    std::unique_lock<std::mutex> lock(s_InitMutex);
    for (;;)
    {
        int state = klass->initState.load(std::memory_order_acquire);
        if (state == kTalvexClassInitDone)
            return;
        // Failure is permanent: the constructor isn't tried again. The thread that ran it gets the
        // original exception at the end of this function, and later calls get this
        // type-initialization exception instead.
        if (state == kTalvexClassInitFailed)
        {
            // Released before the message is built and the exception raised, so that the error
            // path doesn't keep other classes from being initialised.
            lock.unlock();
            std::string message = "The type initializer for '" + TalvexClassGetFullName(klass) + "' threw an exception.";
            TalvexRaiseNew(TalvexClassOf<TalvexTypeInitializationException>(), message.c_str());
        }
        if (state == kTalvexClassInitRunning)
        {
            // The running thread itself uses its class while the constructor has not finished.
            if (pthread_equal(klass->initThread, pthread_self()))
                return;
            // Waiting releases the mutex, which lets the running thread store its result. The loop
            // then reads the state again, since the wake-up may have been for another class or for
            // no reason at all.
            s_InitDone.wait(lock);
            continue;
        }
        // The owner is recorded before the state says running, both under the mutex, so a thread
        // that sees the running state compares itself with the right owner.
        klass->initThread = pthread_self();
        klass->initState.store(kTalvexClassInitRunning, std::memory_order_release);
        break;
    }
    // The constructor must run without the mutex. It may use other classes and so come back into
    // this function, and the mutex can't be locked twice by one thread.
    lock.unlock();

    TalvexObject* exception = nullptr;
    TalvexRuntimeInvoke(klass->staticConstructor, nullptr, nullptr, &exception);

    lock.lock();
    // The result is stored under the mutex, so a waiter can't check the state and then miss the
    // notification. All waiters are woken because they share one condition variable and may be
    // waiting for different classes.
    klass->initState.store(exception != nullptr ? kTalvexClassInitFailed : kTalvexClassInitDone, std::memory_order_release);
    s_InitDone.notify_all();
    lock.unlock();
    if (exception != nullptr)
        TalvexRaiseException(exception);
}

void* TalvexClassGetStaticData(TalvexClass* klass)
{
    if (klass == nullptr)
        return nullptr;
    // Compiled code reaches statics on every access: the initialised case without the call.
    if (klass->initState.load(std::memory_order_acquire) != kTalvexClassInitDone)
        TalvexClassInit(klass);
    // Skips the header slots in units of pointers, matching the layout that AllocateRoots uses.
    // While the static constructor is still running on this same thread, the pointer is returned
    // as well, so the constructor can fill in its own statics.
    return klass->roots + kTalvexRootsHeaderSlots;
}

// ---- By index ----------------------------------------------------------------------------

int32_t TalvexGetClassCount()
{
    Mutex::AutoLock lock(TalvexMetadataLock());
    return s_Classes != nullptr ? static_cast<int32_t>(s_Classes->size()) : 0;
}

TalvexClass* TalvexGetClassByTypeIndex(int32_t index)
{
    TalvexClass* klass = nullptr;
    {
        // The inner block releases the metadata lock before TalvexClassInit, because a static
        // constructor can run for long and may wait on another thread that needs this lock.
        Mutex::AutoLock lock(TalvexMetadataLock());
        if (s_Classes != nullptr && index >= 0 && static_cast<size_t>(index) < s_Classes->size())
            klass = (*s_Classes)[index];
    }
    // An index out of range leaves klass null, which TalvexClassInit accepts, and null is
    // returned.
    TalvexClassInit(klass);
    return klass;
}

// Unlike TalvexGetClassByTypeIndex this doesn't initialise the class, so looking up a type runs no
// static constructor. The index is the class's typeIndex and the result is its by-value type.
const TalvexType* TalvexGetTypeByIndex(int32_t index)
{
    Mutex::AutoLock lock(TalvexMetadataLock());
    if (s_Classes == nullptr || index < 0 || static_cast<size_t>(index) >= s_Classes->size())
        return nullptr;
    return &(*s_Classes)[index]->byvalType;
}

int32_t TalvexGetMethodCount()
{
    Mutex::AutoLock lock(TalvexMetadataLock());
    return s_Methods != nullptr ? static_cast<int32_t>(s_Methods->size()) : 0;
}

// The index is the one stored in the method record. Methods copied for shared generic instances
// have indexes of their own, so such a copy and its original are told apart here.
const TalvexMethod* TalvexGetMethodByIndex(int32_t index)
{
    Mutex::AutoLock lock(TalvexMetadataLock());
    if (s_Methods == nullptr || index < 0 || static_cast<size_t>(index) >= s_Methods->size())
        return nullptr;
    return (*s_Methods)[index];
}
