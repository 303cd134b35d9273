#pragma once
// The metadata queries the engine and compiled code make: images, classes, type records,
// fields and methods. The records themselves (TalvexRecords.h) are the runtime's own;
// compiled code sees them only through these functions.
#include <cstdint>
#include <string>
#include "talvex/TalvexObject.h"

struct TalvexImage;
struct TalvexClass;
struct TalvexMethod;
struct TalvexField;
struct TalvexCustomAttribute;
struct TalvexClassRegistration;

// A type as fields, parameters and results see it: a class, its element-type code and
// whether it is passed by reference. Every class owns its by-value and by-reference type.
struct TalvexType
{
    TalvexClass* klass;
    uint8_t typeCode;
    bool byRef;
};

// A custom attribute on a class, field or method, with its constructor arguments.
enum TalvexAttributeArgumentKind : uint8_t
{
    kTalvexAttributeArgumentType = 0,     // typeof(X): typeValue
    kTalvexAttributeArgumentInt = 1,      // intValue
    kTalvexAttributeArgumentString = 2,   // stringValue (UTF-8)
};
struct TalvexAttributeValue
{
    TalvexAttributeArgumentKind kind;
    int64_t intValue;
    const char* stringValue;
    TalvexClass* typeValue;
};

// Calls a method's code: self is the object (the unboxed value for a value-type method)
// or null, args the argument pointer vector (a value's address for value types, the
// object itself for references). Returns the result, boxed for value types, or null.
typedef TalvexObject* (*TalvexInvoker)(void* self, void** args);
// An instance method without parameters or result, called without pushing its frame: for a
// caller that has pushed a frame naming the method itself (TalvexRunFrame).
typedef void (*TalvexUnframedEntry)(void* self);

enum TalvexClassKind : uint8_t
{
    kTalvexKindClass = 0,
    kTalvexKindValueType = 1,
    kTalvexKindEnum = 2,
    kTalvexKindInterface = 3,
};

// The code of each virtual slot of a class, for typed virtual calls: the first word of
// every class record (TalvexRecords.h holds it to that).
inline void* const* TalvexClassVTableCode(const TalvexClass* klass)
{
    return *reinterpret_cast<void* const* const*>(klass);
}

// ---- Images and classes ------------------------------------------------------------
TalvexImage* TalvexGetCorlib();
// An assembly's image by file name; ".dll" is optional. Null when no class names it.
TalvexImage* TalvexImageLoaded(const char* fileName);
const char* TalvexImageGetName(const TalvexImage* image);

// Null when absent. The class is set up and ready to use. For a generic class's name
// ("List`1") the first instance registered.
TalvexClass* TalvexClassFromName(const TalvexImage* image, const char* namespaze, const char* name);
// The instance of a generic class for these arguments, or null.
TalvexClass* TalvexGenericClassGet(const TalvexImage* image, const char* namespaze, const char* name,
                                   TalvexClass* const* arguments, uint32_t argumentCount);
// The instance of the generic class of `anyInstance` (any instance of it) for these
// arguments: the registered one, or, when every argument is a reference type and the class
// has an instance registered over TalvexCanon, a runtime instance sharing that instance's
// code, its member types with the arguments in place of TalvexCanon (made once, kept for
// the process). Null when neither exists.
TalvexClass* TalvexGenericClassMake(const TalvexClass* anyInstance, TalvexClass* const* arguments, uint32_t argumentCount);
uint32_t TalvexClassGetGenericArgumentCount(const TalvexClass* klass);
TalvexClass* TalvexClassGetGenericArgument(const TalvexClass* klass, uint32_t index);
// The class of a registration (compiled code: TalvexClassOf<T>()).
TalvexClass* TalvexClassFromRegistration(const TalvexClassRegistration* registration);
// The core classes, by their C++ structs.
TalvexClass* TalvexGetObjectClass();
TalvexClass* TalvexGetStringClass();
TalvexClass* TalvexGetPrimitiveClass(TalvexTypeCode code);

