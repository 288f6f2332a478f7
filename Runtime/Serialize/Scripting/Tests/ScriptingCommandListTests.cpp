// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Command lists over a small managed assembly registered from C++, with a recording handler table: which fields
// a class's lists hold, in which order and shape, and how a list runs over an object.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Serialize/Scripting/ScriptingBinaryHandlers.h"
#include "Runtime/Serialize/Scripting/ScriptingCommandList.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/MemoryCacherReadBlocks.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
// SetUpTestSuite registers the loader under this name and SetUp opens the assembly by it, so both
// must use the same string.
constexpr const char kAssembly[] = "Game.CommandListTests.dll";

// Mirrors of the managed classes.
struct EngineObject : VelmirObject
{
    void* m_CachedPtr;
};
// Serves as the nested class and as the element of arrays and lists. The runtime sees Construct as
// the default constructor, so a test can tell a constructed instance from zeroed memory.
struct Leaf : VelmirObject // [Serializable] class
{
    int32_t value;
    // Registered as public but not serialized, so it stays out of the command lists. Reading data
    // can't set it, and a value of 1 means that Construct ran.
    int32_t constructed;
    void Construct();
};
// The pad is not registered as a managed field. It moves x to offset 4, so an address computed
// without the field's own offset would be wrong and would show in the execution test.
struct Inner // struct
{
    int32_t pad;
    int32_t x;
};
// The pad does the same here as in Inner: inner sits at offset 4, and x therefore lies 8 bytes
// into a Mid.
struct Mid // struct
{
    int32_t pad;
    Inner inner;
};
// Only FixedElementField is registered as a field. The other two elements are known to the runtime
// just through the class size: 12 bytes of 4-byte ints make three elements.
struct FixedInts // the compiler's buffer struct
{
    int32_t FixedElementField;
    int32_t rest[2];
};
struct Holder // struct with a fixed buffer
{
    FixedInts buffer;
};
// Holds one field for each rule of the list builder: kept, private, static, read-only, not
// serialized, dotted, delegate, dictionary, own class, enums, nested groups, arrays, lists and
// engine references. A new member needs a matching Field call in LoadAssembly and an entry in the
// expected lists if it is serialized.
struct Recorded : EngineObject
{
    // Belongs to the managed class RecordedBase, which has no mirror struct of its own.
    int32_t baseValue;
    int32_t pub;
    int32_t priv;
    int32_t kept;
    int32_t readOnly;
    int32_t notSerialized;
    int32_t dotted;
    VelmirObject* callback;
    VelmirObject* dictionary;
    VelmirObject* self;
    int32_t small;
    int64_t big;
    Holder holder;
    Mid mid;
    Leaf* leaf;
    VelmirArray* leaves;
    VelmirList* leafList;
    VelmirObject* target;
    int32_t last;
    void OnBefore();
    void OnAfter();
};
struct Exposed // [Serializable] generic struct: ExposedReference`1 and Other`1 share the layout
{
    int32_t exposedName;
};
struct Exposing : VelmirObject // [Serializable] class with generic struct fields
{
    Exposed exposed;
    Exposed other;
    int32_t plain;
};
struct Shy : VelmirObject // [Serializable, SerializePrivateVariables]
{
    int32_t hidden;
};
// Unlike Recorded, this class does not derive from the engine's Object, and that decides whether a
// field of the declaring class itself may stay in the list.
struct SelfRef : VelmirObject
{
    VelmirObject* next;
    int32_t v;
};
// One layout serves the nine managed classes Level0 to Level8. Each of the first eight refers to
// the next level in three ways, as a class, an array and a list. Level8 registers v alone.
struct Level : VelmirObject
{
    int32_t v;
    VelmirObject* next;
    VelmirArray* arr;
    VelmirList* list;
};
struct Deep : EngineObject
{
    Level* root;
};

struct Matrix
{
    float m[16];
};
struct Vec3
{
    float x, y, z;
};
// 12 bytes with an int as first element: three elements.
struct Fixed3
{
    int32_t FixedElementField;
    int32_t rest[2];
};
// 5 bytes with a byte as first element: five elements, a size that is no multiple of four and so
// makes the written form need padding.
struct Fixed5
{
    uint8_t FixedElementField;
    uint8_t rest[4];
};
struct Buffers
{
    Fixed3 three;
    Fixed5 five;
};
// The members stand in the order of the Field calls in LoadAssembly, which is the order of the
// binary form. Changing the order or a type shifts the byte positions 4, 48 and 140 that the tests
// patch.
struct Bytes : EngineObject
{
    bool flag;
    VelmirArray* bytes;
    int16_t shortValue;
    char16_t letter;
    VelmirString* text;
    VelmirString* nothing;
    VelmirArray* nullInts;
    VelmirList* numbers;
    Buffers buffers;
    Matrix matrix;
    VelmirArray* emptyLeaves;
    int32_t i;
    float f;
    Vec3 v;
    bool second;
    Leaf* leaf;
    VelmirObject* target;
};

// Gives the managed static field "shared" an address. The field is registered to show that statics
// are left out of the lists.
int32_t s_StaticField = 0;
// Filled by the managed callbacks themselves, while s_Log is filled by the handlers. Comparing the
// two shows that a logged callback command also reached the method.
std::vector<std::string> s_Calls;

void Recorded::OnBefore()
{
    s_Calls.push_back("OnBeforeSerialize");
}
void Recorded::OnAfter()
{
    s_Calls.push_back("OnAfterDeserialize");
}
void Leaf::Construct()
{
    constructed = 1;
}

// LoadAssembly fills these pointers when the assembly is opened. They refer to classes of the
// running runtime, so they must not be used before SetUp has opened the assembly or after TearDown
// has shut the runtime down.
struct TestClasses
{
    VelmirImage* image = nullptr;
    VelmirClass* object = nullptr;
    VelmirClass* scriptBehaviour = nullptr;
    VelmirClass* serializeField = nullptr;
    VelmirClass* serializePrivate = nullptr;
    VelmirClass* receiver = nullptr;
    VelmirClass* base = nullptr;
    VelmirClass* recorded = nullptr;
    VelmirClass* leaf = nullptr;
    VelmirClass* inner = nullptr;
    VelmirClass* mid = nullptr;
    VelmirClass* holder = nullptr;
    VelmirClass* shy = nullptr;
    VelmirClass* selfRef = nullptr;
    VelmirClass* deep = nullptr;
    VelmirClass* levels[9] = {};
    VelmirClass* leafList = nullptr;
    VelmirClass* matrix = nullptr;
    VelmirClass* vector3 = nullptr;
    VelmirClass* bytes = nullptr;
    VelmirClass* intList = nullptr;
    VelmirClass* exposedReference = nullptr; // the generic definition
    VelmirClass* exposing = nullptr;
};
// Global because the loader, the image test and MakeRecordingTable are plain functions that get no
// fixture.
TestClasses s_C;

const VelmirType* T(VelmirCorlibClass id)
{
    return VelmirCorlibType(id);
}
// Needs a running runtime, since it looks the class up in the loaded core library image.
VelmirClass* Corlib(const char* nameSpace, const char* name)
{
    return VelmirClassFromName(ScriptingGetCorlibImage(), nameSpace, name);
}
// Returns the type, ready for a Field call, whereas ListOf returns the class and its callers
// convert it. The 1 is the rank, so these are plain one-dimensional arrays.
const VelmirType* ArrayOf(VelmirClass* klass)
{
    return VelmirClassGetType(ScriptingArrayClassOf(klass, 1));
}
VelmirClass* ListOf(VelmirClass* klass)
{
    return VelmirGenericInstanceGet(Corlib("System.Collections.Generic", "List`1"), {VelmirClassGetType(klass)});
}

constexpr uint32_t kPublic = kVelmirFieldAttributePublic;
constexpr uint32_t kPrivate = kVelmirFieldAttributePrivate;
constexpr uint32_t kSerializable = kVelmirTypeAttributePublic | kVelmirTypeAttributeSerializable;

// Instances of the serializable generic structs: one int field.
VelmirClass* MakeExposed(VelmirClass* definition, std::span<const VelmirType* const> arguments)
{
    // Called back when an instance of a generic struct is requested. LoadAssembly sets it as the
    // maker of both generic definitions. The class goes into the definition's image, and
    // genericDefinition links it back, which is what tells an ExposedReference`1 instance from an
    // Other`1 instance, as their layouts are equal.
    VelmirClass* klass = VelmirImageAddClass(VelmirClassGetImage(definition), {.kind = kVelmirClassKindValueType,
                                                                               .size = sizeof(Exposed),
                                                                               .flags = kSerializable,
                                                                               .genericDefinition = definition,
                                                                               .genericArguments = arguments});
    VelmirClassBuilder(klass).Field("exposedName", T(kVelmirCorlibInt32), offsetof(Exposed, exposedName));
    return klass;
}

