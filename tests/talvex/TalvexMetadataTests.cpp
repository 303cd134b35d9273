// Classes, fields, methods and types as the registrations describe them.
#include <cstring>
#include "tests/talvex/TestClasses.h"

using TalvexMetadataTest = TalvexTest;

TEST_F(TalvexMetadataTest, ClassesAreFoundByImageNamespaceAndName)
{
    // The ".dll" ending is optional: both spellings lead to the same image, whose own name is
    // without it.
    TalvexImage* image = TalvexImageLoaded("Assembly-CSharp.dll");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image, TalvexImageLoaded("Assembly-CSharp"));
    EXPECT_STREQ(TalvexImageGetName(image), "Assembly-CSharp");
    EXPECT_EQ(TalvexImageLoaded("Missing.dll"), nullptr);

    TalvexClass* actor = TalvexClassFromName(image, "Game", "Actor");
    ASSERT_NE(actor, nullptr);
    // Lookup by name and lookup by C++ type must meet in one class object, since classes are
    // compared by pointer throughout these tests.
    EXPECT_EQ(actor, TalvexClassOf<TestActor>());
    EXPECT_STREQ(TalvexClassGetName(actor), "Actor");
    EXPECT_STREQ(TalvexClassGetNamespace(actor), "Game");
    EXPECT_EQ(TalvexClassGetImage(actor), image);
    EXPECT_EQ(TalvexClassGetParent(actor), TalvexGetObjectClass());
    // The chain of parents ends in null at System.Object, which a walk up the bases can use as its
    // stop.
    EXPECT_EQ(TalvexClassGetParent(TalvexGetObjectClass()), nullptr);
    EXPECT_EQ(TalvexClassGetInstanceSize(actor), sizeof(TestActor));
    EXPECT_EQ(TalvexClassGetParent(GameClass("Enemy")), actor);

    EXPECT_EQ(TalvexClassFromName(image, "Game", "Nobody"), nullptr);
    EXPECT_EQ(TalvexClassFromName(image, "System", "String"), nullptr);  // one image only
    EXPECT_EQ(CoreClass("System", "String"), TalvexGetStringClass());
    // The std::string on one side makes this compare the text; two char pointers would be compared
    // by address.
    EXPECT_TRUE(TalvexImageGetName(TalvexGetCorlib()) == std::string("mscorlib"));
    for (const char* name : { "Object", "ValueType", "Enum", "Array", "Type", "Exception", "Boolean", "Char", "SByte", "Byte",
                              "Int16", "UInt16", "Int32", "UInt32", "Int64", "UInt64", "Single", "Double", "IntPtr",
                              "NullReferenceException", "IndexOutOfRangeException", "ArrayTypeMismatchException",
                              "InvalidCastException", "OverflowException", "ArgumentException", "ArgumentNullException",
                              "MissingMethodException" })
        EXPECT_NE(CoreClass("System", name), nullptr) << name;
}