TalvexImage* TalvexClassGetImage(const TalvexClass* klass);
const char* TalvexClassGetName(const TalvexClass* klass);
const char* TalvexClassGetNamespace(const TalvexClass* klass);
// "Namespace.Name" ("Name" without a namespace).
std::string TalvexClassGetFullName(const TalvexClass* klass);
TalvexClass* TalvexClassGetParent(const TalvexClass* klass);
uint32_t TalvexClassGetFlags(const TalvexClass* klass);
uint32_t TalvexClassGetInstanceSize(const TalvexClass* klass);
bool TalvexClassIsValueType(const TalvexClass* klass);
bool TalvexClassIsEnum(const TalvexClass* klass);
bool TalvexClassIsGeneric(const TalvexClass* klass);
bool TalvexClassIsInterface(const TalvexClass* klass);
// System.Type.IsPrimitive: the boolean, character, integer, floating-point and pointer-sized
// integer classes.
bool TalvexClassIsPrimitive(const TalvexClass* klass);
// Type.AssemblyQualifiedName as this runtime gives it: "Namespace.Name, Image".
std::string TalvexClassGetAssemblyQualifiedName(const TalvexClass* klass);
// Why start-up refused the class (its registration does not match its struct), or "".
std::string TalvexClassGetLoadError(const TalvexClass* klass);
TalvexClass* TalvexClassGetElementClass(const TalvexClass* klass);
uint32_t TalvexClassGetArrayElementSize(const TalvexClass* klass);
uint32_t TalvexClassGetRank(const TalvexClass* klass);
const TalvexType* TalvexClassGetType(TalvexClass* klass);
// The array class of (element class, rank), made once on first use.
TalvexClass* TalvexArrayClassGet(TalvexClass* elementClass, uint32_t rank);
// Equal, derived from, or (when checkInterfaces) implementing.
bool TalvexClassIsSubclassOf(const TalvexClass* klass, const TalvexClass* parent, bool checkInterfaces);
// Whether a value of class `from` may be stored where `to` is expected (arrays covariant).
bool TalvexClassIsAssignableFrom(const TalvexClass* to, const TalvexClass* from);
bool TalvexClassHasAttribute(const TalvexClass* klass, const TalvexClass* attributeClass);
// The attribute of exactly that class with its arguments, or null.
uint32_t TalvexCustomAttributeGetArgumentCount(const TalvexCustomAttribute* attribute);
const TalvexAttributeValue* TalvexCustomAttributeGetArgument(const TalvexCustomAttribute* attribute, uint32_t index);
const TalvexCustomAttribute* TalvexClassGetCustomAttribute(const TalvexClass* klass, const TalvexClass* attributeClass);
const TalvexCustomAttribute* TalvexFieldGetCustomAttribute(const TalvexField* field, const TalvexClass* attributeClass);
const TalvexCustomAttribute* TalvexMethodGetCustomAttribute(const TalvexMethod* method, const TalvexClass* attributeClass);
// All of a class's own attributes, in registration order (several of one class included).
uint32_t TalvexClassGetCustomAttributeCount(const TalvexClass* klass);
const TalvexCustomAttribute* TalvexClassGetCustomAttributeAt(const TalvexClass* klass, uint32_t index);
TalvexClass* TalvexCustomAttributeGetClass(const TalvexCustomAttribute* attribute);

TalvexClass* TalvexTypeGetClass(const TalvexType* type);
int TalvexTypeGetCode(const TalvexType* type);
// Full name: "System.Int32", "Game.Enemy[]", "System.Single&".
std::string TalvexTypeGetName(const TalvexType* type);
bool TalvexTypeIsReference(const TalvexType* type);

// ---- Fields --------------------------------------------------------------------------
uint32_t TalvexClassGetFieldCount(const TalvexClass* klass);
TalvexField* TalvexClassGetField(const TalvexClass* klass, uint32_t index);
// Searches the class, then its bases.
TalvexField* TalvexClassGetFieldFromName(const TalvexClass* klass, const char* name);
const char* TalvexFieldGetName(const TalvexField* field);
const TalvexType* TalvexFieldGetType(const TalvexField* field);
TalvexClass* TalvexFieldGetParent(const TalvexField* field);
uint32_t TalvexFieldGetOffset(const TalvexField* field);
uint32_t TalvexFieldGetFlags(const TalvexField* field);
bool TalvexFieldHasAttribute(const TalvexField* field, const TalvexClass* attributeClass);
// The size a field's value takes in its object.
uint32_t TalvexTypeGetValueSize(const TalvexType* type);
// Copy a field's value out of / into an object; `value` is the address of the value.
void TalvexFieldGetValue(TalvexObject* object, const TalvexField* field, void* value);
void TalvexFieldSetValue(TalvexObject* object, const TalvexField* field, const void* value);
// Static fields; the class's static constructor runs first.
void TalvexFieldStaticGetValue(const TalvexField* field, void* value);
void TalvexFieldStaticSetValue(const TalvexField* field, const void* value);

// ---- Methods -------------------------------------------------------------------------
uint32_t TalvexClassGetMethodCount(const TalvexClass* klass);
TalvexMethod* TalvexClassGetMethod(const TalvexClass* klass, uint32_t index);
// First method the class itself declares with this name and parameter count (-1: any).
TalvexMethod* TalvexClassGetMethodFromName(const TalvexClass* klass, const char* name, int paramCount);
const char* TalvexMethodGetName(const TalvexMethod* method);
uint32_t TalvexMethodGetParamCount(const TalvexMethod* method);
// Null past the count.
const TalvexType* TalvexMethodGetParamType(const TalvexMethod* method, uint32_t index);
const TalvexType* TalvexMethodGetReturnType(const TalvexMethod* method);
TalvexClass* TalvexMethodGetClass(const TalvexMethod* method);
uint32_t TalvexMethodGetFlags(const TalvexMethod* method);
bool TalvexMethodIsStatic(const TalvexMethod* method);
bool TalvexMethodIsGenericDefinition(const TalvexMethod* method);
bool TalvexMethodIsInflated(const TalvexMethod* method);
bool TalvexMethodHasAttribute(const TalvexMethod* method, const TalvexClass* attributeClass);

// ---- Class set-up and statics --------------------------------------------------------
// Runs the static constructor once (other threads wait for it; the thread running it
// passes straight through). A constructor that raised makes every later use raise
// System.TypeInitializationException.
void TalvexClassInit(TalvexClass* klass);
// The class's static data, after TalvexClassInit.
void* TalvexClassGetStaticData(TalvexClass* klass);

// ---- Metadata by index (compiled code) ------------------------------------------------
int32_t TalvexGetClassCount();
// Set up before it is returned; null when out of range.
TalvexClass* TalvexGetClassByTypeIndex(int32_t index);
const TalvexType* TalvexGetTypeByIndex(int32_t index);
int32_t TalvexGetMethodCount();
const TalvexMethod* TalvexGetMethodByIndex(int32_t index);