// Classes are made in order of dependency: a class must exist before it can be a parent, a field
// type, an element type or a generic argument. Within a builder chain, Attribute marks the field
// added just before it, so the order of the calls matters there too.
void LoadAssembly(VelmirImage* image)
{
    TestClasses& c = s_C;
    c.image = image;
    c.object = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "Object", .size = sizeof(EngineObject)});
    VelmirClassBuilder(c.object).Field("m_CachedPtr", T(kVelmirCorlibIntPtr), &EngineObject::m_CachedPtr, kPrivate);
    c.scriptBehaviour = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "ScriptBehaviour", .parent = c.object, .size = sizeof(EngineObject)});
    VelmirClass* attribute = Corlib("System", "Attribute");
    // The attribute classes add no fields, so they take over the instance size of
    // System.Attribute.
    c.serializeField = VelmirImageAddClass(
        image,
        {.nameSpace = "KorvaEngine", .name = "SerializeField", .parent = attribute, .size = VelmirClassInstanceSize(attribute)});
    c.serializePrivate = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                     .name = "SerializePrivateVariables",
                                                     .parent = attribute,
                                                     .size = VelmirClassInstanceSize(attribute)});
    // The two method names must match those that SetUp looks up on this interface and those that
    // Recorded registers, or the callbacks would not be found.
    c.receiver = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "ISerializationCallbackReceiver", .kind = kVelmirClassKindInterface});
    VelmirClassBuilder(c.receiver)
        .AbstractMethod("OnBeforeSerialize", T(kVelmirCorlibVoid), {})
        .AbstractMethod("OnAfterDeserialize", T(kVelmirCorlibVoid), {});

    c.leaf = VelmirImageAddClass(image, {.nameSpace = "Game", .name = "Leaf", .size = sizeof(Leaf), .flags = kSerializable});
    // The constructed field is public, so it is the not-serialized flag alone that keeps it out.
    VelmirClassBuilder(c.leaf)
        .Field("value", T(kVelmirCorlibInt32), &Leaf::value)
        .Field("constructed", T(kVelmirCorlibInt32), &Leaf::constructed, kVelmirFieldAttributeNotSerialized | kPublic)
        .Method<&Leaf::Construct>(".ctor", T(kVelmirCorlibVoid), {});
    c.inner = VelmirImageAddClass(
        image,
        {.nameSpace = "Game", .name = "Inner", .kind = kVelmirClassKindValueType, .size = sizeof(Inner), .flags = kSerializable});
    VelmirClassBuilder(c.inner).Field("x", T(kVelmirCorlibInt32), offsetof(Inner, x));
    c.mid = VelmirImageAddClass(
        image,
        {.nameSpace = "Game", .name = "Mid", .kind = kVelmirClassKindValueType, .size = sizeof(Mid), .flags = kSerializable});
    VelmirClassBuilder(c.mid).Field("inner", VelmirClassGetType(c.inner), offsetof(Mid, inner));
    // The buffer struct carries no serializable flag. The FixedBufferAttribute on the field of the
    // holder, set below, marks it as a fixed buffer.
    VelmirClass* fixedInts = VelmirImageAddClass(
        image,
        {.nameSpace = "Game", .name = "<buffer>e__FixedBuffer", .kind = kVelmirClassKindValueType, .size = sizeof(FixedInts)});
    VelmirClassBuilder(fixedInts).Field("FixedElementField", T(kVelmirCorlibInt32), offsetof(FixedInts, FixedElementField));
    c.holder = VelmirImageAddClass(image, {.nameSpace = "Game",
                                           .name = "Holder",
                                           .kind = kVelmirClassKindValueType,
                                           .size = sizeof(Holder),
                                           .flags = kSerializable});
    VelmirClassBuilder(c.holder)
        .Field("buffer", VelmirClassGetType(fixedInts), offsetof(Holder, buffer))
        .Attribute(Corlib("System.Runtime.CompilerServices", "FixedBufferAttribute"));

    // No enumBase is given here, which leaves the enum on Int32. It can therefore use the Int32
    // handler, while the Int64 enum below is refused with a warning.
    VelmirClass* smallEnum = VelmirImageAddClass(image, {.nameSpace = "Game", .name = "Small", .kind = kVelmirClassKindEnum});
    VelmirClass* bigEnum = VelmirImageAddClass(image, {.nameSpace = "Game",
                                                       .name = "Big",
                                                       .kind = kVelmirClassKindEnum,
                                                       .enumBase = VelmirClassFromType(T(kVelmirCorlibInt64))});
    VelmirClass* callback = VelmirImageAddClass(image, {.nameSpace = "Game",
                                                        .name = "Callback",
                                                        .parent = Corlib("System", "MulticastDelegate"),
                                                        .size = VelmirClassInstanceSize(Corlib("System", "MulticastDelegate"))});
    VelmirClass* dictionary = VelmirGenericInstanceGet(Corlib("System.Collections.Generic", "Dictionary`2"),
                                                       {T(kVelmirCorlibString), T(kVelmirCorlibString)});
    c.leafList = ListOf(c.leaf);

    // The mirror keeps baseValue inside Recorded, so the base class is registered with Recorded's
    // full size and a member pointer into Recorded.
    c.base = VelmirImageAddClass(
        image, {.nameSpace = "Game", .name = "RecordedBase", .parent = c.scriptBehaviour, .size = sizeof(Recorded)});
    VelmirClassBuilder(c.base).Field("baseValue", T(kVelmirCorlibInt32), &Recorded::baseValue);
    c.recorded =
        VelmirImageAddClass(image, {.nameSpace = "Game", .name = "Recorded", .parent = c.base, .size = sizeof(Recorded)});
    // The tests expect the kept fields in exactly this order. "kept" and "priv" are both private
    // and differ in the SerializeField attribute that follows "kept". "self" can name its own
    // class because that class was added above, before its fields.
    VelmirClassBuilder(c.recorded)
        .Field("pub", T(kVelmirCorlibInt32), &Recorded::pub)
        .Field("priv", T(kVelmirCorlibInt32), &Recorded::priv, kPrivate)
        .Field("kept", T(kVelmirCorlibInt32), &Recorded::kept, kPrivate)
        .Attribute(c.serializeField)
        .StaticField("shared", T(kVelmirCorlibInt32), &s_StaticField)
        .Field("readOnly", T(kVelmirCorlibInt32), &Recorded::readOnly, kPublic | kVelmirFieldAttributeInitOnly)
        .Field("notSerialized", T(kVelmirCorlibInt32), &Recorded::notSerialized, kPublic | kVelmirFieldAttributeNotSerialized)
        .Field("with.dot", T(kVelmirCorlibInt32), &Recorded::dotted)
        .Field("callback", VelmirClassGetType(callback), &Recorded::callback)
        .Field("dictionary", VelmirClassGetType(dictionary), &Recorded::dictionary)
        .Field("self", VelmirClassGetType(c.recorded), &Recorded::self)
        .Field("small", VelmirClassGetType(smallEnum), &Recorded::small)
        .Field("big", VelmirClassGetType(bigEnum), &Recorded::big)
        .Field("holder", VelmirClassGetType(c.holder), &Recorded::holder)
        .Field("mid", VelmirClassGetType(c.mid), &Recorded::mid)
        .Field("leaf", VelmirClassGetType(c.leaf), &Recorded::leaf)
        .Field("leaves", ArrayOf(c.leaf), &Recorded::leaves)
        .Field("leafList", VelmirClassGetType(c.leafList), &Recorded::leafList)
        .Field("target", VelmirClassGetType(c.object), &Recorded::target)
        .Field("last", T(kVelmirCorlibInt32), &Recorded::last)
        .Method<&Recorded::OnBefore>("OnBeforeSerialize", T(kVelmirCorlibVoid), {})
        .Method<&Recorded::OnAfter>("OnAfterDeserialize", T(kVelmirCorlibVoid), {})
        .Implements(c.receiver);

    // The field has no attribute of its own. The attribute on the class is what lets the private
    // field in.
    c.shy = VelmirImageAddClass(image, {.nameSpace = "Game", .name = "Shy", .size = sizeof(Shy), .flags = kSerializable});
    VelmirClassBuilder(c.shy)
        .Field("hidden", T(kVelmirCorlibInt32), offsetof(Shy, hidden), kPrivate)
        .ClassAttribute(c.serializePrivate);
    c.selfRef =
        VelmirImageAddClass(image, {.nameSpace = "Game", .name = "SelfRef", .size = sizeof(SelfRef), .flags = kSerializable});
    VelmirClassBuilder(c.selfRef)
        .Field("next", VelmirClassGetType(c.selfRef), offsetof(SelfRef, next))
        .Field("v", T(kVelmirCorlibInt32), offsetof(SelfRef, v));

    static const char* const kLevelNames[] = {"Level0", "Level1", "Level2", "Level3", "Level4",
                                              "Level5", "Level6", "Level7", "Level8"};
    // Built from the last level to the first, since level i needs the finished class of level i +
    // 1 for its three reference fields.
    for (int i = 8; i >= 0; --i)
    {
        c.levels[i] = VelmirImageAddClass(
            image, {.nameSpace = "Game", .name = kLevelNames[i], .size = sizeof(Level), .flags = kSerializable});
        VelmirClassBuilder builder(c.levels[i]);
        builder.Field("v", T(kVelmirCorlibInt32), offsetof(Level, v));
        // Level8 gets no reference fields, so the chain ends there and the type graph has no
        // cycle. The depth limit has to cut it off one level earlier.
        if (i < 8)
        {
            builder.Field("next", VelmirClassGetType(c.levels[i + 1]), offsetof(Level, next))
                .Field("arr", ArrayOf(c.levels[i + 1]), offsetof(Level, arr))
                .Field("list", VelmirClassGetType(ListOf(c.levels[i + 1])), offsetof(Level, list));
        }
    }
    c.matrix = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "Matrix4x4", .kind = kVelmirClassKindValueType, .size = sizeof(Matrix)});
    VelmirClassBuilder(c.matrix).Field("m", T(kVelmirCorlibSingle), 0); // layout only: 16 floats
    c.vector3 = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "Vector3", .kind = kVelmirClassKindValueType, .size = sizeof(Vec3)});
    VelmirClassBuilder(c.vector3)
        .Field("x", T(kVelmirCorlibSingle), offsetof(Vec3, x))
        .Field("y", T(kVelmirCorlibSingle), offsetof(Vec3, y))
        .Field("z", T(kVelmirCorlibSingle), offsetof(Vec3, z));
    // The two buffers differ in element size and count: 12 bytes of ints give three elements and 5
    // bytes give five. Neither length is stated anywhere but in the class size.
    VelmirClass* fixed3 = VelmirImageAddClass(
        image, {.nameSpace = "Game", .name = "<three>e__FixedBuffer", .kind = kVelmirClassKindValueType, .size = sizeof(Fixed3)});
    VelmirClassBuilder(fixed3).Field("FixedElementField", T(kVelmirCorlibInt32), 0);
    VelmirClass* fixed5 = VelmirImageAddClass(
        image, {.nameSpace = "Game", .name = "<five>e__FixedBuffer", .kind = kVelmirClassKindValueType, .size = sizeof(Fixed5)});
    VelmirClassBuilder(fixed5).Field("FixedElementField", T(kVelmirCorlibByte), 0);
    VelmirClass* buffers = VelmirImageAddClass(image, {.nameSpace = "Game",
                                                       .name = "Buffers",
                                                       .kind = kVelmirClassKindValueType,
                                                       .size = sizeof(Buffers),
                                                       .flags = kSerializable});
    VelmirClass* fixedAttribute = Corlib("System.Runtime.CompilerServices", "FixedBufferAttribute");
    VelmirClassBuilder(buffers)
        .Field("three", VelmirClassGetType(fixed3), offsetof(Buffers, three))
        .Attribute(fixedAttribute)
        .Field("five", VelmirClassGetType(fixed5), offsetof(Buffers, five))
        .Attribute(fixedAttribute);
    c.intList = VelmirGenericInstanceRegister(Corlib("System.Collections.Generic", "List`1"), {T(kVelmirCorlibInt32)});
    c.exposedReference = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                     .name = "ExposedReference`1",
                                                     .kind = kVelmirClassKindValueType,
                                                     .size = sizeof(Exposed),
                                                     .flags = kSerializable,
                                                     .genericParameterCount = 1});
    // The maker has to be in place before Exposing asks for an instance further down, because
    // MakeExposed creates that class and its field.
    VelmirGenericSetMaker(c.exposedReference, &MakeExposed);
    // Same size, flags and maker as ExposedReference`1, so the definition is the one thing by
    // which the builder can tell the two apart.
    VelmirClass* otherGeneric = VelmirImageAddClass(image, {.nameSpace = "Game",
                                                            .name = "Other`1",
                                                            .kind = kVelmirClassKindValueType,
                                                            .size = sizeof(Exposed),
                                                            .flags = kSerializable,
                                                            .genericParameterCount = 1});
    VelmirGenericSetMaker(otherGeneric, &MakeExposed);
    c.exposing =
        VelmirImageAddClass(image, {.nameSpace = "Game", .name = "Exposing", .size = sizeof(Exposing), .flags = kSerializable});
    VelmirClassBuilder(c.exposing)
        .Field("exposed", VelmirClassGetType(VelmirGenericInstanceRegister(c.exposedReference, {VelmirClassGetType(c.leaf)})),
               &Exposing::exposed)
        .Field("other", VelmirClassGetType(VelmirGenericInstanceRegister(otherGeneric, {VelmirClassGetType(c.leaf)})),
               &Exposing::other)
        .Field("plain", T(kVelmirCorlibInt32), &Exposing::plain);
    c.bytes =
        VelmirImageAddClass(image, {.nameSpace = "Game", .name = "Bytes", .parent = c.scriptBehaviour, .size = sizeof(Bytes)});
    // The order of these calls gives the order in the binary form. Narrow values stand in front of
    // wider ones so that padding is exercised, and string, array and nested fields each come in an
    // empty or null variant.
    VelmirClassBuilder(c.bytes)
        .Field("flag", T(kVelmirCorlibBoolean), &Bytes::flag)
        .Field("bytes", ArrayOf(VelmirClassFromType(T(kVelmirCorlibByte))), &Bytes::bytes)
        .Field("shortValue", T(kVelmirCorlibInt16), &Bytes::shortValue)
        .Field("letter", T(kVelmirCorlibChar), &Bytes::letter)
        .Field("text", T(kVelmirCorlibString), &Bytes::text)
        .Field("nothing", T(kVelmirCorlibString), &Bytes::nothing)
        .Field("nullInts", ArrayOf(VelmirClassFromType(T(kVelmirCorlibInt32))), &Bytes::nullInts)
        .Field("numbers", VelmirClassGetType(c.intList), &Bytes::numbers)
        .Field("buffers", VelmirClassGetType(buffers), &Bytes::buffers)
        .Field("matrix", VelmirClassGetType(c.matrix), &Bytes::matrix)
        .Field("emptyLeaves", ArrayOf(c.leaf), &Bytes::emptyLeaves)
        .Field("i", T(kVelmirCorlibInt32), &Bytes::i)
        .Field("f", T(kVelmirCorlibSingle), &Bytes::f)
        .Field("v", VelmirClassGetType(c.vector3), &Bytes::v)
        .Field("second", T(kVelmirCorlibBoolean), &Bytes::second)
        .Field("leaf", VelmirClassGetType(c.leaf), &Bytes::leaf)
        .Field("target", VelmirClassGetType(c.object), &Bytes::target);

    c.deep = VelmirImageAddClass(image, {.nameSpace = "Game", .name = "Deep", .parent = c.scriptBehaviour, .size = sizeof(Deep)});
    VelmirClassBuilder(c.deep).Field("root", VelmirClassGetType(c.levels[0]), &Deep::root);
}