TEST_F(TalvexMetadataTest, FieldsAreListedInDeclarationOrderWithOffsetsAndTypes)
{
    // One row per field, where the row number is also the field's index in the class. Reordering
    // the registration of TestActor means reordering these rows.
    struct Expected { const char* name; size_t offset; int typeCode; uint32_t flags; TalvexClass* klass; };
    // The registered name can differ from the C++ member, as with title and "m_Title". An enum
    // such as team shares the value-type code with a struct, so only the class column tells them
    // apart.
    const Expected expected[] = {
        { "health", TALVEX_OFFSETOF(TestActor, health), kTalvexTypeI4, kTalvexFieldPublic, TalvexGetPrimitiveClass(kTalvexTypeI4) },
        { "speed", TALVEX_OFFSETOF(TestActor, speed), kTalvexTypeR4, kTalvexFieldPublic, TalvexGetPrimitiveClass(kTalvexTypeR4) },
        { "m_Title", TALVEX_OFFSETOF(TestActor, title), kTalvexTypeString, kTalvexFieldPrivate, TalvexGetStringClass() },
        { "position", TALVEX_OFFSETOF(TestActor, position), kTalvexTypeValueType, kTalvexFieldPublic, TalvexClassOf<TestVector3>() },
        { "target", TALVEX_OFFSETOF(TestActor, target), kTalvexTypeClass, kTalvexFieldPublic | kTalvexFieldNotSerialized, TalvexClassOf<TestActor>() },
        { "team", TALVEX_OFFSETOF(TestActor, team), kTalvexTypeValueType, kTalvexFieldPublic, GameClass("Team") },
    };
    TalvexClass* actor = TalvexClassOf<TestActor>();
    // Must stop the test on a mismatch, because the loop below uses the field at each index
    // without a null check.
    ASSERT_EQ(TalvexClassGetFieldCount(actor), std::size(expected));
    for (uint32_t i = 0; i < std::size(expected); ++i)
    {
        TalvexField* field = TalvexClassGetField(actor, i);
        // Adds the field's name to any failure in this pass, since the checks themselves do not
        // say which row they belong to.
        SCOPED_TRACE(expected[i].name);
        EXPECT_STREQ(TalvexFieldGetName(field), expected[i].name);
        EXPECT_EQ(TalvexFieldGetOffset(field), expected[i].offset);
        EXPECT_EQ(TalvexTypeGetCode(TalvexFieldGetType(field)), expected[i].typeCode);
        EXPECT_EQ(TalvexFieldGetFlags(field), expected[i].flags);
        EXPECT_EQ(TalvexTypeGetClass(TalvexFieldGetType(field)), expected[i].klass);
        EXPECT_EQ(TalvexFieldGetParent(field), actor);
    }
    // Six fields take the indexes 0 to 5, so 6 is the first one past the end and gives null
    // instead of failing.
    EXPECT_EQ(TalvexClassGetField(actor, 6), nullptr);

    // A derived class lists only its own fields; lookup by name also searches the bases.
    TalvexClass* enemy = TalvexClassOf<TestEnemy>();
    ASSERT_EQ(TalvexClassGetFieldCount(enemy), 1u);
    EXPECT_STREQ(TalvexFieldGetName(TalvexClassGetField(enemy, 0)), "angry");
    // An inherited field is found as the base's own field object, not as a copy made for the
    // derived class.
    EXPECT_EQ(TalvexClassGetFieldFromName(enemy, "health"), TalvexClassGetField(actor, 0));
    EXPECT_EQ(TalvexClassGetFieldFromName(enemy, "nothing"), nullptr);

    // Value-type field offsets count from the start of the boxed value.
    TalvexClass* vector = TalvexClassOf<TestVector3>();
    EXPECT_TRUE(TalvexClassIsValueType(vector));
    // The size is that of the boxed form: the object header plus the three-float value. Code that
    // wants the raw value's size has to leave the header out.
    EXPECT_EQ(TalvexClassGetInstanceSize(vector), sizeof(TalvexObject) + sizeof(TestVector3));
    // Field 1 is the second float, so it lies one float past the header.
    EXPECT_EQ(TalvexFieldGetOffset(TalvexClassGetField(vector, 1)), sizeof(TalvexObject) + sizeof(float));

    // Static fields are listed with the static flag and read from the class's static data.
    TalvexField* value = TalvexClassGetFieldFromName(TalvexClassOf<TestCounter>(), "value");
    ASSERT_NE(value, nullptr);
    // Compares the whole flag word, so a stray extra flag fails as well.
    EXPECT_EQ(TalvexFieldGetFlags(value), static_cast<uint32_t>(kTalvexFieldPublic | kTalvexFieldStatic));
}

TEST_F(TalvexMetadataTest, FieldValuesAreReadAndWrittenInPlace)
{
    TestActor* actor = Make<TestActor>();
    TalvexField* health = TalvexClassGetFieldFromName(actor->klass, "health");
    int32_t value = 0;
    // Copies the field into the caller's buffer, which must be of the field's own type; an int32_t
    // here for an int32_t field.
    TalvexFieldGetValue(actor, health, &value);
    EXPECT_EQ(value, 100);
    value = 7;
    // Setting takes the address of the new value, not the value itself.
    TalvexFieldSetValue(actor, health, &value);
    EXPECT_EQ(actor->health, 7);

    TestVector3 position = { 1.0f, 2.0f, 3.0f };
    // A struct field is written whole through one pointer; checking z, the last member, shows that
    // the copy reached the end.
    TalvexFieldSetValue(actor, TalvexClassGetFieldFromName(actor->klass, "position"), &position);
    EXPECT_EQ(actor->position.z, 3.0f);
}