// The recording table: every function logs "<field>:<kind>"; the Int32 functions also note the value they see.
std::vector<std::string> s_Log;
// Holds the field addresses that RecordField computed, in execution order. The execution test
// searches them for a deeply nested field.
std::vector<uint8_t*> s_Addresses;

// Callback commands carry no field name, and building a std::string from a null pointer is
// undefined, so a null name becomes an empty string.
std::string Name(const ScriptingCommand& command)
{
    return command.fieldName != nullptr ? command.fieldName : "";
}
// The log entry is made in any case, but the address is taken only where there is an object, since
// without data there is no base to add the offset to.
void RecordField(const ScriptingCommand& command, CommandCallContext& context)
{
    s_Log.push_back(Name(command) + ":field");
    if (context.data != nullptr)
        s_Addresses.push_back(GetFieldAddress(context, command.offset));
}
// Records that an array was reached without looking at its elements. It also stands in for arrays
// of engine object references.
void RecordArray(const ScriptingCommand& command, CommandCallContext&)
{
    s_Log.push_back(Name(command) + ":array");
}
void RecordFixed(const ScriptingCommand& command, CommandCallContext&)
{
    s_Log.push_back(Name(command) + ":fixed");
}
void RecordObject(const ScriptingCommand& command, CommandCallContext&)
{
    s_Log.push_back(Name(command) + ":object");
}
// Picks the log text from the command's flag and not from the transfer direction. With this table
// both callbacks therefore run in one pass, before and after the fields. The binary tables behave
// differently and are tested further down.
void RecordCallback(const ScriptingCommand& command, CommandCallContext& context)
{
    s_Log.push_back(command.isBeforeSerialize ? "callback:before" : "callback:after");
    if (context.data != nullptr)
        VelmirRuntimeInvoke(command.method, context.data, nullptr, nullptr);
}
// Runs the commands of a nested struct or class on its own context. GetNestedObjectContext
// supplies the address of the nested value and makes an instance where a class field is null.
void RunNested(const ScriptingCommand& command, CommandCallContext& context)
{
    s_Log.push_back(Name(command) + ":nested");
    // Takes the group's commands out of the outer iteration. Without this step the outer loop
    // would run them a second time, with the fields of the nested class applied to the outer
    // object.
    CommandIterator sub = TakeSubCommands(command, context);
    ExecuteCommandRangeWith(sub, context.transfer, GetNestedObjectContext(command, context));
}
// Works on the array that RunArrayField put into the slot, running the same group of commands once
// for each element.
void RunNestedArray(const ScriptingCommand& command, CommandCallContext& context)
{
    s_Log.push_back(Name(command) + ":nestedArray");
    // This has to come before the early return below: even for a null array the outer loop must
    // resume behind the group. A null leafList therefore logs "leafList:nestedArray" and goes
    // straight on to "target".
    CommandIterator sub = TakeSubCommands(command, context);
    ManagedArraySlot* slot = context.slot;
    if (slot == nullptr || slot->array == nullptr)
        return;
    ArrayElementCursor cursor;
    cursor.Init(slot, command.valueClass, sub.begin, static_cast<uint32_t>(sub.total));
    for (cursor.index = 0; cursor.index < slot->length; ++cursor.index)
    {
        // Select prepares commands and elementContext for the current index, so it must come
        // before they are used. Each element starts again at the first command of the group, and
        // two leaves log "value:field" twice.
        cursor.Select();
        ExecuteCommandRangeWith(cursor.commands, context.transfer, cursor.elementContext);
    }
}
// Fetches the array behind an array or list field and hands it to the element function through the
// slot. SetArray is not called, so the field keeps the array it had, and a null field stays null.
void RunArrayField(const ScriptingCommand& command, CommandCallContext& context)
{
    ScriptingArrayFieldAccessor accessor;
    accessor.Init(context, command);
    ManagedArraySlot slot = accessor.GetArray();
    if (command.elementFn == nullptr)
        return;
    // The changed slot goes into a copy, so the caller's context doesn't keep a pointer to the
    // local slot after the return.
    CommandCallContext elementContext = context;
    elementContext.slot = &slot;
    command.elementFn(command, elementContext);
    context.iterator->current = elementContext.iterator->current;
}

// The caller owns the table and TearDown deletes it. The runtime must be up and the assembly open,
// because the records name core library classes and s_C.object.
BuiltinHandlerTable* MakeRecordingTable()
{
    BuiltinHandlerTable* table = new BuiltinHandlerTable();
    ClearBuiltinTypeHandlers(*table);
    // Of the built-in types only Boolean, Char and Int32 get a record. The Int32 one also serves
    // enums on Int32, such as the field "small".
    AddBuiltinTypeHandler(*table,
                          {VelmirClassFromType(T(kVelmirCorlibBoolean)), &RecordField, &RecordArray, &RecordFixed, 0x100, false});
    AddBuiltinTypeHandler(
        *table, {VelmirClassFromType(T(kVelmirCorlibChar)), &RecordField, &RecordArray, &RecordFixed, 0x2000000, false});
    AddBuiltinTypeHandler(*table,
                          {VelmirClassFromType(T(kVelmirCorlibInt32)), &RecordField, &RecordArray, &RecordFixed, 0, false});
    table->callbackFn = &RecordCallback;
    table->arrayFieldFn = &RunArrayField;
    table->nestedHandler = {nullptr, &RunNested, &RunNestedArray, nullptr, 0, false};
    // The record names the engine base class, yet it also applies to fields of derived classes:
    // "self", of type Recorded, ends up at RecordObject.
    table->objectHandler = {s_C.object, &RecordObject, &RecordArray, nullptr, 0, true};
    return table;
}

// Limits script classes to the test assembly, so classes from the core library do not count as
// script classes.
bool IsTestImage(ScriptingImagePtr image)
{
    return image == s_C.image;
}

struct LogLine
{
    int mode;
    std::string message;
};
std::vector<LogLine> s_Messages;
// Builders on several threads log their warnings at once.
std::mutex s_MessagesMutex;
// Appends under the lock and copies the message, so the text can be checked after the logging call
// has returned.
void RecordLogMessage(const LogMessageRecord& record, int, bool)
{
    std::lock_guard<std::mutex> lock(s_MessagesMutex);
    s_Messages.push_back({record.mode, record.message});
}

// Each test gets a fresh runtime with the test assembly open, services that point at the fixture's
// class tables, and the recording table in place of the registered ones. The registries and logs
// are process-wide, so whatever SetUp puts in, TearDown has to take back.
class ScriptingCommandListTest : public testing::Test
{
protected:
    // Runs once for each suite, and ScriptingBinaryTransferTest inherits it. The static flag keeps
    // the second suite from registering the assembly again.
    static void SetUpTestSuite()
    {
        static bool registered = false; // loaders stay registered across runtime restarts
        if (!registered)
            VelmirRegisterAssembly(kAssembly, &LoadAssembly);
        registered = true;
    }

    // The order is fixed by dependencies: the runtime first, then the assembly, which fills s_C,
    // then the class tables made from s_C, and then the handler table, which needs the classes as
    // well.
    void SetUp() override
    {
        const char* arguments[] = {""};
        ASSERT_NE(ScriptingRuntimeInitialize("Data/Managed", "Data/Managed", 1, arguments), nullptr);
        ASSERT_NE(ScriptingDomainOpenAssembly(ScriptingGetCurrentDomain(), kAssembly), nullptr);
        CommonScriptingClasses& common = m_Common;
        // Entries not set below stay null, which means that the class is not known. Tests set
        // further ones where they need them, such as m_Core.exposedReference.
        std::memset(&common, 0, sizeof(common));
        common.fixedBufferAttribute = Corlib("System.Runtime.CompilerServices", "FixedBufferAttribute");
        common.multicastDelegate = Corlib("System", "MulticastDelegate");
        common.systemObject = Corlib("System", "Object");
        common.valueType = Corlib("System", "ValueType");
        std::memset(&m_Core, 0, sizeof(m_Core));
        m_Core.object = s_C.object;
        m_Core.scriptBehaviour = s_C.scriptBehaviour;
        m_Core.serializeField = s_C.serializeField;
        m_Core.serializePrivateVariables = s_C.serializePrivate;
        m_Core.iSerializationCallbackReceiver = s_C.receiver;
        // Looked up on the interface and not on Recorded, so the entries hold for any class that
        // implements it.
        m_Core.iSerializationCallbackReceiverOnBeforeSerialize = ScriptingFindMethodByName(s_C.receiver, "OnBeforeSerialize");
        m_Core.iSerializationCallbackReceiverOnAfterDeserialize = ScriptingFindMethodByName(s_C.receiver, "OnAfterDeserialize");
        ScriptingSerializationServices services;
        services.isScriptAssemblyImage = &IsTestImage;
        // These point into the fixture, so the services must be withdrawn in TearDown before the
        // fixture is destroyed.
        services.coreClasses = &m_Core;
        services.commonClasses = &m_Common;
        SetScriptingSerializationServices(&services);
        // Saves all ten kinds although fewer are replaced below. The cache test also replaces kind
        // 9 and restores it from here.
        for (int kind = 0; kind < 10; ++kind)
            m_SavedTables[kind] = GetBuiltinHandlerTable(static_cast<CommandListKey>(kind));
        m_Table = MakeRecordingTable();
        // A kind is a single byte while a list key has two: the key 263, or 0x107, which the cache
        // test expects, has kind 7.
        for (uint8_t kind : {1, 3, 5, 6, 7})
            RegisterBuiltinHandlerTable(kind, m_Table);
        // These are globals that outlive a test, so they still hold the entries of the test
        // before.
        s_Log.clear();
        s_Addresses.clear();
        s_Calls.clear();
        s_Messages.clear();
        EngineCallbacks::Get().logMessage.Register(&RecordLogMessage);
    }

    // The saved tables go back before m_Table is deleted, so the registry doesn't keep a pointer
    // to freed memory. The runtime goes last, since the steps before it still deal with data about
    // its classes.
    void TearDown() override
    {
        EngineCallbacks::Get().logMessage.Unregister(&RecordLogMessage);
        for (uint8_t kind : {1, 3, 5, 6, 7})
            RegisterBuiltinHandlerTable(kind, m_SavedTables[kind]);
        delete m_Table;
        SetScriptingSerializationServices(nullptr);
        ScriptingRuntimeShutdown();
    }

    // Builds a list with the recording table, without the cache, and returns its field names in
    // order. The callback commands have no name and appear as "<before>" and "<after>". Pass out
    // to look at the commands themselves.
    std::vector<std::string> Build(VelmirClass* klass, CommandListKey key, ScriptingCommandList* out = nullptr)
    {
        ScriptingCommandList list(kMemDynamicArray);
        CommandListBuildContext context;
        context.klass = klass;
        context.coreClasses = &m_Core;
        context.key = key;
        context.table = m_Table;
        // Starts at false for each call, so a depth warning in one build does not affect the next.
        bool depthError = false;
        BuildCommandList(context, list, depthError, false, nullptr);
        std::vector<std::string> names;
        for (const ScriptingCommand& command : list)
            names.push_back(command.fieldName != nullptr ? command.fieldName
                                                         : (command.isBeforeSerialize ? "<before>" : "<after>"));
        // The list is local, so the caller gets a copy.
        if (out != nullptr)
            *out = list;
        return names;
    }

    CommonScriptingClasses m_Common;
    CoreScriptingClasses m_Core;
    BuiltinHandlerTable* m_SavedTables[10] = {};
    BuiltinHandlerTable* m_Table = nullptr;
};