TEST_F(TalvexMetadataTest, MethodsAreListedInDeclarationOrderWithSignatures)
{
    TalvexClass* actor = TalvexClassOf<TestActor>();
    // Registration order, which is also index order. The constructor is listed as a method like
    // the others, under its managed name ".ctor".
    const char* names[] = { ".ctor", "Heal", "Describe", "TakeDamage", "Move", "Rename", "Explode", "Attack", "Add", "Patrol" };
    ASSERT_EQ(TalvexClassGetMethodCount(actor), std::size(names));
    for (uint32_t i = 0; i < std::size(names); ++i)
        EXPECT_STREQ(TalvexMethodGetName(TalvexClassGetMethod(actor, i)), names[i]);

    // The last argument is the parameter count. Below, 0 finds nothing because Heal takes one
    // parameter, while -1 accepts any count.
    TalvexMethod* heal = TalvexClassGetMethodFromName(actor, "Heal", 1);
    ASSERT_NE(heal, nullptr);
    EXPECT_EQ(TalvexMethodGetClass(heal), actor);
    EXPECT_FALSE(TalvexMethodIsStatic(heal));
    EXPECT_EQ(TalvexMethodGetParamCount(heal), 1u);
    EXPECT_EQ(TalvexTypeGetCode(TalvexMethodGetParamType(heal, 0)), kTalvexTypeI4);
    // Heal has only parameter 0, so asking for 1 gives null.
    EXPECT_EQ(TalvexMethodGetParamType(heal, 1), nullptr);
    EXPECT_EQ(TalvexTypeGetCode(TalvexMethodGetReturnType(heal)), kTalvexTypeI4);
    EXPECT_EQ(TalvexClassGetMethodFromName(actor, "Heal", 0), nullptr);
    EXPECT_EQ(TalvexClassGetMethodFromName(actor, "Heal", -1), heal);

    TalvexMethod* add = TalvexClassGetMethodFromName(actor, "Add", 2);
    ASSERT_NE(add, nullptr);
    EXPECT_TRUE(TalvexMethodIsStatic(add));

    TalvexMethod* move = TalvexClassGetMethodFromName(actor, "Move", 1);
    EXPECT_EQ(TalvexTypeGetClass(TalvexMethodGetParamType(move, 0)), TalvexClassOf<TestVector3>());
    // A method returning nothing still has a return type, the void class, and not null.
    EXPECT_EQ(TalvexTypeGetClass(TalvexMethodGetReturnType(TalvexClassGetMethodFromName(actor, "Rename", 1))),
              TalvexGetPrimitiveClass(kTalvexTypeVoid));
    // The return type is checked by name here, which is the full managed name with its namespace.
    EXPECT_EQ(TalvexTypeGetName(TalvexMethodGetReturnType(TalvexClassGetMethodFromName(actor, "Patrol", 1))),
              "System.Collections.IEnumerator");
}

// A const reference cannot be written through, so it registers as the value it passes; only a
// reference that can be written is a managed by-ref parameter.
TEST_F(TalvexMetadataTest, AConstReferenceParameterRegistersAsItsValue)
{
    EXPECT_FALSE(TalvexTypeRefOf<const TestVector3&>().byRef);
    EXPECT_TRUE(TalvexTypeRefOf<TestVector3&>().byRef);
    // Dropping the reference must not change the class: both forms describe the same Vector3.
    EXPECT_EQ(TalvexTypeRefOf<const TestVector3&>().klass, TalvexTypeRefOf<TestVector3>().klass);
    // The rule holds for primitives as well as for structs.
    EXPECT_FALSE(TalvexTypeRefOf<const int32_t&>().byRef);
}