// Nested groups are stored flat: the command of the group comes first and its members follow, so
// "mid", "inner" and "x" stand next to each other, as do "leaf" and "value".
TEST_F(ScriptingCommandListTest, FieldRulesKeepSerializedFieldsInOrderWithCallbacksFirstAndLast)
{
    ScriptingCommandList list(kMemDynamicArray);
    const std::vector<std::string> names = Build(s_C.recorded, kCommandKindBinaryRead, &list);
    // Base class fields first; no engine base class fields; static, read-only, not-serialized, dotted, delegate,
    // dictionary and a private field without the attribute are left out; the own-class field stays because the
    // class derives from KorvaEngine.Object; the 64-bit enum is left out.
    const std::vector<std::string> expected = {"<before>", "baseValue", "pub",   "kept",   "self", "small",  "holder",
                                               "buffer",   "mid",       "inner", "x",      "leaf", "value",  "leaves",
                                               "value",    "leafList",  "value", "target", "last", "<after>"};
    EXPECT_EQ(names, expected);

    // Returns the first match, so it suits names that occur once. "value" occurs three times in
    // this list. A missing name fails the test but still returns a command, which lets the other
    // checks run.
    auto find = [&](const char* name) -> const ScriptingCommand&
    {
        for (const ScriptingCommand& command : list)
            if (command.fieldName != nullptr && std::strcmp(command.fieldName, name) == 0)
                return command;
        static ScriptingCommand none;
        ADD_FAILURE() << name;
        return none;
    };
    EXPECT_EQ(find("small").fn, &RecordField); // Int32 enum uses the Int32 record
    EXPECT_EQ(find("self").fn, &RecordObject);
    // The holder's single sub-command is its buffer.
    EXPECT_EQ(find("holder").subCommandCount, 1u);
    EXPECT_EQ(find("buffer").fn, &RecordFixed);
    EXPECT_EQ(find("buffer").metaFlags, 0x8000000u);
    EXPECT_EQ(find("buffer").valueClass, VelmirClassFromType(T(kVelmirCorlibInt32)));
    // Counts the whole group and not just the direct members: "inner" and the "x" inside it make
    // two. This is the number of commands that the outer loop has to skip.
    EXPECT_EQ(find("mid").subCommandCount, 2u);
    // Array fields use two functions: fn fetches the array from the field, and elementFn then runs
    // over the elements.
    EXPECT_EQ(find("leaves").fn, &RunArrayField);
    EXPECT_EQ(find("leaves").elementFn, &RunNestedArray);
    EXPECT_STREQ(find("leaves").elementClassName, "Leaf");
    // For a list the value class is the element class and not List`1, so arrays and lists of Leaf
    // share their element handling.
    EXPECT_EQ(find("leafList").valueClass, s_C.leaf);
    EXPECT_EQ(find("leafList").subCommandCount, 1u);

    bool loggedEnum = false;
    // Other messages may have been logged as well, so it is enough that one of them contains the
    // text.
    for (const LogLine& line : s_Messages)
        loggedEnum |=
            line.message.find("Unsupported enum type 'Int64' used for field 'big' in class 'Recorded'") != std::string::npos;
    EXPECT_TRUE(loggedEnum);
}

// Of the generic structs only the exposed-reference class is serialized as a nested group, and only while the
// core class table knows it.
TEST_F(ScriptingCommandListTest, GenericStructFieldsAreNestedOnlyForTheExposedReferenceClass)
{
    m_Core.exposedReference = s_C.exposedReference;
    ScriptingCommandList list(kMemDynamicArray);
    // "other" has the same layout and flags as "exposed" and is still missing, so the generic
    // definition makes the difference.
    EXPECT_EQ(Build(s_C.exposing, kCommandKindBinaryRead, &list), (std::vector<std::string>{"exposed", "exposedName", "plain"}));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].fn, &RunNested);
    EXPECT_EQ(list[0].subCommandCount, 1u);
    EXPECT_EQ(list[0].typeCode, static_cast<uint32_t>(kVelmirTypeGenericInstance));

    // With the entry cleared, the group goes together with its member "exposedName", and the list
    // keeps no command without its parent.
    m_Core.exposedReference = nullptr;
    EXPECT_EQ(Build(s_C.exposing, kCommandKindBinaryRead), std::vector<std::string>{"plain"});
}

TEST_F(ScriptingCommandListTest, PrivateFieldsOfAClassWithSerializePrivateVariablesAndSelfTypedFields)
{
    // The private field carries no SerializeField attribute, so the attribute on the class must
    // have let it in.
    EXPECT_EQ(Build(s_C.shy, kCommandKindBinaryRead), std::vector<std::string>{"hidden"});
    // A field of its own declaring class that is not an engine object is left out.
    EXPECT_EQ(Build(s_C.selfRef, kCommandKindBinaryRead), std::vector<std::string>{"v"});
}

TEST_F(ScriptingCommandListTest, ReferencesOnlyListsKeepReferencesAndNonEmptyNestedGroups)
{
    ScriptingCommandList list(kMemDynamicArray);
    // The remap key asks for references. "mid", "leaf", "leaves" and "leafList" contain nothing
    // but ints and vanish with their members, "self" and "target" are references themselves, and
    // both callbacks stay.
    const std::vector<std::string> names = Build(s_C.recorded, kCommandKeyRemap, &list);
    // Fixed buffers count as kept, so the struct holding one stays; nested groups without references go.
    EXPECT_EQ(names, (std::vector<std::string>{"<before>", "self", "holder", "buffer", "target", "<after>"}));
}

TEST_F(ScriptingCommandListTest, DepthLimitLeavesOutDeepFieldsWithOneWarning)
{
    // Deep.root has depth 0 and holds a Level0, so the reference fields of Level7 come to depth 8,
    // one more than the limit of 7.
    const std::vector<std::string> names = Build(s_C.deep, kCommandKindBinaryRead);
    // Level7's class, array and list fields lie at depth 8: only its "v" remains at the bottom.
    int values = 0;
    for (const std::string& name : names)
        values += name == "v";
    // Following "next" alone would meet v eight times, in Level0 to Level7. A higher count shows
    // that the array and list fields were followed too.
    EXPECT_GT(values, 8);
    // The limit is reached on many paths, because each level branches three ways, but one build
    // may warn just once.
    int warnings = 0;
    std::string text;
    for (const LogLine& line : s_Messages)
    {
        if (line.message.find("Serialization depth limit") != std::string::npos)
        {
            ++warnings;
            text = line.message;
        }
    }
    // ASSERT, because the checks below read text, which is meaningful only when exactly one
    // warning was found.
    ASSERT_EQ(warnings, 1);
    EXPECT_NE(text.find("Serialization depth limit 7 exceeded at 'Game::Level7.next'. There may be an object composition cycle"),
              std::string::npos);
    // The hierarchy runs from the deepest field up to the root, and the number in front of each
    // line is its depth.
    EXPECT_NE(text.find("Serialization hierarchy:\n8: Game::Level7.next\n7: Game::Level6.next\n"), std::string::npos) << text;
    EXPECT_NE(text.find("1: Game::Level0.next\n0: Game::Deep.root\n"), std::string::npos) << text;
}

TEST_F(ScriptingCommandListTest, CacheHoldsTheBuiltinKeysThenExtraBuildersAndIsSharedBetweenThreads)
{
    // Static because a lambda that is to become a plain function pointer can't capture locals. It
    // is reset below since a repeated run in the same process would keep the old count.
    static int extraCalls = 0;
    extraCalls = 0;
    CommandListBuilderFn extra = [](ScriptingClassPtr klass, ScriptingCommandCache& cache, bool& depthError)
    {
        ++extraCalls;
        // Key 9 is none of the built-in keys, so its list can only have come from this builder.
        BuildCommandListForKey(9, klass, cache, depthError);
    };
    // The builder looks for a table of kind 9 while the cache is created, so the table has to be
    // registered first.
    RegisterBuiltinHandlerTable(9, m_Table);
    RegisterCommandListBuilder(extra);
    ScriptingCommandCache* cache = CreateScriptingCommandCache(s_C.recorded);
    // The builder registry is process-wide. Taking the builder out at once keeps it away from the
    // cache made below and from other tests.
    UnregisterCommandListBuilder(extra);
    RegisterBuiltinHandlerTable(9, m_SavedTables[9]);
    // Five built-in lists and one from the extra builder. The checks below also fix their order,
    // with the extra list last.
    ASSERT_EQ(cache->count, 6u);
    const CommandListKey expected[] = {1, 3, 6, 263, 5, 9};
    for (uint32_t i = 0; i < cache->count; ++i)
        EXPECT_EQ(cache->slots[i].key, expected[i]);
    EXPECT_EQ(extraCalls, 1);
    DestroyScriptingCommandCache(cache);

    // Both threads start from the same empty slot, so they may build at the same time. Whichever
    // stores its cache first, both must get a list from that one cache.
    std::atomic<ScriptingCommandCache*> slot{nullptr};
    const ScriptingCommandList* seen[2] = {};
    // A thread has to be attached to the domain before it works with managed classes, so this
    // thread and the second one each attach themselves.
    VelmirThreadAttach(VelmirDomainGet());
    std::thread other(
        [&]
        {
            VelmirThreadAttach(VelmirDomainGet());
            seen[1] = GetCachedCommandList(slot, s_C.recorded, kCommandKindBinaryWrite);
        });
    seen[0] = GetCachedCommandList(slot, s_C.recorded, kCommandKindBinaryWrite);
    // The join makes the other thread's write to seen[1] visible. Reading it earlier would be a
    // data race.
    other.join();
    EXPECT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    // 0x201 has the low byte 1, like a key that the cache does hold, and differs only in the high
    // byte.
    EXPECT_EQ(GetCachedCommandList(slot, s_C.recorded, 0x201), nullptr); // both key bytes must match
    // The caller owns the cache in the slot and has to destroy it after the last use of a list
    // from it.
    DestroyScriptingCommandCache(slot.load());
}

// Runs the recorded list of a real object and checks three things: the address of a field two
// structs deep, the order of the handler calls, and the objects created where references were
// null.
TEST_F(ScriptingCommandListTest, ExecutionAddressesNestedValuesAndCreatesNullObjects)
{
    Recorded* object = reinterpret_cast<Recorded*>(ScriptingInstantiateObject(s_C.recorded));
    ASSERT_NE(object, nullptr);
    // The two elements of a new reference array are null, so the run has to create both leaves.
    // leafList stays null and must produce no elements.
    VelmirArray* leaves = VelmirArrayNew(s_C.leaf, 2);
    object->leaves = leaves;
    // The recording handlers pass the transfer on without using it, so any object will do.
    int dummy = 0;
    // The null last argument means no cache slot, so the list is built for this one run.
    TransferScriptingObjectWith(&dummy, kCommandKindBinaryRead, object, s_C.recorded, nullptr);

    // Nested value "x" in Inner in Mid: object + O1 + O2 + O3 - 32.
    const uint32_t o1 = static_cast<uint32_t>(ScriptingFieldGetOffset(ScriptingClassGetFieldFromName(s_C.recorded, "mid")));
    const uint32_t o2 = static_cast<uint32_t>(ScriptingFieldGetOffset(ScriptingClassGetFieldFromName(s_C.mid, "inner")));
    const uint32_t o3 = static_cast<uint32_t>(ScriptingFieldGetOffset(ScriptingClassGetFieldFromName(s_C.inner, "x")));
    // Field offsets of a struct count the 16-byte object header, which a nested value doesn't
    // have. o2 and o3 are 20 each, for a member 4 bytes into its struct, so o1 + 20 + 20 - 32
    // gives o1 + 8, and x does lie 8 bytes into mid.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(&object->mid.inner.x), reinterpret_cast<uint8_t*>(object) + o1 + o2 + o3 - 32);
    bool sawX = false;
    for (uint8_t* address : s_Addresses)
        sawX |= address == reinterpret_cast<uint8_t*>(&object->mid.inner.x);
    EXPECT_TRUE(sawX);

    // The loop resumes behind each nested group: every field logged once, in list order.
    const std::vector<std::string> expected = {"callback:before",      "baseValue:field",    "pub:field",     "kept:field",
                                               "self:object",          "small:field",        "holder:nested", "buffer:fixed",
                                               "mid:nested",           "inner:nested",       "x:field",       "leaf:nested",
                                               "value:field",          "leaves:nestedArray", "value:field",   "value:field",
                                               "leafList:nestedArray", "target:object",      "last:field",    "callback:after"};
    EXPECT_EQ(s_Log, expected);
    // Shows that the two callback commands also called the methods of the object, in this order.
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"OnBeforeSerialize", "OnAfterDeserialize"}));

    // A null nested class field gets a new instance, default constructor run; null array elements likewise.
    ASSERT_NE(object->leaf, nullptr);
    EXPECT_EQ(object->leaf->constructed, 1);
    for (uint32_t i = 0; i < 2; ++i)
    {
        // Leaf is a class, so the array holds pointers and the step between elements is the size
        // of a pointer.
        Leaf* element = *static_cast<Leaf**>(ScriptingArrayElementAddress(leaves, i, sizeof(void*)));
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->constructed, 1);
    }
    // The elements were filled in place, and the field still holds the same array.
    EXPECT_EQ(object->leaves, leaves);
}

TEST_F(ScriptingCommandListTest, ListAccessorReadsAndWritesItemsAndCount)
{
    Recorded* object = reinterpret_cast<Recorded*>(ScriptingInstantiateObject(s_C.recorded));
    // Set up by hand with what the accessor needs here: the field, its class and its offset. No
    // list is built.
    ScriptingCommand command;
    command.field = ScriptingClassGetFieldFromName(s_C.recorded, "leafList");
    command.fieldClass = s_C.leafList;
    command.offset = static_cast<uint32_t>(ScriptingFieldGetOffset(command.field));
    CommandExecutionContext context{true, reinterpret_cast<uint8_t*>(object), s_C.recorded, -1};

    ScriptingArrayFieldAccessor accessor;
    accessor.Init(context, command);
    EXPECT_EQ(accessor.GetElementClass(), s_C.leaf);
    ManagedArraySlot empty = accessor.GetArray();
    EXPECT_EQ(object->leafList, nullptr); // the new list is stored only by SetArray
    // Four elements of room but a length of 3, so the test can tell the count of the list from the
    // size of its array.
    ManagedArraySlot slot{VelmirArrayNew(s_C.leaf, 4), 3};
    accessor.SetArray(slot);
    ASSERT_NE(object->leafList, nullptr);
    EXPECT_EQ(object->leafList->_items, slot.array);
    EXPECT_EQ(object->leafList->_size, 3);
    // A second accessor has to read from the object and can't answer from what the first one
    // remembers.
    ScriptingArrayFieldAccessor again;
    again.Init(context, command);
    const ManagedArraySlot read = again.GetArray();
    EXPECT_EQ(read.array, slot.array);
    EXPECT_EQ(read.length, 3u);
    (void)empty;
}
} // namespace

namespace
{
// The same list may be built for one run or taken from a cache. Both ways must log the same calls
// in the same order.
TEST_F(ScriptingCommandListTest, CachedAndTemporaryListsRunAlike)
{
    Recorded* first = reinterpret_cast<Recorded*>(ScriptingInstantiateObject(s_C.recorded));
    int dummy = 0;
    TransferScriptingObjectWith(&dummy, kCommandKindBinaryWrite, first, s_C.recorded, nullptr);
    const std::vector<std::string> temporaryLog = s_Log;

    s_Log.clear();
    std::atomic<ScriptingCommandCache*> slot{nullptr};
    const ScriptingCommandList* cached = GetCachedCommandList(slot, s_C.recorded, kCommandKindBinaryWrite);
    ASSERT_NE(cached, nullptr);
    // The first run filled the null leaf of the first object. A fresh object gives the cached list
    // the same starting point.
    Recorded* second = reinterpret_cast<Recorded*>(ScriptingInstantiateObject(s_C.recorded));
    ExecuteCommandList(*cached, dummy, CommandExecutionContext{true, reinterpret_cast<uint8_t*>(second), s_C.recorded, -1});
    EXPECT_EQ(s_Log, temporaryLog);
    EXPECT_NE(second->leaf, nullptr);
    DestroyScriptingCommandCache(slot.load());
}

TEST_F(ScriptingCommandListTest, NestedContextWithoutDataMakesAValueInstanceOnly)
{
    ScriptingCommand valueField;
    valueField.fieldClass = s_C.mid;
    valueField.isValueType = true;
    // A context with a class but no object, as it occurs when commands run without data.
    const CommandExecutionContext none{true, nullptr, s_C.recorded, -1};
    // A struct field can be given a value without its owner, so an instance of Mid is made and the
    // context has data.
    const CommandExecutionContext value = GetNestedObjectContext(valueField, none);
    EXPECT_TRUE(value.isObject);
    EXPECT_NE(value.data, nullptr);
    EXPECT_EQ(value.klass, s_C.mid);

    ScriptingCommand classField;
    classField.fieldClass = s_C.leaf;
    // A class field without an owner has no reference to follow and no place to store a new
    // instance, so the context stays empty.
    const CommandExecutionContext reference = GetNestedObjectContext(classField, none);
    EXPECT_EQ(reference.data, nullptr);
    EXPECT_EQ(reference.offset, -1);
}

TEST_F(ScriptingCommandListTest, TablesWithoutNestedFunctionsLeaveNestedClassesOut)
{
    // Has a record for Int32 and no nested, object, array-field or callback function. The builder
    // must leave a field out if the table has no function for it, because a command without one
    // could not be executed.
    BuiltinHandlerTable bare;
    AddBuiltinTypeHandler(bare, {VelmirClassFromType(T(kVelmirCorlibInt32)), &RecordField, &RecordArray, &RecordFixed, 0, false});
    CommandListBuildContext context{s_C.recorded, &m_Core, 0, kCommandKindBinaryRead, &bare};
    ScriptingCommandList list(kMemDynamicArray);
    bool depthError = false;
    BuildCommandList(context, list, depthError, false, nullptr);
    std::vector<std::string> names;
    for (const ScriptingCommand& command : list)
    {
        // Every command must have a function. There are no callback commands here, so fieldName
        // can be used without a null check.
        ASSERT_NE(command.fn, nullptr);
        names.push_back(command.fieldName);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"baseValue", "pub", "kept", "small", "last"}));
}
} // namespace