TEST_F(TalvexMetadataTest, CustomAttributesMatchTheirExactClass)
{
    TalvexClass* attribute = TalvexClassOf<TestSerializeField>();
    TalvexClass* actor = TalvexClassOf<TestActor>();
    EXPECT_TRUE(TalvexFieldHasAttribute(TalvexClassGetFieldFromName(actor, "health"), attribute));
    EXPECT_FALSE(TalvexFieldHasAttribute(TalvexClassGetFieldFromName(actor, "speed"), attribute));
    EXPECT_TRUE(TalvexFieldHasAttribute(TalvexClassGetFieldFromName(actor, "m_Title"), attribute));
    EXPECT_TRUE(TalvexMethodHasAttribute(TalvexClassGetMethodFromName(actor, "Rename", 1), attribute));
    EXPECT_FALSE(TalvexMethodHasAttribute(TalvexClassGetMethodFromName(actor, "Heal", 1), attribute));
    EXPECT_TRUE(TalvexClassHasAttribute(TalvexClassOf<TestEnemy>(), attribute));
    // Some of the actor's fields and methods carry the attribute, but that does not make the class
    // itself carry it.
    EXPECT_FALSE(TalvexClassHasAttribute(actor, attribute));
    // TestEnemy does have an attribute, yet asking with a different attribute class finds nothing,
    // as only the exact class counts.
    EXPECT_FALSE(TalvexClassHasAttribute(TalvexClassOf<TestEnemy>(), TalvexClassOf<TalvexAttributeObject>()));
}

TEST_F(TalvexMetadataTest, ClassKindsElementClassesAndTypeNames)
{
    TalvexClass* team = GameClass("Team");
    ASSERT_NE(team, nullptr);
    EXPECT_TRUE(TalvexClassIsEnum(team));
    EXPECT_TRUE(TalvexClassIsValueType(team));
    // For an enum the element class is the integer type beneath it, here Int32, which is why its
    // array elements take 4 bytes.
    EXPECT_EQ(TalvexClassGetElementClass(team), TalvexGetPrimitiveClass(kTalvexTypeI4));
    EXPECT_EQ(TalvexClassGetArrayElementSize(team), 4u);

    TalvexClass* damageable = TalvexClassOf<TestIDamageable>();
    EXPECT_TRUE(TalvexClassIsInterface(damageable));
    EXPECT_FALSE(TalvexClassIsValueType(TalvexClassOf<TestActor>()));
    // A class that is neither enum nor array is its own element class, so callers get no null to
    // handle.
    EXPECT_EQ(TalvexClassGetElementClass(TalvexClassOf<TestActor>()), TalvexClassOf<TestActor>());

    // One row per array class to build. References are stored as pointers whatever the object's
    // size, while value types are stored inline at their full size.
    struct Case { TalvexClass* element; uint32_t rank; const char* typeName; uint32_t elementSize; int typeCode; };
    const Case cases[] = {
        { TalvexClassOf<TestActor>(), 1, "Game.Actor[]", sizeof(void*), kTalvexTypeSzArray },
        { TalvexClassOf<TestVector3>(), 1, "Game.Vector3[]", sizeof(TestVector3), kTalvexTypeSzArray },
        { TalvexGetPrimitiveClass(kTalvexTypeI4), 1, "System.Int32[]", 4, kTalvexTypeSzArray },
        { TalvexGetPrimitiveClass(kTalvexTypeR8), 2, "System.Double[,]", 8, kTalvexTypeArray },
    };
    for (const Case& c : cases)
    {
        TalvexClass* arrayClass = TalvexArrayClassGet(c.element, c.rank);
        ASSERT_NE(arrayClass, nullptr);
        EXPECT_EQ(arrayClass, TalvexArrayClassGet(c.element, c.rank));  // made once
        EXPECT_EQ(TalvexTypeGetName(TalvexClassGetType(arrayClass)), c.typeName);
        EXPECT_EQ(TalvexClassGetElementClass(arrayClass), c.element);
        EXPECT_EQ(TalvexClassGetArrayElementSize(arrayClass), c.elementSize);
        EXPECT_EQ(TalvexTypeGetCode(TalvexClassGetType(arrayClass)), c.typeCode);
        EXPECT_EQ(TalvexClassGetRank(arrayClass), c.rank);
        // Every array class in the table hangs directly under Array, so Enemy[] does not have
        // Actor[] as its parent; covariance is settled by the assignability check instead.
        EXPECT_EQ(TalvexClassGetParent(arrayClass), TalvexClassOf<TalvexArray>());
    }
    EXPECT_EQ(TalvexTypeGetName(TalvexMethodGetParamType(TalvexClassGetMethodFromName(TalvexClassOf<TestActor>(), "Move", 1), 0)), "Game.Vector3");
}