namespace
{
// The real binary tables over the test assembly.
class ScriptingBinaryTransferTest : public ScriptingCommandListTest
{
protected:
    void SetUp() override
    {
        InitializeObjectModel(); // references are resolved through the instance-ID map
        // The base sets the class tables to zero and fills them anew, so the two entries below
        // must be added after it.
        ScriptingCommandListTest::SetUp();
        m_Core.matrix4x4 = s_C.matrix;
        m_Core.vector3 = s_C.vector3;
        RegisterBinaryReadHandlers(m_Read);
        RegisterBinaryWriteHandlers(m_Write);
        // Replaces the recording tables that the base has just registered for these two kinds. The
        // base's TearDown puts the saved ones back while m_Read and m_Write still exist.
        RegisterBuiltinHandlerTable(kCommandKindBinaryRead, &m_Read);
        RegisterBuiltinHandlerTable(kCommandKindBinaryWrite, &m_Write);
    }

    void TearDown() override
    {
        // Reverse order of SetUp: the runtime goes down before the object model that it was
        // started on.
        ScriptingCommandListTest::TearDown();
        CleanupObjectModel();
    }

    Bytes* NewBytes() { return reinterpret_cast<Bytes*>(ScriptingInstantiateObject(s_C.bytes)); }

    // Returns the binary form of the object as one flat vector. Writing can change the object: a
    // null nested class field holds a new instance afterwards.
    std::vector<uint8_t> Write(Bytes* object, TransferFlags flags = kNoTransferFlags)
    {
        BlockMemoryCacheWriter memory(kMemSerialization);
        BinaryWriteTransfer transfer(flags);
        transfer.GetStream().Init(memory);
        TransferScriptingObject(transfer, object, s_C.bytes, nullptr);
        // Finish has to come before the length is asked for, so that everything written has
        // arrived in the memory blocks.
        transfer.GetStream().Finish();
        std::vector<uint8_t> bytes(memory.GetLength());
        // The writer keeps its data in separate blocks. Reading them through a block reader joins
        // them into one vector.
        MemoryCacherReadBlocks reader(memory.GetBlocks(), static_cast<int32_t>(memory.GetLength()), memory.GetBlockSize());
        reader.ReadDirect(bytes.data(), 0, bytes.size());
        return bytes;
    }

    // Returns the position at which reading stopped. Tests compare it with the size of the data to
    // show that every byte was consumed and the fields stayed in step.
    uint64_t Read(Bytes* object, const std::vector<uint8_t>& bytes, TransferFlags flags = kNoTransferFlags)
    {
        constexpr uint64_t kBlock = 256;
        // Rounds up to whole blocks and adds one more: 184 bytes give (184 + 255) / 256 + 1 = 2
        // blocks. There is at least one block even for empty data, and the rest is zeros.
        const size_t blockCount = (bytes.size() + kBlock - 1) / kBlock + 1;
        std::vector<uint8_t> storage(blockCount * kBlock, 0);
        std::memcpy(storage.data(), bytes.data(), bytes.size());
        std::vector<const uint8_t*> blocks;
        for (size_t i = 0; i < blockCount; ++i)
            blocks.push_back(storage.data() + i * kBlock);
        // Gets the true size and not the padded one, so counts are checked against the real end of
        // the data.
        MemoryCacherReadBlocks provider(blocks.data(), static_cast<int32_t>(bytes.size()), kBlock);
        BinaryReadTransfer transfer(flags);
        transfer.GetStream().Init(provider, 0, bytes.size());
        TransferScriptingObject(transfer, object, s_C.bytes, nullptr);
        return transfer.GetStream().End();
    }

    // The bytes of every field but the first ones, after the fixed prefix the byte table checks.
    Bytes* Filled()
    {
        Bytes* object = NewBytes();
        object->flag = true;
        object->bytes = VelmirArrayNew(VelmirClassFromType(T(kVelmirCorlibByte)), 3);
        // The elements start behind the array header, so they are written there directly and
        // become 1, 2 and 3.
        for (uint8_t k = 0; k < 3; ++k)
            reinterpret_cast<uint8_t*>(object->bytes)[kManagedArrayHeaderSize + k] = static_cast<uint8_t>(k + 1);
        object->shortValue = -2;
        object->letter = u'A';
        object->text = ScriptingStringNew("abc");
        // Room for four but two items added, so the written count shows whether the count or the
        // capacity was used.
        object->numbers = VelmirListNew(s_C.intList, 4);
        int32_t seven = 7, eight = 8;
        VelmirListAdd(object->numbers, &seven);
        VelmirListAdd(object->numbers, &eight);
        object->buffers.three = {10, {11, 12}};
        object->buffers.five = {1, {2, 3, 4, 5}};
        object->matrix.m[4] = 5.0f; // column 1, row 0: m01
        // Empty and not null. The null array is covered by nullInts, which stays untouched, as do
        // nothing, second, leaf and target.
        object->emptyLeaves = VelmirArrayNew(s_C.leaf, 0);
        object->i = 42;
        object->f = 1.5f;
        object->v = {1.0f, 2.0f, 3.0f};
        return object;
    }

    BuiltinHandlerTable m_Read;
    BuiltinHandlerTable m_Write;
};

TEST_F(ScriptingBinaryTransferTest, WritesTheBinaryFormByteForByte)
{
    Bytes* object = Filled();
    const std::vector<uint8_t> bytes = Write(object);

    // The fields start at 0, 4, 12, 16, 20, 28, 32, 36, 48, 64, 76 and 140, and from 144 on the
    // plain values follow. Other tests patch the data at 4, 48 and 140, so a change of the format
    // here moves those positions too.
    ExpectedBytes expected;
    expected.Int(1);                                           // bool true: 01 00 00 00
    expected.Int(3).UInt8(1).UInt8(2).UInt8(3).UInt8(0);       // byte array: count, packed, one pad
    expected.UInt16(0xFFFE).UInt16(0);                         // short -2
    expected.UInt16(0x41).UInt16(0);                           // char 'A'
    expected.Int(3).UInt8('a').UInt8('b').UInt8('c').UInt8(0); // "abc"
    expected.Int(0);                                           // null string
    expected.Int(0);                                           // null int[]
    expected.Int(2).Int(7).Int(8);                             // list: Count, not capacity
    expected.Int(3).Int(10).Int(11).Int(12);                   // fixed buffer of three ints
    // The count 5 and five bytes make 9, and three zeros fill up to 12, so that the matrix behind
    // starts at a multiple of four.
    expected.Int(5).UInt8(1).UInt8(2).UInt8(3).UInt8(4).UInt8(5).UInt8(0).UInt8(0).UInt8(0);
    expected.Floats({0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}); // m01 is the second float
    expected.Int(0);                                                   // empty nested array: count only
    expected.Int(42).Float(1.5f).Floats({1, 2, 3});                    // int, float, Vector3: no padding
    expected.Int(0);                                                   // second bool false
    expected.Int(0);                                                   // the new leaf's value
    expected.Reference(0);                                             // a null engine-object reference
    EXPECT_EQ(bytes, expected.Get());

    // The null nested class field holds a new default instance afterwards; null arrays stay null.
    ASSERT_NE(object->leaf, nullptr);
    EXPECT_EQ(object->leaf->constructed, 1);
    EXPECT_EQ(object->nullInts, nullptr);
    EXPECT_EQ(object->nothing, nullptr);
}

TEST_F(ScriptingBinaryTransferTest, ReadsBackWhatWasWritten)
{
    Bytes* source = Filled();
    source->second = true;
    const std::vector<uint8_t> bytes = Write(source);

    Bytes* target = NewBytes();
    // The stored array also has three elements. Keeping the pointer lets the test see whether the
    // array was reused or replaced.
    VelmirArray* sameLength = VelmirArrayNew(VelmirClassFromType(T(kVelmirCorlibByte)), 3);
    target->bytes = sameLength;
    // The nines must all be overwritten, as the stored buffer holds as many elements as the field.
    target->buffers.five = {9, {9, 9, 9, 9}};
    EXPECT_EQ(Read(target, bytes), bytes.size());

    EXPECT_TRUE(target->flag);
    EXPECT_TRUE(target->second);
    EXPECT_EQ(target->bytes, sameLength); // same count: the held array is refilled
    EXPECT_EQ(reinterpret_cast<uint8_t*>(target->bytes)[kManagedArrayHeaderSize + 2], 3);
    EXPECT_EQ(target->shortValue, -2);
    EXPECT_EQ(target->letter, u'A');
    EXPECT_EQ(ScriptingStringToCoreString(target->text), "abc");
    // A null string is stored as length 0, just like an empty one, so it reads back as empty text.
    EXPECT_EQ(ScriptingStringToCoreString(target->nothing), "");
    ASSERT_NE(target->nullInts, nullptr); // a stored count of 0 gives an empty array
    EXPECT_EQ(ScriptingArrayLength(target->nullInts), 0u);
    ASSERT_NE(target->numbers, nullptr); // a list gets its count and is stored
    EXPECT_EQ(target->numbers->_size, 2);
    EXPECT_EQ(*static_cast<int32_t*>(VelmirListAddressAt(target->numbers, 1)), 8);
    EXPECT_EQ(target->buffers.three.FixedElementField, 10);
    EXPECT_EQ(target->buffers.three.rest[1], 12);
    EXPECT_EQ(target->buffers.five.rest[3], 5);
    // The file holds the matrix row by row and memory holds it column by column. The second stored
    // float must return to index 4, and index 1 must stay 0; a missing conversion would swap them.
    EXPECT_EQ(target->matrix.m[4], 5.0f);
    EXPECT_EQ(target->matrix.m[1], 0.0f);
    EXPECT_EQ(target->i, 42);
    EXPECT_EQ(target->f, 1.5f);
    EXPECT_EQ(target->v.z, 3.0f);
    ASSERT_NE(target->leaf, nullptr);

    EXPECT_EQ(target->target, nullptr);

    // Another stored count replaces the held array.
    target->bytes = VelmirArrayNew(VelmirClassFromType(T(kVelmirCorlibByte)), 5);
    // Five elements are held and three are stored, so this array can't be refilled and a new one
    // has to take its place.
    VelmirArray* longer = target->bytes;
    Read(target, bytes);
    EXPECT_NE(target->bytes, longer);
    EXPECT_EQ(ScriptingArrayLength(target->bytes), 3u);
}

TEST_F(ScriptingBinaryTransferTest, FixedBuffersTakeAtMostTheirSizeAndKeepTheRest)
{
    Bytes* source = Filled();
    std::vector<uint8_t> bytes = Write(source);
    // The three-int buffer sits behind the list: patch its stored count to 2 and read into a held buffer.
    const size_t threeAt = 4 + 8 + 4 + 4 + 8 + 4 + 4 + 12;
    // Stops the test if the layout has changed, since the patch would then hit another field.
    ASSERT_EQ(bytes[threeAt], 3);
    std::vector<uint8_t> two(bytes.begin(), bytes.begin() + threeAt);
    ExpectedBytes patch;
    patch.Int(2).Int(20).Int(21);
    two.insert(two.end(), patch.Get().begin(), patch.Get().end());
    // The replaced piece was 16 bytes long, a count and three ints. The new one has 12, so the
    // later fields move forward by 4.
    two.insert(two.end(), bytes.begin() + threeAt + 16, bytes.end());
    Bytes* target = NewBytes();
    target->buffers.three = {1, {2, 3}};
    EXPECT_EQ(Read(target, two), two.size());
    EXPECT_EQ(target->buffers.three.FixedElementField, 20);
    EXPECT_EQ(target->buffers.three.rest[0], 21);
    // Two values were stored, so the third element keeps the 3 that was set before reading.
    EXPECT_EQ(target->buffers.three.rest[1], 3);
    EXPECT_EQ(target->i, 42); // the fields behind stay in step

    // Four stored into three: the first three, and the surplus is consumed.
    std::vector<uint8_t> four(bytes.begin(), bytes.begin() + threeAt);
    ExpectedBytes more;
    more.Int(4).Int(30).Int(31).Int(32).Int(33);
    four.insert(four.end(), more.Get().begin(), more.Get().end());
    four.insert(four.end(), bytes.begin() + threeAt + 16, bytes.end());
    EXPECT_EQ(Read(target, four), four.size());
    // The fourth value, 33, is dropped. The last element is 32, and i still reads as 42 because
    // the surplus was skipped in the stream.
    EXPECT_EQ(target->buffers.three.rest[1], 32);
    EXPECT_EQ(target->i, 42);
}

TEST_F(ScriptingBinaryTransferTest, CorruptCountsLeaveTheFieldUnchanged)
{
    Bytes* source = Filled();
    std::vector<uint8_t> bytes = Write(source);
    // The byte array's count becomes -1, then one far beyond the data.
    for (int32_t corrupt : {-1, 0x7FFFFFF0})
    {
        std::vector<uint8_t> damaged = bytes;
        // The count of the byte array stands at offset 4, right behind the bool with its padding.
        std::memcpy(&damaged[4], &corrupt, sizeof(corrupt));
        Bytes* target = NewBytes();
        VelmirArray* held = VelmirArrayNew(VelmirClassFromType(T(kVelmirCorlibByte)), 1);
        target->bytes = held;
        // Cleared for each value, so a message about the first can't satisfy the check for the
        // second.
        s_Messages.clear();
        Read(target, damaged);
        EXPECT_EQ(target->bytes, held);
        bool logged = false;
        for (const LogLine& line : s_Messages)
            logged |= line.message.find("is corrupted!") != std::string::npos;
        EXPECT_TRUE(logged) << corrupt;
    }
}

TEST_F(ScriptingBinaryTransferTest, ANestedArrayCountBeyondTheDataIsCorruptAndCreatesNoElements)
{
    Bytes* source = Filled();
    std::vector<uint8_t> bytes = Write(source);
    // The empty nested array's count stands behind the matrix; each stored leaf takes at least its int.
    const size_t leavesAt = 140;
    ASSERT_EQ(bytes[leavesAt], 0);
    // 2147483632 in decimal, as it appears in the expected message. Creating that many leaves
    // before checking would exhaust memory, so the count has to be refused first.
    const int32_t corrupt = 0x7FFFFFF0;
    std::memcpy(&bytes[leavesAt], &corrupt, sizeof(corrupt));
    Bytes* target = NewBytes();
    // One element is held, so an array that was emptied or replaced would be noticed.
    VelmirArray* held = VelmirArrayNew(s_C.leaf, 1);
    target->emptyLeaves = held;
    s_Messages.clear();
    Read(target, bytes);
    EXPECT_EQ(target->emptyLeaves, held);
    EXPECT_EQ(target->i, 0) << "the read stops at the corrupt count";
    bool logged = false;
    for (const LogLine& line : s_Messages)
        logged |= line.message.find("[Element count 2147483632 at position 140 out of bounds!]") != std::string::npos;
    EXPECT_TRUE(logged);
}
} // namespace

namespace
{
TEST_F(ScriptingBinaryTransferTest, StoredReferencesToNoObjectReadAsNull)
{
    std::vector<uint8_t> bytes = Write(Filled());
    const InstanceID missing = 1234;
    // The reference is the last field and takes 12 bytes, with the instance ID at its start. No
    // object has this ID.
    std::memcpy(&bytes[bytes.size() - 12], &missing, sizeof(missing));
    Bytes* target = NewBytes();
    // Must be replaced by null, so a read that left the field alone would be noticed. The pointer
    // itself is never followed here.
    target->target = reinterpret_cast<VelmirObject*>(target); // any non-null value
    EXPECT_EQ(Read(target, bytes), bytes.size());
    EXPECT_EQ(target->target, nullptr);
    EXPECT_EQ(InstanceIDToScriptingObject(0, s_C.object, kNoTransferFlags), nullptr);
}

// Uses the real binary tables, where writing runs just the before callback and reading just the
// after callback, unlike the recording table.
TEST_F(ScriptingBinaryTransferTest, CallbacksRunOnlyInTheirDirectionAndNotUnderTheSkipFlag)
{
    struct Case
    {
        bool write;
        TransferFlags flags;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {true, kNoTransferFlags, {"OnBeforeSerialize"}},
        {true, kTransferSkipScriptCallbacks, {}},
        {false, kNoTransferFlags, {"OnAfterDeserialize"}},
        {false, kTransferSkipScriptCallbacks, {}},
    };
    Recorded* object = reinterpret_cast<Recorded*>(ScriptingInstantiateObject(s_C.recorded));
    BlockMemoryCacheWriter memory(kMemSerialization);
    {
        // The first write prepares the data that the two read cases use. The skip flag leaves out
        // the callbacks but not the fields.
        BinaryWriteTransfer transfer(kTransferSkipScriptCallbacks);
        transfer.GetStream().Init(memory);
        TransferScriptingObject(transfer, object, s_C.recorded, nullptr);
        transfer.GetStream().Finish();
    }
    std::vector<uint8_t> bytes(memory.GetLength());
    MemoryCacherReadBlocks stored(memory.GetBlocks(), static_cast<int32_t>(memory.GetLength()), memory.GetBlockSize());
    stored.ReadDirect(bytes.data(), 0, bytes.size());
    for (const Case& c : cases)
    {
        // Also drops whatever the preparation or the case before has left, so each case is judged
        // by its own calls.
        s_Calls.clear();
        if (c.write)
        {
            BlockMemoryCacheWriter sink(kMemSerialization);
            BinaryWriteTransfer transfer(c.flags);
            transfer.GetStream().Init(sink);
            TransferScriptingObject(transfer, object, s_C.recorded, nullptr);
            transfer.GetStream().Finish();
        }
        else
        {
            // The reader below gets a single block of 1024 bytes, so the data must fit into it.
            ASSERT_LE(bytes.size(), 1024u);
            std::vector<uint8_t> storage(1024, 0);
            std::memcpy(storage.data(), bytes.data(), bytes.size());
            const uint8_t* blocks[] = {storage.data()};
            MemoryCacherReadBlocks provider(blocks, static_cast<int32_t>(bytes.size()), 1024);
            BinaryReadTransfer transfer(c.flags);
            transfer.GetStream().Init(provider, 0, bytes.size());
            TransferScriptingObject(transfer, object, s_C.recorded, nullptr);
            // The whole data is consumed with and without the flag, so callbacks take up no bytes
            // in the stream.
            EXPECT_EQ(transfer.GetStream().End(), bytes.size());
        }
        EXPECT_EQ(s_Calls, c.calls) << c.write << " " << c.flags;
    }
}
} // namespace