TEST_F(TalvexMetadataTest, SubclassAndAssignabilityFollowBasesInterfacesAndArrayCovariance)
{
    TalvexClass* actor = TalvexClassOf<TestActor>();
    TalvexClass* enemy = TalvexClassOf<TestEnemy>();
    TalvexClass* damageable = TalvexClassOf<TestIDamageable>();
    EXPECT_TRUE(TalvexClassIsSubclassOf(enemy, actor, false));
    // A class counts as a subclass of itself, so a caller wanting a strict base test has to
    // compare for equality separately.
    EXPECT_TRUE(TalvexClassIsSubclassOf(enemy, enemy, false));
    EXPECT_FALSE(TalvexClassIsSubclassOf(actor, enemy, false));
    // The last argument decides whether interfaces are searched too; the same pair gives false
    // without it.
    EXPECT_TRUE(TalvexClassIsSubclassOf(TalvexClassOf<TestBoss>(), damageable, true));
    EXPECT_FALSE(TalvexClassIsSubclassOf(TalvexClassOf<TestBoss>(), damageable, false));
    EXPECT_FALSE(TalvexClassIsSubclassOf(TalvexGetStringClass(), damageable, true));

    // The target comes first and the source second: an Actor[] variable can take an Enemy[], but
    // not the other way round.
    EXPECT_TRUE(TalvexClassIsAssignableFrom(TalvexArrayClassGet(actor, 1), TalvexArrayClassGet(enemy, 1)));
    EXPECT_TRUE(TalvexClassIsAssignableFrom(TalvexArrayClassGet(TalvexGetObjectClass(), 1), TalvexArrayClassGet(enemy, 1)));
    EXPECT_FALSE(TalvexClassIsAssignableFrom(TalvexArrayClassGet(enemy, 1), TalvexArrayClassGet(actor, 1)));
    // Covariance stops at value types: an Int32[] holds raw numbers, not references, so it cannot
    // be seen as an Object[].
    EXPECT_FALSE(TalvexClassIsAssignableFrom(TalvexArrayClassGet(TalvexGetObjectClass(), 1),
                                             TalvexArrayClassGet(TalvexGetPrimitiveClass(kTalvexTypeI4), 1)));
}

TEST_F(TalvexMetadataTest, TypeObjectsAreMadeOncePerTypeAndLeadBack)
{
    TalvexClass* actor = TalvexClassOf<TestActor>();
    TalvexObject* typeObject = TalvexClassGetTypeObject(actor);
    ASSERT_NE(typeObject, nullptr);
    EXPECT_EQ(TalvexObjectGetClass(typeObject), CoreClass("System", "Type"));
    // One object per type, so managed code can compare types by reference.
    EXPECT_EQ(typeObject, TalvexClassGetTypeObject(actor));
    EXPECT_EQ(typeObject, TalvexTypeGetObject(TalvexClassGetType(actor)));
    EXPECT_EQ(TalvexClassFromTypeObject(typeObject), actor);
    // The by-ref form of a class is a type of its own and gets a separate type object.
    EXPECT_NE(TalvexTypeGetObject(&actor->byrefType), typeObject);
    EXPECT_EQ(TalvexClassGetTypeObject(nullptr), nullptr);
    EXPECT_EQ(TalvexClassFromTypeObject(nullptr), nullptr);
    // An object of another class is told apart and gives null instead of being read as a type.
    EXPECT_EQ(TalvexClassFromTypeObject(TalvexStringNew("not a type")), nullptr);
}

TEST_F(TalvexMetadataTest, ClassesAndMethodsByIndex)
{
    TalvexClass* actor = TalvexClassOf<TestActor>();
    // Going from a class to its index and back must return the same pointer.
    EXPECT_EQ(TalvexGetClassByTypeIndex(actor->typeIndex), actor);
    EXPECT_EQ(TalvexGetTypeByIndex(actor->typeIndex), TalvexClassGetType(actor));
    EXPECT_EQ(TalvexGetClassByTypeIndex(-1), nullptr);
    // Indexes run from 0 to count - 1, so the count itself is the first invalid one; it gives
    // null, as a negative index does.
    EXPECT_EQ(TalvexGetClassByTypeIndex(TalvexGetClassCount()), nullptr);

    TalvexMethod* heal = TalvexClassGetMethodFromName(actor, "Heal", 1);
    // Methods have an index of their own, separate from the class's typeIndex, with the same null
    // past the end.
    EXPECT_EQ(TalvexGetMethodByIndex(heal->index), heal);
    EXPECT_EQ(TalvexGetMethodByIndex(TalvexGetMethodCount()), nullptr);
}
