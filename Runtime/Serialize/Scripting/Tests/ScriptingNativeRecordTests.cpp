// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Script fields of the engine types backed by a native record (AnimationCurve, RectOffset, GUIStyle) in the
// binary kinds, the GUIStyle layout itself, and the type-tree descriptions of script fields, over a small managed
// assembly registered from C++ and a stand-in immediate-mode GUI module.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ScriptingObjectHandle.h"
#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Modules/IMGUIInterface.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Serialize/Scripting/GUIStyleRecord.h"
#include "Runtime/Serialize/Scripting/ScriptingBinaryHandlers.h"
#include "Runtime/Serialize/Scripting/ScriptingCommandList.h"
#include "Runtime/Serialize/Scripting/ScriptingJsonHandlers.h"
#include "Runtime/Serialize/Scripting/ScriptingNativeConversions.h"
#include "Runtime/Serialize/Scripting/ScriptingTypeTreeHandlers.h"
#include "Runtime/Serialize/Transfer/BasicTypeConversions.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/FieldNameConversionRegistry.h"
#include "Runtime/Serialize/Transfer/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeIterator.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/EngineCallbacks.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace ScriptingNativeRecordTests
{
namespace
{
// The name is used twice and has to agree: SetUpTestSuite registers LoadAssembly under it, and
// SetUp opens the assembly by it in the freshly created domain.
constexpr const char kAssembly[] = "Game.NativeRecordTests.dll";

// Wrappers: the native record pointer is the first field after the header.
struct Wrapper : VelmirObject
{
    // A raw pointer that does not own the record. The record belongs to one of the vectors below,
    // so a wrapper that is collected frees nothing, and the record stays valid until TearDown
    // clears the vectors.
    void* m_Ptr;
};
// These vectors own the native records behind the wrappers. They hold unique_ptr and not the
// records themselves, so growing a vector moves the pointers but leaves each record at the address
// its wrapper keeps in m_Ptr.
std::vector<std::unique_ptr<RectOffset>> s_Offsets;
std::vector<std::unique_ptr<AnimationCurve>> s_Curves;
std::vector<std::unique_ptr<GUIStyle>> s_Styles;
// Counts calls of the GUIStyle hook that follows a read. SetUp sets it to 0, and the tests that
// count one particular read set it to 0 again just before that read.
int s_StyleHooks = 0;

struct OffsetWrapper : Wrapper
{
    // Registered as the class's ".ctor", so a wrapper created through the constructor gets a
    // native record at once. A wrapper allocated without its constructor has no record here.
    void Construct()
    {
        s_Offsets.push_back(std::make_unique<RectOffset>());
        m_Ptr = s_Offsets.back().get();
    }
};
struct CurveWrapper : Wrapper
{
    void Construct()
    {
        s_Curves.push_back(std::make_unique<AnimationCurve>(kMemDefault));
        m_Ptr = s_Curves.back().get();
    }
};
struct StyleWrapper : Wrapper
{
    void Construct()
    {
        // The style's record is built with its C++ defaults, so a style created for a null field
        // or a null array element still has a complete native record behind it for the read to
        // fill.
        s_Styles.push_back(std::make_unique<GUIStyle>());
        m_Ptr = s_Styles.back().get();
    }
    // Stands for the managed method that runs after a style has been read. It touches no field,
    // since the tests need to know only how often it was called.
    void AfterDeserialize() { ++s_StyleHooks; }
};

// Base of the script objects in these tests. The C++ structs derive from it exactly where the
// registered managed classes have Object as their parent, so the member offsets passed to the
// class builder already account for the header and m_CachedPtr.
struct EngineObject : VelmirObject
{
    // The native engine object behind the wrapper. A test that deletes such an object sets this to
    // null first through SetCachedPtrOfScriptingWrapper, so no wrapper is left pointing at freed
    // memory.
    void* m_CachedPtr;
};
struct Foo : VelmirObject
{
    int32_t value;
};
// Native picture of a fixed buffer of four Int16. The managed class registers FixedElementField
// alone, so the element count has to come from the sizes: 8 bytes of buffer over 2 bytes per
// element gives 4. The member "rest" supplies the storage of the other three.
struct ShortBuffer
{
    int16_t FixedElementField;
    int16_t rest[3];
};
struct Holder
{
    ShortBuffer shorts;
};
struct Vec3Int
{
    int32_t x, y, z;
};
// Owns the gradients in the same way as the three vectors above. It stands apart because
// GradientWrapper declares its own m_Ptr rather than deriving from Wrapper.
std::vector<std::unique_ptr<Gradient>> s_Gradients;
struct GradientWrapper : VelmirObject
{
    void* m_Ptr;
    void Construct()
    {
        s_Gradients.push_back(std::make_unique<Gradient>());
        m_Ptr = s_Gradients.back().get();
    }
};

// One field of every record, in record order, plain values first in one block so they compare as bytes.
struct AllRecords : EngineObject
{
    // ExpectSameAllRecords compares this block with one memcmp, which takes in the padding as
    // well, such as the three bytes between "boolean" and "single". The comparison holds because
    // both objects start out alike and a read writes the fields but not the gaps.
    struct Plain
    {
        int32_t i32;           // 1
        uint8_t boolean;       // 2
        float single;          // 3
        float vector3[3];      // 5
        int32_t vector3Int[3]; // 6
        float vector2[2];      // 7
        int32_t vector2Int[2]; // 8
        float quaternion[4];   // 9
        float color[4];        // 10
        float bounds[6];       // 11
        int32_t boundsInt[6];  // 12
        uint8_t byte;          // 13
        int16_t i16;           // 14
        int64_t i64;           // 15
        char16_t character;    // 16
        float vector4[4];      // 17
        float rect[4];         // 18
        int32_t rectInt[4];    // 19
        float matrix[16];      // 20
        uint32_t color32;      // 21
        uint32_t layerMask;    // 22
        int32_t propertyName;  // 23
        int8_t i8;             // 27
        uint16_t u16;          // 28
        uint32_t u32;          // 29
        uint64_t u64;          // 30
        double f64;            // 31
    } plain;
    VelmirString* text;     // 4
    VelmirObject* curve;    // 24
    VelmirObject* gradient; // 25
    VelmirObject* offset;   // 26
    VelmirObject* style;    // 32
    VelmirArray* numbers;   // an array
    VelmirList* list;       // a list
    VelmirArray* vectors;   // an array of a value type
    VelmirArray* texts;     // an array of strings
    VelmirArray* offsets;   // an array of wrapped records
    Foo* nested;            // a nested class
    Holder holder;          // a struct with a fixed buffer
    VelmirArray* labels;    // an array of nested objects of variable size (read element by element)
};
// The string in front of the number makes the stored size differ between elements. "a" with its
// number takes 4 + 4 + 4 = 12 bytes, "longer text" takes 4 + 12 + 4 = 20, so an array of labels
// cannot be copied as one block of equal elements.
struct Label : VelmirObject
{
    VelmirString* text;
    int32_t number;
};

// A Byte-based enum and an array of property names, between two ints.
struct Named : EngineObject
{
    // Guard value in front of the one-byte enum. Together with "after" it shows whether the
    // padding behind "flags" and behind the names keeps the following fields at the right place.
    int32_t before;
    uint8_t flags; // an enum over Byte
    VelmirArray* names;
    int32_t after;
};

// An array of a serializable class without stored fields, then an int.
struct Marks : EngineObject
{
    // The elements are objects with no fields, so they add nothing to the stream. The stored form
    // is the element count and then "after", 8 bytes in total whatever the number of elements.
    VelmirArray* marks;
    int32_t after;
};

struct Styled : EngineObject
{
    // Left null by some tests on purpose. Writing a null wrapper field stores a default record, so
    // that the stream keeps one fixed sequence of fields, and reading it creates the wrapper and
    // its record.
    OffsetWrapper* offset;
    CurveWrapper* curve;
    StyleWrapper* style;
    VelmirArray* styles;
    VelmirArray* offsets;
    int32_t after;
};
// One field for each form a type-tree line can take: plain values, an enum, a byte array, a
// string, engine value types, a nested class and an array of it, a reference, and a struct with a
// fixed buffer. The expected tree lists them in the order in which LoadAssembly registers them.
struct Described : EngineObject
{
    int32_t a;
    bool b;
    float c;
    char16_t ch;
    int32_t mode; // an Int32 enum
    VelmirArray* bytes;
    VelmirString* text;
    uint32_t mask;
    uint32_t color32;
    float color[4];
    Vec3Int cell;
    Foo* foo;
    VelmirArray* foos;
    VelmirObject* texture;
    Holder holder;
};

// Mixes fields that hold object references, directly or in an array, a list or a style, with two
// that hold none. That lets the remap test check both which fields are visited and which are left
// untouched.
struct Referring : EngineObject
{
    VelmirObject* target;
    VelmirArray* targets;
    Foo* plain;
    StyleWrapper* style;
    int32_t count;
    VelmirList* targetList;
};

// A native engine object that script fields refer to.
class ScriptFieldTarget : public Object
{
public:
    // SetUp registers this type under its own ID before the type registry is initialized.
    // NewTarget then creates instances through the normal object factory, so they have real
    // instance IDs that a stored reference can name.
    explicit ScriptFieldTarget(MemLabelId label) : Object(label) {}
    const Type* GetType() const override { return TypeOf<ScriptFieldTarget>(); }
};

// The layout in which the data of the guided-read tests is stored. It is paired with VersionTwo,
// which drops "gone", adds "fresh", moves "c" to the front and widens "a" and "s".
struct VersionOne : EngineObject
{
    int32_t a;
    float b;
    VelmirString* c;
    int32_t gone;
    int16_t s;
    VelmirArray* numbers;
};
// Matched against VersionOne by field name, not by position. The C++ order is the registration
// order, so "c" is asked for first although it is stored third, which makes the read step about in
// the stored data.
struct VersionTwo : EngineObject
{
    VelmirString* c;
    int32_t fresh;
    int64_t a; // stored as "int"
    float b;
    int32_t s; // stored as "SInt16"
    VelmirArray* numbers;
};
// An event-like class whose base declares a renamed field, and holders of it as stored and as running.
struct RenamedGroup : VelmirObject
{
    // Four managed classes share this C++ layout: the stored one, the declaring base and the two
    // classes derived from it. Their field sits at the same offset, and just the managed name
    // differs, "m_OldGroup" or "m_Group".
    int32_t group;
};
struct GroupHolder : EngineObject
{
    RenamedGroup* single;
    // Arrays go through a per-element path of their own, so the renamed field is tested here again
    // with an element class that sits two levels below the class that declares it.
    VelmirArray* many;
};

// VersionTwo's "c" stored as an int, which converts to no string.
struct VersionThree : EngineObject
{
    int32_t c;
    float b;
};

// Calls of OnBeforeSerialize and OnAfterDeserialize on JsonFields objects. They count across
// objects, so a test that makes several passes reads them as running totals unless it resets them
// in between.
int s_Before = 0;
int s_After = 0;
// Used by the JSON tests, by the callback test and as the running side of the fixed-buffer reads.
// It is the one class here that implements the callback interface, so s_Before and s_After move
// for its objects alone.
struct JsonFields : EngineObject
{
    bool flag;
    uint8_t small;
    char16_t letter;
    VelmirArray* ints;
    VelmirList* list;
    Foo* foo;
    CurveWrapper* curve;
    VelmirObject* target;
    Holder holder;
    VelmirArray* foos;
    VelmirString* text;
    StyleWrapper* style;
    int32_t fixedInts[4]; // a struct holding a fixed buffer of four Int32
    VelmirArray* flags;   // an array of Boolean
    void OnBefore() { ++s_Before; }
    void OnAfter() { ++s_After; }
};
// The managed side sees a 16-byte struct with one Int32 member, which makes the capacity 16 / 4 =
// 4. The size equals that of JsonFields::fixedInts, so the plain C++ array can stand for the
// struct that holds this buffer.
struct IntBuffer
{
    int32_t FixedElementField;
    int32_t rest[3];
};

// Another layout of JsonFields' "fixedInts" and "text": a class holding an int array "ints", and a string.
struct WiderHolder : VelmirObject
{
    // An ordinary array, so it can store more or fewer elements than the four that the fixed
    // buffer of the same name holds in the running class.
    VelmirArray* ints;
};
// Shares the names "fixedInts" and "target" with JsonFields and has none of its other fields. In a
// guided read into JsonFields those two are found, and the rest, "text" among them, count as not
// stored.
struct Wider : EngineObject
{
    WiderHolder* fixedInts;
    VelmirObject* target;
};

// Handles into the image of the current runtime. LoadAssembly refills them each time the assembly
// is loaded, and SetUp copies them into the engine's class tables. After the runtime has shut down
// they must not be used until the next load.
struct Classes
{
    VelmirImage* image = nullptr;
    VelmirClass* object = nullptr;
    VelmirClass* texture = nullptr;
    VelmirClass* rectOffset = nullptr;
    VelmirClass* curve = nullptr;
    VelmirClass* style = nullptr;
    VelmirClass* layerMask = nullptr;
    VelmirClass* color32 = nullptr;
    VelmirClass* color = nullptr;
    VelmirClass* vector3Int = nullptr;
    VelmirClass* styled = nullptr;
    VelmirClass* named = nullptr;
    VelmirClass* marks = nullptr;
    VelmirClass* described = nullptr;
    VelmirClass* referring = nullptr;
    VelmirClass* storedGroupHolder = nullptr;
    VelmirClass* typedGroupHolder = nullptr;
    VelmirClass* versionOne = nullptr;
    VelmirClass* versionTwo = nullptr;
    VelmirClass* versionThree = nullptr;
    VelmirClass* receiver = nullptr;
    VelmirClass* jsonFields = nullptr;
    VelmirClass* foo = nullptr;
    VelmirClass* gradient = nullptr;
    VelmirClass* allRecords = nullptr;
    VelmirClass* label = nullptr;
    VelmirClass* widerHolder = nullptr;
    VelmirClass* wider = nullptr;
    // Indexed like kValueTypeNames. Other code depends on the positions: SetUp pairs them one by
    // one with its list of class slots, index 0 is used as Vector3, and the last index as
    // PropertyName.
    std::vector<VelmirClass*> values; // the engine value types, by name below
};
// Three lists must keep the same order: these names, the sizes below and valueSlots in SetUp.
// Inserting a name in one list alone would give the later types a wrong size or bind them to the
// wrong engine class.
constexpr const char* kValueTypeNames[] = {"Vector3", "Vector2", "Vector2Int", "Quaternion", "Bounds",      "BoundsInt",
                                           "Vector4", "Rect",    "RectInt",    "Matrix4x4",  "PropertyName"};
// Sizes in bytes, equal to the matching arrays in AllRecords::Plain: three floats for Vector3 give
// 12, six for Bounds give 24, sixteen for Matrix4x4 give 64.
constexpr uint32_t kValueTypeSizes[] = {12, 8, 8, 16, 24, 24, 16, 16, 16, 64, 4};
// Shared with the free functions, such as the image test and the fake GUI module, which have no
// access to the fixture. They read it at the time of the call and so see the classes of the
// current runtime.
Classes s_C;

const VelmirType* T(VelmirCorlibClass id)
{
    return VelmirCorlibType(id);
}
VelmirClass* Corlib(const char* nameSpace, const char* name)
{
    return VelmirClassFromName(ScriptingGetCorlibImage(), nameSpace, name);
}
// Takes the element class and gives the type of a one-dimensional array of it, which is the array
// form that the fields registered below use.
const VelmirType* ArrayOf(VelmirClass* klass)
{
    return VelmirClassGetType(ScriptingArrayClassOf(klass, 1));
}
// Marks the wrappers' m_Ptr and m_CachedPtr and the inner members of the engine value types. None
// of the expected type trees contains a line for m_CachedPtr, although the script classes inherit
// it.
constexpr uint32_t kPrivate = kVelmirFieldAttributePrivate;
// Given to the classes and structs that are stored inside another object, such as Foo, Holder,
// Label and the group classes. The script classes deriving from Object do not carry it, since the
// tests transfer them directly as the outermost object.
constexpr uint32_t kSerializable = kVelmirTypeAttributePublic | kVelmirTypeAttributeSerializable;

// Runs once for each runtime that opens the assembly. A field needs the type of an already
// registered class, so the order matters: the engine classes come first, then the nested classes,
// then the script classes that use them.
void LoadAssembly(VelmirImage* image)
{
    Classes& c = s_C;
    c.image = image;
    c.object = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "Object", .size = sizeof(EngineObject)});
    // This field is what ties a wrapper to its engine object, and the classes with this parent
    // inherit it. Registering it from the C++ member keeps the offset the same on both sides.
    VelmirClassBuilder(c.object).Field("m_CachedPtr", T(kVelmirCorlibIntPtr), &EngineObject::m_CachedPtr, kPrivate);
    c.texture = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "Texture2D", .parent = c.object, .size = sizeof(EngineObject)});
    c.rectOffset = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "RectOffset", .size = sizeof(OffsetWrapper)});
    // The constructor is registered with the class because a read that meets a null field or
    // element has to create a wrapper together with its native record, and the record is made in
    // Construct.
    VelmirClassBuilder(c.rectOffset)
        .Field("m_Ptr", T(kVelmirCorlibIntPtr), offsetof(OffsetWrapper, m_Ptr), kPrivate)
        .Method<&OffsetWrapper::Construct>(".ctor", T(kVelmirCorlibVoid), {});
    c.curve = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "AnimationCurve", .size = sizeof(CurveWrapper)});
    VelmirClassBuilder(c.curve)
        .Field("m_Ptr", T(kVelmirCorlibIntPtr), offsetof(CurveWrapper, m_Ptr), kPrivate)
        .Method<&CurveWrapper::Construct>(".ctor", T(kVelmirCorlibVoid), {});
    c.style = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "GUIStyle", .size = sizeof(StyleWrapper)});
    // The style has one method more than the other wrappers. The read calls
    // "InternalOnAfterDeserialize" by this name after filling a style, and the hook counter shows
    // how often.
    VelmirClassBuilder(c.style)
        .Field("m_Ptr", T(kVelmirCorlibIntPtr), offsetof(StyleWrapper, m_Ptr), kPrivate)
        .Method<&StyleWrapper::Construct>(".ctor", T(kVelmirCorlibVoid), {})
        .Method<&StyleWrapper::AfterDeserialize>("InternalOnAfterDeserialize", T(kVelmirCorlibVoid), {});
    c.layerMask = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "LayerMask", .kind = kVelmirClassKindValueType, .size = sizeof(uint32_t)});
    // The members given to the engine value types are not what gets described. The type tree shows
    // a LayerMask as a "BitField" with "m_Bits", whatever the name here, because the class is
    // recognized as a built-in record. What has to be right is the size.
    VelmirClassBuilder(c.layerMask).Field("m_Mask", T(kVelmirCorlibInt32), 0, kPrivate);
    c.color32 = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "Color32", .kind = kVelmirClassKindValueType, .size = sizeof(uint32_t)});
    VelmirClassBuilder(c.color32).Field("rgba", T(kVelmirCorlibInt32), 0, kPrivate);
    c.color = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "Color", .kind = kVelmirClassKindValueType, .size = 4 * sizeof(float)});
    // One registered member is enough although the class spans four floats. The expected tree
    // still lists r, g, b and a, since the built-in record describes the colour, not this field
    // list.
    VelmirClassBuilder(c.color).Field("r", T(kVelmirCorlibSingle), 0);
    c.vector3Int = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "Vector3Int", .kind = kVelmirClassKindValueType, .size = sizeof(Vec3Int)});
    VelmirClassBuilder(c.vector3Int).Field("m_X", T(kVelmirCorlibInt32), 0, kPrivate);

    c.styled = VelmirImageAddClass(image, {.nameSpace = "Game", .name = "Styled", .parent = c.object, .size = sizeof(Styled)});
    VelmirClassBuilder(c.styled)
        .Field("offset", VelmirClassGetType(c.rectOffset), &Styled::offset)
        .Field("curve", VelmirClassGetType(c.curve), &Styled::curve)
        .Field("style", VelmirClassGetType(c.style), &Styled::style)
        .Field("styles", ArrayOf(c.style), &Styled::styles)
        .Field("offsets", ArrayOf(c.rectOffset), &Styled::offsets)
        .Field("after", T(kVelmirCorlibInt32), &Styled::after);

    // Kept in a local because many of the registrations below take it as a field or element type.
    // It is copied to the shared handles further down.
    VelmirClass* foo =
        VelmirImageAddClass(image, {.nameSpace = "Game", .name = "Foo", .size = sizeof(Foo), .flags = kSerializable});
    VelmirClassBuilder(foo).Field("value", T(kVelmirCorlibInt32), offsetof(Foo, value));
    // Follows the C# convention for a fixed buffer: a generated struct whose name is built from
    // the field name, with a single FixedElementField and a size that covers the whole buffer. The
    // size passed here, 8 bytes, is what makes it four elements.
    VelmirClass* shortBuffer = VelmirImageAddClass(
        image,
        {.nameSpace = "Game", .name = "<shorts>e__FixedBuffer", .kind = kVelmirClassKindValueType, .size = sizeof(ShortBuffer)});
    VelmirClassBuilder(shortBuffer).Field("FixedElementField", T(kVelmirCorlibInt16), 0);
    VelmirClass* holder = VelmirImageAddClass(image, {.nameSpace = "Game",
                                                      .name = "Holder",
                                                      .kind = kVelmirClassKindValueType,
                                                      .size = sizeof(Holder),
                                                      .flags = kSerializable});
    // The attribute tells a fixed buffer apart from a field that merely has a struct type. The
    // class given here has to be the same one that SetUp puts into fixedBufferAttribute, or the
    // buffer would not be recognized.
    VelmirClassBuilder(holder)
        .Field("shorts", VelmirClassGetType(shortBuffer), offsetof(Holder, shorts))
        .Attribute(Corlib("System.Runtime.CompilerServices", "FixedBufferAttribute"));
    // No underlying type is given, and the tests treat the enum as an Int32: the C++ member is an
    // int32_t and the expected tree line says "int 4". The "Flags" enum further down names Byte
    // explicitly and comes out as one byte.
    VelmirClass* mode = VelmirImageAddClass(image, {.nameSpace = "Game", .name = "Mode", .kind = kVelmirClassKindEnum});
    c.described =
        VelmirImageAddClass(image, {.nameSpace = "Game", .name = "Described", .parent = c.object, .size = sizeof(Described)});
    VelmirClassBuilder(c.described)
        .Field("a", T(kVelmirCorlibInt32), &Described::a)
        .Field("b", T(kVelmirCorlibBoolean), &Described::b)
        .Field("c", T(kVelmirCorlibSingle), &Described::c)
        .Field("ch", T(kVelmirCorlibChar), &Described::ch)
        .Field("mode", VelmirClassGetType(mode), &Described::mode)
        .Field("bytes", ArrayOf(VelmirClassFromType(T(kVelmirCorlibByte))), &Described::bytes)
        .Field("text", T(kVelmirCorlibString), &Described::text)
        .Field("mask", VelmirClassGetType(c.layerMask), &Described::mask)
        .Field("color32", VelmirClassGetType(c.color32), &Described::color32)
        .Field("color", VelmirClassGetType(c.color), &Described::color)
        .Field("cell", VelmirClassGetType(c.vector3Int), &Described::cell)
        .Field("foo", VelmirClassGetType(foo), &Described::foo)
        .Field("foos", ArrayOf(foo), &Described::foos)
        .Field("texture", VelmirClassGetType(c.texture), &Described::texture)
        .Field("holder", VelmirClassGetType(holder), &Described::holder);
    c.referring =
        VelmirImageAddClass(image, {.nameSpace = "Game", .name = "Referring", .parent = c.object, .size = sizeof(Referring)});
    // The fields are declared with the class Object itself, which is why their references are
    // described as "PPtr<$Object>", while Described::texture gives "PPtr<$Texture2D>". The
    // declared class of the field goes into the type name.
    VelmirClassBuilder(c.referring)
        .Field("target", VelmirClassGetType(c.object), &Referring::target)
        .Field("targets", ArrayOf(c.object), &Referring::targets)
        .Field("plain", VelmirClassGetType(foo), &Referring::plain)
        .Field("style", VelmirClassGetType(c.style), &Referring::style)
        .Field("count", T(kVelmirCorlibInt32), &Referring::count)
        .Field("targetList",
               VelmirClassGetType(
                   VelmirGenericInstanceGet(Corlib("System.Collections.Generic", "List`1"), {VelmirClassGetType(c.object)})),
               &Referring::targetList);
    // The class Int32 itself, used as the element class. The fields that need an array wrap it in
    // ArrayOf.
    VelmirClass* ints = VelmirClassFromType(T(kVelmirCorlibInt32));
    c.foo = foo;
    c.receiver = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "ISerializationCallbackReceiver", .kind = kVelmirClassKindInterface});
    // SetUp looks up both methods by these names to find the callbacks to call. JsonFields has to
    // register methods of the same name and signature before it claims the interface, so that each
    // interface method has an implementation.
    VelmirClassBuilder(c.receiver)
        .AbstractMethod("OnBeforeSerialize", T(kVelmirCorlibVoid), {})
        .AbstractMethod("OnAfterDeserialize", T(kVelmirCorlibVoid), {});
    VelmirClass* intBuffer = VelmirImageAddClass(
        image,
        {.nameSpace = "Game", .name = "<ints>e__FixedBuffer", .kind = kVelmirClassKindValueType, .size = sizeof(IntBuffer)});
    VelmirClassBuilder(intBuffer).Field("FixedElementField", T(kVelmirCorlibInt32), 0);
    VelmirClass* intHolder = VelmirImageAddClass(image, {.nameSpace = "Game",
                                                         .name = "IntHolder",
                                                         .kind = kVelmirClassKindValueType,
                                                         .size = sizeof(IntBuffer),
                                                         .flags = kSerializable});
    // The buffer is the sole field and starts at offset 0, so the holder and the buffer share one
    // address. That is what allows JsonFields to declare the whole struct as a plain int32_t[4].
    VelmirClassBuilder(intHolder)
        .Field("ints", VelmirClassGetType(intBuffer), 0)
        .Attribute(Corlib("System.Runtime.CompilerServices", "FixedBufferAttribute"));
    // Made once and used for the list fields of both JsonFields and AllRecords, so the two fields
    // have the same generic instance as their type.
    VelmirClass* intList = VelmirGenericInstanceRegister(Corlib("System.Collections.Generic", "List`1"), {T(kVelmirCorlibInt32)});
    c.jsonFields =
        VelmirImageAddClass(image, {.nameSpace = "Game", .name = "JsonFields", .parent = c.object, .size = sizeof(JsonFields)});
    VelmirClassBuilder(c.jsonFields)
        .Field("flag", T(kVelmirCorlibBoolean), &JsonFields::flag)
        .Field("small", T(kVelmirCorlibByte), &JsonFields::small)
        .Field("letter", T(kVelmirCorlibChar), &JsonFields::letter)
        .Field("ints", ArrayOf(ints), &JsonFields::ints)
        .Field("list", VelmirClassGetType(intList), &JsonFields::list)
        .Field("foo", VelmirClassGetType(foo), &JsonFields::foo)
        .Field("curve", VelmirClassGetType(c.curve), &JsonFields::curve)
        .Field("target", VelmirClassGetType(c.object), &JsonFields::target)
        .Field("holder", VelmirClassGetType(holder), &JsonFields::holder)
        .Field("foos", ArrayOf(foo), &JsonFields::foos)
        .Field("text", T(kVelmirCorlibString), &JsonFields::text)
        .Field("style", VelmirClassGetType(c.style), &JsonFields::style)
        .Field("fixedInts", VelmirClassGetType(intHolder), &JsonFields::fixedInts)
        .Field("flags", ArrayOf(VelmirClassFromType(T(kVelmirCorlibBoolean))), &JsonFields::flags)
        .Method<&JsonFields::OnBefore>("OnBeforeSerialize", T(kVelmirCorlibVoid), {})
        .Method<&JsonFields::OnAfter>("OnAfterDeserialize", T(kVelmirCorlibVoid), {})
        .Implements(c.receiver);
    c.widerHolder = VelmirImageAddClass(
        image, {.nameSpace = "Game", .name = "WiderHolder", .size = sizeof(WiderHolder), .flags = kSerializable});
    // The inner name "ints" repeats the name of the fixed buffer in IntHolder. The guided read
    // matches nested fields by name too, so both "fixedInts" and "ints" must agree for the stored
    // array to reach the buffer.
    VelmirClassBuilder(c.widerHolder).Field("ints", ArrayOf(ints), offsetof(WiderHolder, ints));
    c.wider = VelmirImageAddClass(image, {.nameSpace = "Game", .name = "Wider", .parent = c.object, .size = sizeof(Wider)});
    VelmirClassBuilder(c.wider)
        .Field("fixedInts", VelmirClassGetType(c.widerHolder), &Wider::fixedInts)
        .Field("target", VelmirClassGetType(c.object), &Wider::target);
    c.gradient = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "Gradient", .size = sizeof(GradientWrapper)});
    VelmirClassBuilder(c.gradient)
        .Field("m_Ptr", T(kVelmirCorlibIntPtr), offsetof(GradientWrapper, m_Ptr), kPrivate)
        .Method<&GradientWrapper::Construct>(".ctor", T(kVelmirCorlibVoid), {});
    c.values.clear(); // the assembly loads again with every runtime
    // The push order gives each class the index of its name, which the lookups by position rely
    // on. A class may be used as a field type below only after this loop has run.
    for (size_t i = 0; i < std::size(kValueTypeNames); ++i)
    {
        VelmirClass* value = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                         .name = kValueTypeNames[i],
                                                         .kind = kVelmirClassKindValueType,
                                                         .size = kValueTypeSizes[i]});
        // A single Int32 member stands in for the real members. The built-in records treat these
        // types as blocks of known size, so the tests need nothing more from the managed side.
        VelmirClassBuilder(value).Field("m_First", T(kVelmirCorlibInt32), 0, kPrivate);
        c.values.push_back(value);
    }
    // Finds a value type by name for the field lists below. An unknown name gives null rather than
    // an error, so a misspelt name would show up only where the field with that null type is used.
    auto valueType = [&](const char* name)
    {
        for (size_t i = 0; i < std::size(kValueTypeNames); ++i)
            if (std::strcmp(kValueTypeNames[i], name) == 0)
                return VelmirClassGetType(c.values[i]);
        return static_cast<const VelmirType*>(nullptr);
    };
    // The explicit base makes the enum one byte wide, like Named::flags in C++. With an Int32 base
    // the four bytes at the field's offset would also take in the padding after it.
    VelmirClass* byteEnum = VelmirImageAddClass(image, {.nameSpace = "Game",
                                                        .name = "Flags",
                                                        .kind = kVelmirClassKindEnum,
                                                        .enumBase = VelmirClassFromType(T(kVelmirCorlibByte))});
    c.named = VelmirImageAddClass(image, {.nameSpace = "Game", .name = "Named", .parent = c.object, .size = sizeof(Named)});
    VelmirClassBuilder(c.named)
        .Field("before", T(kVelmirCorlibInt32), &Named::before)
        .Field("flags", VelmirClassGetType(byteEnum), &Named::flags)
        .Field("names", ArrayOf(VelmirClassFromType(valueType("PropertyName"))), &Named::names)
        .Field("after", T(kVelmirCorlibInt32), &Named::after);
    // The size is the bare object header and no field is added. The class can therefore be stored
    // as an element, yet it contributes no bytes to the stream.
    VelmirClass* mark =
        VelmirImageAddClass(image, {.nameSpace = "Game", .name = "Mark", .size = sizeof(VelmirObject), .flags = kSerializable});
    c.marks = VelmirImageAddClass(image, {.nameSpace = "Game", .name = "Marks", .parent = c.object, .size = sizeof(Marks)});
    VelmirClassBuilder(c.marks).Field("marks", ArrayOf(mark), &Marks::marks).Field("after", T(kVelmirCorlibInt32), &Marks::after);
    c.label = VelmirImageAddClass(image, {.nameSpace = "Game", .name = "Label", .size = sizeof(Label), .flags = kSerializable});
    VelmirClassBuilder(c.label)
        .Field("text", T(kVelmirCorlibString), offsetof(Label, text))
        .Field("number", T(kVelmirCorlibInt32), offsetof(Label, number));
    using P = AllRecords::Plain;
    // The plain values sit in a nested struct, so their offsets have two parts. "single" is at
    // base + 8: four bytes of i32, one of boolean and three of padding come before it.
    const size_t base = offsetof(AllRecords, plain);
    c.allRecords =
        VelmirImageAddClass(image, {.nameSpace = "Game", .name = "AllRecords", .parent = c.object, .size = sizeof(AllRecords)});
    // Registration order is the order in which the fields are stored. The plain values come first,
    // and the fields behind a pointer follow, so a damaged count in one of those cannot disturb
    // plain values that have already been read.
    VelmirClassBuilder(c.allRecords)
        .Field("i32", T(kVelmirCorlibInt32), base + offsetof(P, i32))
        .Field("boolean", T(kVelmirCorlibBoolean), base + offsetof(P, boolean))
        .Field("single", T(kVelmirCorlibSingle), base + offsetof(P, single))
        .Field("vector3", valueType("Vector3"), base + offsetof(P, vector3))
        .Field("vector3Int", VelmirClassGetType(c.vector3Int), base + offsetof(P, vector3Int))
        .Field("vector2", valueType("Vector2"), base + offsetof(P, vector2))
        .Field("vector2Int", valueType("Vector2Int"), base + offsetof(P, vector2Int))
        .Field("quaternion", valueType("Quaternion"), base + offsetof(P, quaternion))
        .Field("color", VelmirClassGetType(c.color), base + offsetof(P, color))
        .Field("bounds", valueType("Bounds"), base + offsetof(P, bounds))
        .Field("boundsInt", valueType("BoundsInt"), base + offsetof(P, boundsInt))
        .Field("byte", T(kVelmirCorlibByte), base + offsetof(P, byte))
        .Field("i16", T(kVelmirCorlibInt16), base + offsetof(P, i16))
        .Field("i64", T(kVelmirCorlibInt64), base + offsetof(P, i64))
        .Field("character", T(kVelmirCorlibChar), base + offsetof(P, character))
        .Field("vector4", valueType("Vector4"), base + offsetof(P, vector4))
        .Field("rect", valueType("Rect"), base + offsetof(P, rect))
        .Field("rectInt", valueType("RectInt"), base + offsetof(P, rectInt))
        .Field("matrix", valueType("Matrix4x4"), base + offsetof(P, matrix))
        .Field("color32", VelmirClassGetType(c.color32), base + offsetof(P, color32))
        .Field("layerMask", VelmirClassGetType(c.layerMask), base + offsetof(P, layerMask))
        .Field("propertyName", valueType("PropertyName"), base + offsetof(P, propertyName))
        .Field("i8", T(kVelmirCorlibSByte), base + offsetof(P, i8))
        .Field("u16", T(kVelmirCorlibUInt16), base + offsetof(P, u16))
        .Field("u32", T(kVelmirCorlibUInt32), base + offsetof(P, u32))
        .Field("u64", T(kVelmirCorlibUInt64), base + offsetof(P, u64))
        .Field("f64", T(kVelmirCorlibDouble), base + offsetof(P, f64))
        .Field("text", T(kVelmirCorlibString), &AllRecords::text)
        .Field("curve", VelmirClassGetType(c.curve), &AllRecords::curve)
        .Field("gradient", VelmirClassGetType(c.gradient), &AllRecords::gradient)
        .Field("offset", VelmirClassGetType(c.rectOffset), &AllRecords::offset)
        .Field("style", VelmirClassGetType(c.style), &AllRecords::style)
        .Field("numbers", ArrayOf(ints), &AllRecords::numbers)
        .Field("list", VelmirClassGetType(intList), &AllRecords::list)
        .Field("vectors", ArrayOf(c.values[0]), &AllRecords::vectors)
        .Field("texts", ArrayOf(VelmirClassFromType(T(kVelmirCorlibString))), &AllRecords::texts)
        .Field("offsets", ArrayOf(c.rectOffset), &AllRecords::offsets)
        .Field("nested", VelmirClassGetType(foo), &AllRecords::nested)
        .Field("holder", VelmirClassGetType(holder), &AllRecords::holder)
        .Field("labels", ArrayOf(c.label), &AllRecords::labels);
    // Stored: "m_OldGroup" in a class of its own. Running: "m_Group", declared by the base of the field's class.
    VelmirClass* oldGroup = VelmirImageAddClass(
        image, {.nameSpace = "Game", .name = "OldGroupEvent", .size = sizeof(RenamedGroup), .flags = kSerializable});
    VelmirClassBuilder(oldGroup).Field("m_OldGroup", T(kVelmirCorlibInt32), offsetof(RenamedGroup, group));
    VelmirClass* groupBase = VelmirImageAddClass(
        image, {.nameSpace = "Game", .name = "GroupEventBase", .size = sizeof(RenamedGroup), .flags = kSerializable});
    VelmirClassBuilder(groupBase).Field("m_Group", T(kVelmirCorlibInt32), offsetof(RenamedGroup, group));
    // Adds no field of its own, so "m_Group" belongs to the base class. A lookup of renamed fields
    // that tried just the class of the holder's field would find no entry, as the rename is
    // registered for the base.
    VelmirClass* typedGroup = VelmirImageAddClass(
        image,
        {.nameSpace = "Game", .name = "GroupEvent`1", .parent = groupBase, .size = sizeof(RenamedGroup), .flags = kSerializable});
    // One level further down again: ClickedEvent, then GroupEvent`1, then GroupEventBase, which
    // declares the field. The array in the running holder uses this class as its element class.
    VelmirClass* scriptGroup = VelmirImageAddClass(image, {.nameSpace = "Game",
                                                           .name = "ClickedEvent",
                                                           .parent = typedGroup,
                                                           .size = sizeof(RenamedGroup),
                                                           .flags = kSerializable});
    c.storedGroupHolder =
        VelmirImageAddClass(image, {.nameSpace = "Game", .name = "GroupHolder", .parent = c.object, .size = sizeof(GroupHolder)});
    VelmirClassBuilder(c.storedGroupHolder)
        .Field("single", VelmirClassGetType(oldGroup), &GroupHolder::single)
        .Field("many", ArrayOf(oldGroup), &GroupHolder::many);
    c.typedGroupHolder = VelmirImageAddClass(
        image, {.nameSpace = "Game", .name = "TypedGroupHolder", .parent = c.object, .size = sizeof(GroupHolder)});
    VelmirClassBuilder(c.typedGroupHolder)
        .Field("single", VelmirClassGetType(typedGroup), &GroupHolder::single)
        .Field("many", ArrayOf(scriptGroup), &GroupHolder::many);
    c.versionOne =
        VelmirImageAddClass(image, {.nameSpace = "Game", .name = "Versioned", .parent = c.object, .size = sizeof(VersionOne)});
    // The order a, b, c, gone, s, numbers is the byte order of the stored data. The big-endian
    // test spells those bytes out by hand, so changing the order here means changing that table as
    // well.
    VelmirClassBuilder(c.versionOne)
        .Field("a", T(kVelmirCorlibInt32), &VersionOne::a)
        .Field("b", T(kVelmirCorlibSingle), &VersionOne::b)
        .Field("c", T(kVelmirCorlibString), &VersionOne::c)
        .Field("gone", T(kVelmirCorlibInt32), &VersionOne::gone)
        .Field("s", T(kVelmirCorlibInt16), &VersionOne::s)
        .Field("numbers", ArrayOf(ints), &VersionOne::numbers);
    c.versionTwo =
        VelmirImageAddClass(image, {.nameSpace = "Game", .name = "Versioned2", .parent = c.object, .size = sizeof(VersionTwo)});
    VelmirClassBuilder(c.versionTwo)
        .Field("c", T(kVelmirCorlibString), &VersionTwo::c)
        .Field("fresh", T(kVelmirCorlibInt32), &VersionTwo::fresh)
        .Field("a", T(kVelmirCorlibInt64), &VersionTwo::a)
        .Field("b", T(kVelmirCorlibSingle), &VersionTwo::b)
        .Field("s", T(kVelmirCorlibInt32), &VersionTwo::s)
        .Field("numbers", ArrayOf(ints), &VersionTwo::numbers);
    c.versionThree =
        VelmirImageAddClass(image, {.nameSpace = "Game", .name = "Versioned3", .parent = c.object, .size = sizeof(VersionThree)});
    // Stored, this takes 8 bytes: the int "c" and then the float "b". The float behind it lets the
    // test see that a value which cannot be converted is stepped over by its full size.
    VelmirClassBuilder(c.versionThree)
        .Field("c", T(kVelmirCorlibInt32), &VersionThree::c)
        .Field("b", T(kVelmirCorlibSingle), &VersionThree::b);
}

// The smallest module that makes GUIStyle known to the serializer. The class it returns is the one
// that matters; the other two methods are empty answers needed to satisfy the interface. Because
// it reads s_C at each call, one static instance serves every runtime.
class FakeIMGUI final : public IIMGUI
{
public:
    bool ExecuteOnGUI(ScriptBehaviour&, int, int, int) override { return false; }
    void AddParticipant(ScriptBehaviour&) override {}
    ScriptingClassPtr GetGUIStyleClass() override { return s_C.style; }
};
FakeIMGUI s_IMGUI;

// Address of the first element, directly behind the array header. Callers cast it to the element
// type and index it themselves, so they must know the element size and stay below the array's
// length.
uint8_t* ArrayElementsOf(VelmirArray* array)
{
    return reinterpret_cast<uint8_t*>(array) + kManagedArrayHeaderSize;
}

// Reads one reference out of an array of objects or strings. It steps by the size of a pointer, so
// it is not meant for arrays of value types, whose elements lie in the array itself. It does not
// check the index.
template <class T> T* Element(VelmirArray* array, uint32_t index)
{
    T* element;
    std::memcpy(&element, reinterpret_cast<uint8_t*>(array) + kManagedArrayHeaderSize + index * sizeof(void*), sizeof(element));
    return element;
}

// Tells the serializer which assembly holds script classes. The comparison uses the current
// handle, so it stays right when a later runtime loads the assembly into a new image.
bool IsTestImage(ScriptingImagePtr image)
{
    return image == s_C.image;
}

// The memory writer keeps its data in separate blocks. This joins them into one contiguous vector
// that tests can compare, damage or cut. The callers finish the stream first, so that the length
// and the blocks describe the complete data.
std::vector<uint8_t> StreamBytes(BlockMemoryCacheWriter& memory)
{
    std::vector<uint8_t> bytes(memory.GetLength());
    MemoryCacherReadBlocks reader(memory.GetBlocks(), static_cast<int32_t>(memory.GetLength()), memory.GetBlockSize());
    reader.ReadDirect(bytes.data(), 0, bytes.size());
    return bytes;
}

class ScriptingNativeRecordTest : public testing::Test
{
protected:
    // The registration outlasts a single runtime, so it is made once per process, guarded by the
    // static flag, while SetUp opens the assembly anew for each test.
    static void SetUpTestSuite()
    {
        static bool registered = false;
        if (!registered)
            VelmirRegisterAssembly(kAssembly, &LoadAssembly);
        registered = true;
    }

    // The steps build on each other: the object model, then the type registry, then the runtime
    // and the assembly, whose classes fill the tables, then the services and the GUI module, and
    // last the handler tables that are built from them.
    void SetUp() override
    {
        ExecuteInitializations();
        InitializeObjectModel();
        // Has to stand between creating the object model and initializing the registry, so that
        // the new type is part of the registry when it is set up. The ID has to be one that no
        // other registered type uses.
        GetTypeRegistry().RegisterType(
            MakeTypeRegistrationRecord<ScriptFieldTarget, Object>(9001, "ScriptFieldTarget", "", "Test", kTypeFinal));
        GetTypeRegistry().Initialize();
        const char* arguments[] = {""};
        ASSERT_NE(ScriptingRuntimeInitialize("Data/Managed", "Data/Managed", 1, arguments), nullptr);
        ASSERT_NE(ScriptingDomainOpenAssembly(ScriptingGetCurrentDomain(), kAssembly), nullptr);
        // Cleared first, so that the engine classes this test assembly does not provide are null
        // and not leftover memory. The serializer then has a definite value to compare a field's
        // class with.
        std::memset(&m_Common, 0, sizeof(m_Common));
        m_Common.fixedBufferAttribute = Corlib("System.Runtime.CompilerServices", "FixedBufferAttribute");
        m_Common.multicastDelegate = Corlib("System", "MulticastDelegate");
        m_Common.systemObject = Corlib("System", "Object");
        m_Common.valueType = Corlib("System", "ValueType");
        std::memset(&m_Core, 0, sizeof(m_Core));
        m_Core.object = s_C.object;
        m_Core.rectOffset = s_C.rectOffset;
        m_Core.animationCurve = s_C.curve;
        m_Core.layerMask = s_C.layerMask;
        m_Core.color32 = s_C.color32;
        m_Core.color = s_C.color;
        m_Core.vector3Int = s_C.vector3Int;
        m_Core.gradient = s_C.gradient;
        // Pointers to members, in the order of kValueTypeNames, so one loop can fill the slots
        // from s_C.values by index. The order is the only link between a slot and its class.
        ScriptingClassPtr CoreScriptingClasses::*const valueSlots[] = {
            &CoreScriptingClasses::vector3,    &CoreScriptingClasses::vector2,     &CoreScriptingClasses::vector2Int,
            &CoreScriptingClasses::quaternion, &CoreScriptingClasses::bounds,      &CoreScriptingClasses::boundsInt,
            &CoreScriptingClasses::vector4,    &CoreScriptingClasses::rect,        &CoreScriptingClasses::rectInt,
            &CoreScriptingClasses::matrix4x4,  &CoreScriptingClasses::propertyName};
        for (size_t i = 0; i < std::size(valueSlots); ++i)
            m_Core.*valueSlots[i] = s_C.values[i];
        m_Core.iSerializationCallbackReceiver = s_C.receiver;
        // The interface's own method handles, not those of JsonFields. The serializer gets them
        // through the class tables, and the implementation belonging to the object is what runs.
        m_Core.iSerializationCallbackReceiverOnBeforeSerialize = ScriptingFindMethodByName(s_C.receiver, "OnBeforeSerialize");
        m_Core.iSerializationCallbackReceiverOnAfterDeserialize = ScriptingFindMethodByName(s_C.receiver, "OnAfterDeserialize");
        ScriptingSerializationServices services;
        services.isScriptAssemblyImage = &IsTestImage;
        // Both pointers refer to members of the fixture. They must stay valid while tests transfer
        // objects, and TearDown withdraws the services before the fixture goes away.
        services.coreClasses = &m_Core;
        services.commonClasses = &m_Common;
        SetScriptingSerializationServices(&services);
        // Has to come before the handler tables are filled. Registration asks whether a GUI module
        // is present, and without one the tables have 31 rows and no GUIStyle record.
        SetIMGUIModule(&s_IMGUI);
        RegisterBinaryReadHandlers(m_Read);
        RegisterBinaryWriteHandlers(m_Write);
        RegisterTypeTreeBuildHandlers(m_Build);
        RegisterReferenceRemapHandlers(m_Remap);
        RegisterTypeTreeReadHandlers(m_Guided);
        RegisterJsonReadHandlers(m_JsonRead);
        RegisterJsonWriteHandlers(m_JsonWrite);
        // Gives the guided read its conversions between basic types. The versioning test depends
        // on them, for example to read a stored "int" into an Int64 field and a stored "SInt16"
        // into an Int32 field.
        RegisterBasicTypeConversions(nullptr);
        // Saves the tables in force, possibly null, before the fixture's own ones replace them.
        // The loop has to run before the registrations that follow, or TearDown would put back the
        // fixture's tables, which no longer exist after the test.
        for (uint8_t kind : kKinds)
            m_Saved[kind] = GetBuiltinHandlerTable(kind);
        RegisterBuiltinHandlerTable(kCommandKindBinaryRead, &m_Read);
        RegisterBuiltinHandlerTable(kCommandKindBinaryWrite, &m_Write);
        RegisterBuiltinHandlerTable(kCommandKindTypeTreeBuild, &m_Build);
        RegisterBuiltinHandlerTable(kCommandKindRemap, &m_Remap);
        RegisterBuiltinHandlerTable(kCommandKindTypeTreeRead, &m_Guided);
        RegisterBuiltinHandlerTable(kCommandKindJsonRead, &m_JsonRead);
        RegisterBuiltinHandlerTable(kCommandKindJsonWrite, &m_JsonWrite);
        s_Before = 0;
        s_After = 0;
        s_StyleHooks = 0;
    }

    // Undoes SetUp from the end. The shared tables and services are restored while the fixture's
    // members still exist, and the runtime shuts down before the native records are freed, because
    // live wrappers keep raw pointers to them.
    void TearDown() override
    {
        for (uint8_t kind : kKinds)
            RegisterBuiltinHandlerTable(kind, m_Saved[kind]);
        SetIMGUIModule(nullptr);
        SetScriptingSerializationServices(nullptr);
        ScriptingRuntimeShutdown();
        s_Offsets.clear();
        s_Curves.clear();
        s_Styles.clear();
        s_Gradients.clear();
        CleanupObjectModel();
    }

    // Runs a remap pass over one object. The functor is handed each reference's instance ID and
    // records it; whether its answer is stored in the object depends on writeBack.
    void Remap(ScriptingObjectPtr object, VelmirClass* klass, RecordingRemapFunctor& functor, bool writeBack)
    {
        PPtrRemapTransfer transfer(kNoTransferFlags, writeBack);
        transfer.SetGenerateIDFunctor(&functor);
        TransferScriptingObject(transfer, object, klass, nullptr);
    }

    // A live engine object with a wrapper of the test's Texture2D class.
    std::pair<Object*, ScriptingObjectPtr> NewTarget()
    {
        // The caller ends the object's life itself: it sets the wrapper's native pointer to null
        // and then deletes the object. The wrapper has the class Texture2D, which derives from
        // Object, so it fits fields declared with either class.
        Object* object =
            Object::CreateByType(TypeOf<Object>(), TypeOf<ScriptFieldTarget>(), 0, kMemBaseObject, kCreateObjectDefault);
        return {object, AttachScriptingWrapper(ScriptingInstantiateObject(s_C.texture), object)};
    }

    // Allocates an object without going through a constructor. It is used for the script classes
    // and plain nested classes, which register none, so their reference fields start as null and
    // the tests decide which to fill.
    template <class T> T* New(VelmirClass* klass) { return reinterpret_cast<T*>(ScriptingInstantiateObject(klass)); }
    // For the wrappers with a native record. Their constructor creates the record and sets m_Ptr,
    // which the tests then dereference directly.
    template <class T> T* Constructed(VelmirClass* klass)
    {
        return reinterpret_cast<T*>(NewScriptingObjectWithConstructor(klass));
    }

    // Gives the reference bytes for most tests: a plain binary write without flags. Finish has to
    // come before the bytes are collected, so that the memory holds everything the stream has
    // written.
    std::vector<uint8_t> Write(ScriptingObjectPtr object, VelmirClass* klass)
    {
        BlockMemoryCacheWriter memory(kMemSerialization);
        BinaryWriteTransfer transfer(kNoTransferFlags);
        transfer.GetStream().Init(memory);
        TransferScriptingObject(transfer, object, klass, nullptr);
        transfer.GetStream().Finish();
        return StreamBytes(memory);
    }

    // Plain binary read, which takes the fields by position, so the bytes must come from the same
    // class layout. Returns the stream's end position, which equals bytes.size() when the read
    // consumed exactly what was written.
    uint64_t Read(ScriptingObjectPtr object, VelmirClass* klass, const std::vector<uint8_t>& bytes)
    {
        std::vector<uint8_t> storage(bytes.begin(), bytes.end());
        // The data sits in a single block with 256 zero bytes behind it, while the provider is
        // told the true length. For 100 bytes of data the block is 356 bytes long. A read that
        // passes the end then stays inside memory owned here and shows up in the returned
        // position.
        storage.resize(bytes.size() + 256, 0);
        const uint8_t* blocks[] = {storage.data()};
        MemoryCacherReadBlocks provider(blocks, static_cast<int32_t>(bytes.size()), storage.size());
        BinaryReadTransfer transfer(kNoTransferFlags);
        transfer.GetStream().Init(provider, 0, bytes.size());
        TransferScriptingObject(transfer, object, klass, nullptr);
        return transfer.GetStream().End();
    }

    // "<depth> <name> <type> <byte size> <meta flags> v<version>" per node of the object's type tree.
    std::vector<std::string> Describe(ScriptingObjectPtr object, VelmirClass* klass)
    {
        // Describing an object is not free of side effects: a null nested class field gets a new
        // instance on the way, as with any pass that builds the tree.
        TypeTree tree(kMemTypeTree);
        BuildTree(object, klass, tree);
        return Lines(tree);
    }

    // Opens a root node named "Base" with the class name as its type, so the object's fields
    // become nodes of depth 1. ReadGuided opens the same name, which is how a tree built here fits
    // a read there.
    static void BuildTree(ScriptingObjectPtr object, VelmirClass* klass, TypeTree& tree)
    {
        TypeTreeBuildTransfer transfer(tree, kNoTransferFlags, nullptr, 0);
        transfer.BeginTransfer("Base", ScriptingClassGetName(klass), nullptr, kNoMetaFlags);
        TransferScriptingObject(transfer, object, klass, nullptr);
        transfer.EndTransfer();
    }

    // The guided read of `bytes` stored under `tree` into the object; returns the end position.
    uint64_t ReadGuided(ScriptingObjectPtr object, VelmirClass* klass, const TypeTree& tree, const std::vector<uint8_t>& bytes,
                        TransferFlags flags = kNoTransferFlags)
    {
        std::vector<uint8_t> storage(bytes.begin(), bytes.end());
        storage.resize(bytes.size() + 256, 0);
        const uint8_t* blocks[] = {storage.data()};
        MemoryCacherReadBlocks provider(blocks, static_cast<int32_t>(bytes.size()), storage.size());
        TypeTreeReadTransfer transfer;
        transfer.InitRead(tree.Root(), 0, bytes.size(), flags, kMemDefault).Init(provider, 0, bytes.size());
        // Accepts a root stored under any type name, because the tests read data of one class into
        // another, such as "Versioned" into "Versioned2". The end call belongs inside the
        // condition, as nothing was opened when the root is absent.
        if (transfer.BeginTransfer("Base", ScriptingClassGetName(klass), nullptr, kReadOptionAnyStoredType) != kStoredFieldAbsent)
        {
            TransferScriptingObject(transfer, object, klass, nullptr);
            transfer.EndTransfer();
        }
        return transfer.GetStream().End();
    }

    // Turns a tree into text so that a failing test prints readable lines. "1 a int 4 0 v1" is a
    // node of depth 1 named "a" of type "int", 4 bytes, no meta flags, version 1. A size of -1
    // means that the size varies with the data.
    static std::vector<std::string> Lines(const TypeTree& tree)
    {
        std::vector<std::string> lines;
        for (size_t i = 0; i < tree.GetNodeCount(); ++i)
        {
            const TypeTreeIterator node(&tree, i);
            const TypeTreeNode& record = node.GetNode();
            char line[256];
            // The meta flags are printed in hexadecimal without a prefix, so "8000" in an expected
            // line is 0x8000. A line longer than the buffer is cut by snprintf, not written past
            // the end.
            std::snprintf(line, sizeof(line), "%d %s %s %d %x v%d", record.m_Depth, node.Name(), node.Type(), record.m_ByteSize,
                          static_cast<unsigned>(record.m_MetaFlag), record.m_Version);
            lines.push_back(line);
        }
        return lines;
    }

    CommonScriptingClasses m_Common;
    CoreScriptingClasses m_Core;
    // The fixture's own tables, one per kind of command list. The registry holds plain pointers to
    // them between SetUp and TearDown, so they have to live as members and not as locals of SetUp.
    BuiltinHandlerTable m_Read;
    BuiltinHandlerTable m_Write;
    BuiltinHandlerTable m_Build;
    BuiltinHandlerTable m_Remap;
    BuiltinHandlerTable m_Guided;
    BuiltinHandlerTable m_JsonRead;
    BuiltinHandlerTable m_JsonWrite;
    // Indexed by the kind's value and not by its position in kKinds, so the array must be longer
    // than the largest value in that list. Kinds outside the list leave their entries null.
    BuiltinHandlerTable* m_Saved[10] = {};
    static constexpr uint8_t kKinds[] = {kCommandKindBinaryRead, kCommandKindBinaryWrite,  kCommandKindTypeTreeBuild,
                                         kCommandKindRemap,      kCommandKindTypeTreeRead, kCommandKindJsonRead,
                                         kCommandKindJsonWrite};
};

// The GUIStyle record as the binary writer lays it out:
//   m_Name        int32 length + characters, padded to 4
//   8 states      background reference (file ID int32 + path ID int64) + text colour (4 floats)
//   4 offsets     left, right, top, bottom (int32 each)
//   m_Font        a reference
//   the tail      font size, font style, alignment (int32 each); word wrap + rich text (bytes, padded to 4);
//                 text clipping, image position (int32 each); content offset (2 floats); fixed width and
//                 height (floats); stretch width + stretch height (bytes, padded to 4)
constexpr size_t kReferenceBytes = sizeof(int32_t) + sizeof(int64_t);
// 12 bytes of reference and 16 bytes of colour make 28 bytes per state. No padding is needed,
// since both parts are multiples of 4.
constexpr size_t kStateBytes = kReferenceBytes + 4 * sizeof(float);
constexpr size_t kOffsetBytes = 4 * sizeof(int32_t);
constexpr size_t kEmptyNameBytes = sizeof(int32_t);
// The font follows the name, the states and the offsets. With an empty name that is 4 + 8 * 28 + 4
// * 16 = 292, so the font's file ID starts at byte 292. A longer name moves it by the padded
// length of its characters.
constexpr size_t kStyleFontAt = kEmptyNameBytes + GUIStyle::kStateCount * kStateBytes + GUIStyle::kOffsetCount * kOffsetBytes;
// The two lone 4s are pairs of one-byte booleans, each pair padded to a word. The sum is 12 + 4 +
// 8 + 8 + 8 + 4 = 44 bytes.
constexpr size_t kStyleTailBytes = 3 * sizeof(int32_t) + 4 + 2 * sizeof(int32_t) + 2 * sizeof(float) + 2 * sizeof(float) + 4;
// 292 + 12 + 44 = 348 bytes for a style with an empty name. The name is the one part of the record
// whose size varies.
constexpr size_t kEmptyStyleBytes = kStyleFontAt + kReferenceBytes + kStyleTailBytes;
// The record's fields at the top of its type tree: the name, the states, the offsets, the font and the twelve
// scalars of the tail; a state holds its background and its text colour.
constexpr int kStyleScalarFields = 12;
// 1 + 8 + 4 + 1 + 12 = 26, the count named in the title of the type-tree test.
constexpr int kStyleTopFields = 1 + GUIStyle::kStateCount + GUIStyle::kOffsetCount + 1 + kStyleScalarFields;
constexpr int kStyleStateFields = 2;
// Every kind's table: the rows of the built-in types every runtime has, then the GUIStyle row when the GUI module
// is present, which stays in the references-only lists.
constexpr size_t kSharedBuiltinRows = 31;
// The GUIStyle row comes straight after the 31 shared rows, so its index equals their number, and
// a table with the GUI module has 32 rows.
constexpr size_t kGUIStyleRow = kSharedBuiltinRows;
constexpr size_t kBuiltinRowsWithGUIModule = kSharedBuiltinRows + 1;

// Writes a bare native style without a managed wrapper or a command list. The layout tests
// therefore check the record's own Transfer alone.
std::vector<uint8_t> WriteStyle(GUIStyle& style, TransferFlags flags = kNoTransferFlags)
{
    BlockMemoryCacheWriter memory(kMemSerialization);
    BinaryWriteTransfer transfer(flags);
    transfer.GetStream().Init(memory);
    style.Transfer(transfer);
    transfer.GetStream().Finish();
    return StreamBytes(memory);
}

TEST_F(ScriptingNativeRecordTest, GUIStyleBinaryLayoutSizesAndFontReference)
{
    GUIStyle style;
    EXPECT_EQ(WriteStyle(style).size(), kEmptyStyleBytes);
    style.name = "hello";
    // The five characters take up two words, and the length in front of them is already part of
    // the empty size, so the total goes from 348 to 356.
    constexpr size_t kHelloPaddedBytes = 8; // five characters padded to 4
    EXPECT_EQ(WriteStyle(style).size(), kEmptyStyleBytes + kHelloPaddedBytes);
    style.name.clear();
    // No functor translates IDs in this write, so the instance ID itself appears in the file ID
    // part and the path ID is 0. The number 42 needs no live object, since the reference is
    // written and not resolved.
    style.font.instanceID = 42;
    const std::vector<uint8_t> bytes = WriteStyle(style);
    int32_t fileID = 0;
    // Starts at -1, so the expected 0 can come only from the bytes in the stream.
    int64_t pathID = -1;
    std::memcpy(&fileID, &bytes[kStyleFontAt], sizeof(fileID));
    std::memcpy(&pathID, &bytes[kStyleFontAt + sizeof(fileID)], sizeof(pathID));
    EXPECT_EQ(fileID, 42);
    EXPECT_EQ(pathID, 0);
}

TEST_F(ScriptingNativeRecordTest, GUIStyleTypeTreeHasTwentySixChildrenAndItsPads)
{
    GUIStyle style;
    TypeTree tree(kMemTypeTree);
    TypeTreeBuildTransfer transfer(tree, kNoTransferFlags, &style, sizeof(style));
    transfer.Transfer(style, "Base");
    int children = 0;
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
    {
        ++children;
        const std::string name = child.Name();
        const bool aligned = (child.GetNode().m_MetaFlag & kAlignBytesMetaFlag) != 0;
        // Compares in both directions: the three named fields must have the align flag and the
        // others must not. "m_RichText" and "m_StretchHeight" each close a pair of booleans, so
        // the padding belongs to the second of the pair.
        EXPECT_EQ(aligned, name == "m_Name" || name == "m_RichText" || name == "m_StretchHeight") << name;
        if (std::string(child.Type()) == "GUIStyleState")
        {
            int stateChildren = 0;
            for (TypeTreeIterator part = child.FirstChild(); !part.IsNull(); part = part.Next())
                ++stateChildren;
            EXPECT_EQ(stateChildren, kStyleStateFields) << name;
        }
    }
    EXPECT_EQ(children, kStyleTopFields);
    // The name makes the record's size depend on its data, so the root is marked with -1 rather
    // than with a byte count.
    EXPECT_EQ(tree.Root().GetNode().m_ByteSize, -1);

    // Names, types and the flags the value types carry, in the serialized order.
    std::vector<std::string> types;
    // A second walk that checks names and types in order. It descends just into the states and the
    // font, where the type of the reference matters, and adds the flag of "m_ContentOffset" to its
    // line.
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
    {
        types.push_back(std::string(child.Name()) + " " + child.Type());
        if (std::string(child.Type()) == "GUIStyleState" || std::string(child.Name()) == "m_Font")
            for (TypeTreeIterator part = child.FirstChild(); !part.IsNull(); part = part.Next())
            {
                char line[96];
                std::snprintf(line, sizeof(line), "  %s %s %x", part.Name(), part.Type(),
                              static_cast<unsigned>(part.GetNode().m_MetaFlag));
                types.push_back(line);
            }
        else if (std::string(child.Name()) == "m_ContentOffset")
            types.back() += (child.GetNode().m_MetaFlag & 0x200000) != 0 ? " 200000" : " 0";
    }
    const std::vector<std::string> state = {"  m_Background PPtr<Texture2D> 0", "  m_TextColor ColorRGBA 200000"};
    std::vector<std::string> expected = {"m_Name string"};
    // The state and offset names come from GUIStyle's own tables, so this list follows them. What
    // the test fixes is their place, between the name and the font, and the two children of every
    // state.
    for (const char* name : GUIStyle::kStateNames)
    {
        expected.push_back(std::string(name) + " GUIStyleState");
        expected.insert(expected.end(), state.begin(), state.end());
    }
    for (const char* name : GUIStyle::kOffsetNames)
        expected.push_back(std::string(name) + " RectOffset");
    // The font's parts are indented by two spaces, as in the lines collected above, so they cannot
    // be mistaken for top-level fields. They carry flags while the parts of a state's background
    // are not listed at all.
    const std::vector<std::string> tail = {"m_Font PPtr<Font>",
                                           "  m_FileID int 800001",
                                           "  m_PathID SInt64 800001",
                                           "m_FontSize int",
                                           "m_FontStyle int",
                                           "m_Alignment int",
                                           "m_WordWrap bool",
                                           "m_RichText bool",
                                           "m_TextClipping int",
                                           "m_ImagePosition int",
                                           "m_ContentOffset Vector2f 200000",
                                           "m_FixedWidth float",
                                           "m_FixedHeight float",
                                           "m_StretchWidth bool",
                                           "m_StretchHeight bool"};
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(types, expected);
}

TEST_F(ScriptingNativeRecordTest, NativeRecordsRoundTripThroughTheBinaryKinds)
{
    Styled* source = New<Styled>(s_C.styled);
    source->offset = Constructed<OffsetWrapper>(s_C.rectOffset);
    *static_cast<RectOffset*>(source->offset->m_Ptr) = {1, 2, 3, 4};
    source->style = Constructed<StyleWrapper>(s_C.style);
    static_cast<GUIStyle*>(source->style->m_Ptr)->name = "button";
    static_cast<GUIStyle*>(source->style->m_Ptr)->fontSize = 14;
    // Only element 0 is filled. Element 1 stays null, to show that a null element is still stored
    // as a full style and does not shift what follows.
    source->styles = VelmirArrayNew(s_C.style, 2);
    ScriptingArraySetElement(source->styles, 0, Constructed<StyleWrapper>(s_C.style));
    static_cast<GUIStyle*>(Element<StyleWrapper>(source->styles, 0)->m_Ptr)->richText = true;
    // The last field works as a marker. The records before it vary in size, so if one of them were
    // read with a different size from the one written, this value would not come back as 77.
    source->after = 77;
    const std::vector<uint8_t> bytes = Write(source, s_C.styled);
    // The null curve field is written as a default curve and stays null.
    EXPECT_EQ(source->curve, nullptr);

    Styled* target = New<Styled>(s_C.styled);
    EXPECT_EQ(Read(target, s_C.styled, bytes), bytes.size());
    ASSERT_NE(target->offset, nullptr);
    EXPECT_EQ(*static_cast<RectOffset*>(target->offset->m_Ptr), (RectOffset{1, 2, 3, 4}));
    // Null in the source but present here: the write stored a default curve, and the read cannot
    // tell that from a real one, so it creates the wrapper and its record.
    ASSERT_NE(target->curve, nullptr);
    EXPECT_EQ(static_cast<AnimationCurve*>(target->curve->m_Ptr)->GetKeyCount(), 0);
    ASSERT_NE(target->style, nullptr);
    EXPECT_EQ(static_cast<GUIStyle*>(target->style->m_Ptr)->name, "button");
    EXPECT_EQ(static_cast<GUIStyle*>(target->style->m_Ptr)->fontSize, 14);
    ASSERT_NE(target->styles, nullptr);
    ASSERT_EQ(ScriptingArrayLength(target->styles), 2u);
    auto* first = Element<StyleWrapper>(target->styles, 0);
    auto* second = Element<StyleWrapper>(target->styles, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr); // a null element gets a new style
    EXPECT_TRUE(static_cast<GUIStyle*>(first->m_Ptr)->richText);
    EXPECT_EQ(s_StyleHooks, 3); // the field's style and each element's
    // The source array was null. A null array is stored as a count of 0 and comes back as an empty
    // array, so null does not survive a round trip through the binary form.
    ASSERT_NE(target->offsets, nullptr);
    EXPECT_EQ(ScriptingArrayLength(target->offsets), 0u);
    EXPECT_EQ(target->after, 77);
}

TEST_F(ScriptingNativeRecordTest, TableHasTheStyleRecordOnlyWithTheGUIModule)
{
    EXPECT_EQ(m_Write.builtins.size(), kBuiltinRowsWithGUIModule);
    EXPECT_TRUE(m_Write.builtins[kGUIStyleRow].referencesOnly);
    // The table in the fixture keeps its 32 rows, because the module's presence matters at the
    // moment of registration. A second table filled after the module is gone shows the difference.
    SetIMGUIModule(nullptr);
    BuiltinHandlerTable without;
    RegisterBinaryWriteHandlers(without);
    EXPECT_EQ(without.builtins.size(), kSharedBuiltinRows);
}

TEST_F(ScriptingNativeRecordTest, TypeTreeDescribesEveryFieldLikeTheBinaryWriter)
{
    Described* object = New<Described>(s_C.described);
    const std::vector<std::string> lines = Describe(object, s_C.described);
    // Sizes add up from the children where they are fixed: "cell" is 3 * 4 = 12, "texture" is 4 +
    // 8 = 12, and "foo" is the 4 bytes of its one int. "holder" is -1, because its fixed buffer is
    // described as a vector with a count, although the buffer's capacity never changes.
    const std::vector<std::string> expected = {
        "0 Base Described -1 8000 v1",
        "1 a int 4 0 v1",
        "1 b UInt8 1 4100 v1",
        "1 c float 4 0 v1",
        "1 ch UInt16 2 2004000 v1",
        "1 mode int 4 0 v1",
        "1 bytes vector -1 c000 v1",
        "2 Array Array -1 4000 v1",
        "3 size int 4 0 v1",
        "3 data UInt8 1 0 v1",
        "1 text string -1 8000 v1",
        "2 Array Array -1 4001 v1",
        "3 size int 4 1 v1",
        "3 data char 1 1 v1",
        "1 mask BitField 4 0 v2",
        "2 m_Bits unsigned int 4 400001 v1",
        "1 color32 ColorRGBA 4 0 v2",
        "2 rgba unsigned int 4 1 v1",
        "1 color ColorRGBA 16 200000 v1",
        "2 r float 4 200001 v1",
        "2 g float 4 200001 v1",
        "2 b float 4 200001 v1",
        "2 a float 4 200001 v1",
        "1 cell int3_storage 12 200000 v1",
        "2 x int 4 200000 v1",
        "2 y int 4 200000 v1",
        "2 z int 4 200000 v1",
        "1 foo Foo 4 0 v1",
        "2 value int 4 0 v1",
        "1 foos Foo -1 0 v1",
        "2 Array Array -1 0 v1",
        "3 size int 4 0 v1",
        "3 data Foo 4 0 v1",
        "4 value int 4 0 v1",
        "1 texture PPtr<$Texture2D> 12 0 v1",
        "2 m_FileID int 4 800001 v1",
        "2 m_PathID SInt64 8 800001 v1",
        "1 holder Holder -1 8000 v1",
        "2 shorts vector -1 800c000 v1",
        "3 Array Array -1 8004000 v1",
        "4 size int 4 8000000 v1",
        "4 data SInt16 2 8000000 v1",
    };
    EXPECT_EQ(lines, expected);
    // Building the description gave the null nested class field a new instance.
    EXPECT_NE(object->foo, nullptr);
}

TEST_F(ScriptingNativeRecordTest, AByteEnumIsOneBytePaddedAndPropertyNameElementsArePaddedEach)
{
    Named* object = New<Named>(s_C.named);
    object->before = 1;
    object->flags = 5;
    // Taken by position as the last entry of the value types. The check on the name that follows
    // stops the test if somebody appends another type to the list.
    VelmirClass* propertyName = s_C.values[std::size(kValueTypeNames) - 1];
    ASSERT_STREQ(ScriptingClassGetName(propertyName), "PropertyName");
    object->names = VelmirArrayNew(propertyName, 2);
    reinterpret_cast<int32_t*>(ArrayElementsOf(object->names))[0] = 7;
    reinterpret_cast<int32_t*>(ArrayElementsOf(object->names))[1] = 9;
    object->after = 42;
    const std::vector<uint8_t> bytes = Write(object, s_C.named);
    ExpectedBytes expected;
    // The 24 expected bytes: "before" in 4, the enum value 5 with three zero bytes, the count 2,
    // the elements 7 and 9, and "after" in 4. A four-byte element already ends on a word boundary,
    // so padding each one adds nothing.
    expected.Int(1).UInt8(5).UInt8(0).UInt16(0).Int(2).Int(7).Int(9).Int(42);
    EXPECT_EQ(bytes, expected.Get());

    const std::vector<std::string> lines = Describe(object, s_C.named);
    // The elements are described with the type "string" and an int child "id", although each is
    // stored as four plain bytes. The tree line and the bytes are checked side by side so that
    // neither changes alone.
    const std::vector<std::string> tree = {
        "0 Base Named -1 8000 v1",   "1 before int 4 0 v1",      "1 flags UInt8 1 4000 v1",
        "1 names vector -1 8000 v1", "2 Array Array -1 c000 v1", "3 size int 4 0 v1",
        "3 data string 4 8000 v1",   "4 id int 4 4000 v1",       "1 after int 4 0 v1",
    };
    EXPECT_EQ(lines, tree);

    Named* read = New<Named>(s_C.named);
    EXPECT_EQ(Read(read, s_C.named, bytes), bytes.size());
    EXPECT_EQ(read->flags, 5);
    ASSERT_NE(read->names, nullptr);
    ASSERT_EQ(ScriptingArrayLength(read->names), 2u);
    // The second element is checked, since a wrong step between the elements would leave the first
    // one correct.
    EXPECT_EQ(reinterpret_cast<int32_t*>(ArrayElementsOf(read->names))[1], 9);
    EXPECT_EQ(read->after, 42);
}

TEST_F(ScriptingNativeRecordTest, TypeTreeDescribesReferenceArraysAndListsAsVectorsOfReferencesWithoutPads)
{
    Referring* object = New<Referring>(s_C.referring);
    // The style's own children are checked with the style's layout; here only its node.
    std::vector<std::string> lines;
    bool inStyle = false;
    for (const std::string& line : Describe(object, s_C.referring))
    {
        // The first character of a line is its depth. A depth of 1 starts a new field and decides
        // whether it is the style; deeper lines are dropped while inside it. This works as long as
        // depths have a single digit, since "10" would also begin with '1'.
        if (line[0] == '1')
            inStyle = line.rfind("1 style ", 0) == 0;
        else if (inStyle)
            continue;
        lines.push_back(line);
    }
    // Compare the flags of "targets" here with those of "bytes" in Described: an array of
    // references carries 0, because its elements are 12 bytes and leave nothing to pad. The list
    // is described in the same way as the array.
    const std::vector<std::string> expected = {
        "0 Base Referring -1 8000 v1", "1 target PPtr<$Object> 12 0 v1",
        "2 m_FileID int 4 800001 v1",  "2 m_PathID SInt64 8 800001 v1",
        "1 targets vector -1 0 v1",    "2 Array Array -1 0 v1",
        "3 size int 4 0 v1",           "3 data PPtr<$Object> 12 0 v1",
        "4 m_FileID int 4 800001 v1",  "4 m_PathID SInt64 8 800001 v1",
        "1 plain Foo 4 0 v1",          "2 value int 4 0 v1",
        "1 style GUIStyle -1 8000 v1", "1 count int 4 0 v1",
        "1 targetList vector -1 0 v1", "2 Array Array -1 0 v1",
        "3 size int 4 0 v1",           "3 data PPtr<$Object> 12 0 v1",
        "4 m_FileID int 4 800001 v1",  "4 m_PathID SInt64 8 800001 v1",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(ScriptingNativeRecordTest, RemappingRewritesReferencesAndVisitsStyleReferencesInOrder)
{
    auto [first, firstWrapper] = NewTarget();
    auto [second, secondWrapper] = NewTarget();
    Referring* object = New<Referring>(s_C.referring);
    object->target = firstWrapper;

    // Without write-back: the functor sees every ID, the reference is stored again, nothing else changes,
    // and a null style field receives a default style.
    // The IDs the functor sees: the target field's, then the style's nine (eight backgrounds, then the font).
    constexpr size_t kStyleReferences = GUIStyle::kStateCount + 1;
    constexpr size_t kFirstStyleReference = 1;
    constexpr size_t kStyleFontReference = kFirstStyleReference + GUIStyle::kStateCount;
    constexpr size_t kReferencesSeen = kFirstStyleReference + kStyleReferences;
    RecordingRemapFunctor functor;
    // Maps the ID of the first object to that of the second. The pass without write-back shows
    // that the answer is asked for but not stored; the later pass with write-back uses the same
    // functor and stores it.
    functor.remap.push_back({first->GetInstanceID(), second->GetInstanceID()});
    Remap(object, s_C.referring, functor, false);
    // 1 + 8 + 1 = 10 IDs: index 0 is the target field, 1 to 8 are the backgrounds and 9 is the
    // font. The null array and the null list add none, and neither does the nested class.
    ASSERT_EQ(functor.seen.size(), kReferencesSeen);
    EXPECT_EQ(functor.seen[0].first, first->GetInstanceID());
    for (size_t i = kFirstStyleReference; i < kReferencesSeen; ++i)
        EXPECT_EQ(functor.seen[i].first, kInstanceIDNone);
    for (const auto& [id, metaFlags] : functor.seen)
        EXPECT_EQ(metaFlags, kNoMetaFlags); // meta flags 0 push nothing
    EXPECT_EQ(object->target, firstWrapper);
    EXPECT_EQ(object->targets, nullptr);
    EXPECT_EQ(object->plain, nullptr); // a nested class without references gets no command
    ASSERT_NE(object->style, nullptr);

    // The nine style references, in order: eight backgrounds, then the font.
    constexpr InstanceID kFirstBackgroundID = 100;
    constexpr InstanceID kFontID = 200;
    // Works on the native record behind the wrapper that the first pass created. The IDs set here
    // belong to no live object, which shows that the visit passes on the stored number without
    // looking up the object.
    GUIStyle& style = *static_cast<GUIStyle*>(object->style->m_Ptr);
    for (int i = 0; i < GUIStyle::kStateCount; ++i)
        style.states[i].background.instanceID = kFirstBackgroundID + i;
    style.font.instanceID = kFontID;
    // A fresh functor, so that its list starts empty and the indexes can be compared directly.
    RecordingRemapFunctor styles;
    Remap(object, s_C.referring, styles, false);
    ASSERT_EQ(styles.seen.size(), kReferencesSeen);
    for (int i = 0; i < GUIStyle::kStateCount; ++i)
        EXPECT_EQ(styles.seen[kFirstStyleReference + i].first, kFirstBackgroundID + i);
    EXPECT_EQ(styles.seen[kStyleFontReference].first, kFontID);

    EXPECT_EQ(object->targetList, nullptr);

    // With write-back: the answer is stored, and a null array or list becomes an empty one.
    Remap(object, s_C.referring, functor, true);
    // Now the answer is looked up and the field receives the wrapper of the second object.
    EXPECT_EQ(object->target, secondWrapper);
    ASSERT_NE(object->targets, nullptr);
    EXPECT_EQ(ScriptingArrayLength(object->targets), 0u);
    ASSERT_NE(object->targetList, nullptr);
    EXPECT_EQ(object->targetList->_size, 0);

    // A reference to a destroyed object becomes null even without write-back (destruction clears the
    // wrapper's native pointer).
    SetCachedPtrOfScriptingWrapper(secondWrapper, nullptr);
    DeleteObjectInstance(second);
    RecordingRemapFunctor after;
    Remap(object, s_C.referring, after, false);
    // The field still held the second object's wrapper, a non-null managed object without a native
    // part. The pass stores null in its place, so a stale wrapper does not stay in the field.
    EXPECT_EQ(object->target, nullptr);
    SetCachedPtrOfScriptingWrapper(firstWrapper, nullptr);
    DeleteObjectInstance(first);
}

TEST_F(ScriptingNativeRecordTest, RemappingRunsTheAfterCallbackOnlyWhenWritingBackAndTheBeforeOneOnlyWithoutTheSkipFlag)
{
    struct Case
    {
        bool writeBack;
        TransferFlags flags;
        int before;
        int after;
    };
    // The two callbacks depend on different things: the before call on the skip flag, the after
    // call on write-back. The third case keeps the two apart, since the skip flag is set there and
    // the after call still happens.
    const Case cases[] = {
        {false, kNoTransferFlags, 1, 0},
        {true, kNoTransferFlags, 1, 1},
        {true, kTransferSkipScriptCallbacks, 0, 1},
        {false, kTransferSkipScriptCallbacks, 0, 0},
    };
    // One object serves all the cases. The counters are reset inside the loop, so the earlier
    // passes do not affect the numbers.
    JsonFields* object = New<JsonFields>(s_C.jsonFields);
    for (const Case& c : cases)
    {
        s_Before = 0;
        s_After = 0;
        RecordingRemapFunctor functor;
        PPtrRemapTransfer transfer(c.flags, c.writeBack);
        transfer.SetGenerateIDFunctor(&functor);
        TransferScriptingObject(transfer, object, s_C.jsonFields, nullptr);
        EXPECT_EQ(s_Before, c.before) << c.writeBack << " " << c.flags;
        EXPECT_EQ(s_After, c.after) << c.writeBack << " " << c.flags;
        EXPECT_FALSE(functor.seen.empty()); // the references were visited all the same
    }
}

// The values here are repeated as literals in ExpectSameDescribed: three bytes 10, 11, 12, the
// nested value 11, the array values 20 and 21, and the last buffer element 4. Change both
// functions together. The texture stays null.
Described* FilledDescribed(VelmirClass* foo)
{
    Described* object = reinterpret_cast<Described*>(ScriptingInstantiateObject(s_C.described));
    object->a = -5;
    object->b = true;
    object->c = 2.5f;
    object->ch = u'Z';
    object->mode = 3;
    object->bytes = VelmirArrayNew(VelmirClassFromType(T(kVelmirCorlibByte)), 3);
    for (uint8_t k = 0; k < 3; ++k)
        reinterpret_cast<uint8_t*>(object->bytes)[kManagedArrayHeaderSize + k] = static_cast<uint8_t>(10 + k);
    object->text = ScriptingStringNew("guided");
    object->mask = 0x21;
    object->color32 = 0x04030201;
    object->color[0] = 0.25f;
    object->color[3] = 1.0f;
    object->cell = {7, 8, 9};
    object->foo = reinterpret_cast<Foo*>(ScriptingInstantiateObject(foo));
    object->foo->value = 11;
    object->foos = VelmirArrayNew(foo, 2);
    for (uint32_t i = 0; i < 2; ++i)
    {
        Foo* element = reinterpret_cast<Foo*>(ScriptingInstantiateObject(foo));
        element->value = 20 + static_cast<int32_t>(i);
        ScriptingArraySetElement(object->foos, i, element);
    }
    object->holder.shorts = {1, {2, 3, 4}};
    return object;
}

// A failed ASSERT leaves this function but not the calling test, so a test that compares twice
// still runs its second comparison. Checks of a pointer come before its use for that reason.
void ExpectSameDescribed(const Described& expected, const Described& actual)
{
    EXPECT_EQ(actual.a, expected.a);
    EXPECT_EQ(actual.b, expected.b);
    EXPECT_EQ(actual.c, expected.c);
    EXPECT_EQ(actual.ch, expected.ch);
    EXPECT_EQ(actual.mode, expected.mode);
    ASSERT_NE(actual.bytes, nullptr);
    ASSERT_EQ(ScriptingArrayLength(actual.bytes), 3u);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(actual.bytes)[kManagedArrayHeaderSize + 2], 12);
    EXPECT_EQ(ScriptingStringToCoreString(actual.text), ScriptingStringToCoreString(expected.text));
    EXPECT_EQ(actual.mask, expected.mask);
    EXPECT_EQ(actual.color32, expected.color32);
    EXPECT_EQ(actual.color[0], expected.color[0]);
    EXPECT_EQ(actual.color[3], expected.color[3]);
    EXPECT_EQ(actual.cell.z, expected.cell.z);
    ASSERT_NE(actual.foo, nullptr);
    EXPECT_EQ(actual.foo->value, 11);
    ASSERT_NE(actual.foos, nullptr);
    ASSERT_EQ(ScriptingArrayLength(actual.foos), 2u);
    EXPECT_EQ(Element<Foo>(actual.foos, 1)->value, 21);
    EXPECT_EQ(actual.holder.shorts.rest[2], 4);
    EXPECT_EQ(actual.texture, nullptr);
}

TEST_F(ScriptingNativeRecordTest, GuidedReadOfTheWritersBytesGivesWhatTheBinaryReadGives)
{
    // Takes the nested class from the declared type of the field "foo", the same class the
    // serializer will see there.
    Described* source =
        FilledDescribed(ScriptingClassFromType(ScriptingFieldGetType(ScriptingClassGetFieldFromName(s_C.described, "foo"))));
    const std::vector<uint8_t> bytes = Write(source, s_C.described);
    TypeTree tree(kMemTypeTree);
    BuildTree(source, s_C.described, tree);

    // The two reads use the same bytes but find the fields differently, by position here and by
    // name through the tree below. Equal results show that the tree describes the bytes the writer
    // produces.
    Described* binary = New<Described>(s_C.described);
    EXPECT_EQ(Read(binary, s_C.described, bytes), bytes.size());
    ExpectSameDescribed(*source, *binary);

    Described* guided = New<Described>(s_C.described);
    // The array has the stored length of 3 from the start. Keeping its identity matters to other
    // holders of the same array, who would otherwise go on seeing the old contents.
    VelmirArray* held = VelmirArrayNew(VelmirClassFromType(T(kVelmirCorlibByte)), 3);
    guided->bytes = held;
    ReadGuided(guided, s_C.described, tree, bytes);
    ExpectSameDescribed(*source, *guided);
    EXPECT_EQ(guided->bytes, held); // the same count refills the held array
}

TEST_F(ScriptingNativeRecordTest, GuidedReadFollowsFieldsAddedRemovedReorderedAndRetyped)
{
    VersionOne* source = New<VersionOne>(s_C.versionOne);
    source->a = -2;
    source->b = 0.5f;
    // An empty string and not null, because the two must stay apart in the target's check.
    source->c = ScriptingStringNew("");
    source->gone = 99;
    source->s = -300;
    source->numbers = VelmirArrayNew(VelmirClassFromType(T(kVelmirCorlibInt32)), 3);
    const std::vector<uint8_t> bytes = Write(source, s_C.versionOne);
    TypeTree tree(kMemTypeTree);
    BuildTree(source, s_C.versionOne, tree);

    VersionTwo* target = New<VersionTwo>(s_C.versionTwo);
    target->fresh = 7;
    // Five elements against the three that are stored. A managed array cannot change its length,
    // so the read has to replace it.
    target->numbers = VelmirArrayNew(VelmirClassFromType(T(kVelmirCorlibInt32)), 5);
    VelmirArray* five = target->numbers;
    ReadGuided(target, s_C.versionTwo, tree, bytes);
    ASSERT_NE(target->c, nullptr); // a stored empty string gives an empty string, not null
    EXPECT_EQ(ScriptingStringToCoreString(target->c), "");
    EXPECT_EQ(target->fresh, 7); // not stored: kept
    // A negative value shows that widening keeps the sign: filling the upper half with zeros would
    // give 4294967294 instead of -2.
    EXPECT_EQ(target->a, -2);    // "int" converted to "SInt64"
    EXPECT_EQ(target->b, 0.5f);
    EXPECT_EQ(target->s, -300); // "SInt16" converted to "int"
    ASSERT_NE(target->numbers, nullptr);
    EXPECT_NE(target->numbers, five); // 3 stored into 5 held: a new array
    EXPECT_EQ(ScriptingArrayLength(target->numbers), 3u);
}

TEST_F(ScriptingNativeRecordTest, GuidedReadFindsAFieldUnderTheOldNameRegisteredForTheBaseClassThatDeclaresIt)
{
    // The arguments are the declaring class, the stored name and the present name. The fields
    // below are typed with subclasses, so the lookup has to walk up to "GroupEventBase" to find
    // the entry.
    RegisterFieldNameConversion("GroupEventBase", "m_OldGroup", "m_Group");
    GroupHolder* source = New<GroupHolder>(s_C.storedGroupHolder);
    VelmirClass* oldGroup = VelmirClassFromName(ScriptingClassGetImage(s_C.storedGroupHolder), "Game", "OldGroupEvent");
    source->single = New<RenamedGroup>(oldGroup);
    source->single->group = 41;
    // Distinct values, 50 and 51, so that reading one element twice would be noticed.
    source->many = VelmirArrayNew(oldGroup, 2);
    for (int32_t i = 0; i < 2; ++i)
    {
        RenamedGroup* element = New<RenamedGroup>(oldGroup);
        element->group = 50 + i;
        ScriptingArraySetElement(source->many, static_cast<uint32_t>(i), element);
    }
    const std::vector<uint8_t> bytes = Write(source, s_C.storedGroupHolder);
    TypeTree tree(kMemTypeTree);
    BuildTree(source, s_C.storedGroupHolder, tree);

    // A typed event field (its base declares the field) and an array of a script's subclass of it.
    GroupHolder* target = New<GroupHolder>(s_C.typedGroupHolder);
    ReadGuided(target, s_C.typedGroupHolder, tree, bytes);
    ASSERT_NE(target->single, nullptr);
    EXPECT_EQ(target->single->group, 41);
    ASSERT_NE(target->many, nullptr);
    ASSERT_EQ(ScriptingArrayLength(target->many), 2u);
    for (uint32_t i = 0; i < 2; ++i)
        EXPECT_EQ(reinterpret_cast<RenamedGroup**>(ArrayElementsOf(target->many))[i]->group, static_cast<int32_t>(50 + i));
}

TEST_F(ScriptingNativeRecordTest, GuidedReadGivesANullNestedClassFieldAnInstanceAlsoWhenItIsNotStored)
{
    VersionOne* source = New<VersionOne>(s_C.versionOne);
    source->a = -2;
    const std::vector<uint8_t> bytes = Write(source, s_C.versionOne);
    TypeTree tree(kMemTypeTree);
    BuildTree(source, s_C.versionOne, tree);

    // Data of another class: only "a" is stored under Described's names.
    Described* target = New<Described>(s_C.described);
    // The bytes and the tree belong to the versioned class, while the target is a Described. The
    // int "a" matches in name and type; fields that are missing from the tree have nothing to
    // read.
    ReadGuided(target, s_C.described, tree, bytes);
    EXPECT_EQ(target->a, -2);
    // The nested object is created without stored data, so code that uses the field after a read
    // finds an instance. Arrays and strings get no such treatment and stay null.
    EXPECT_NE(target->foo, nullptr);  // the nested class field, not stored, holds a new instance
    EXPECT_EQ(target->foos, nullptr); // an array that is not stored stays null
    EXPECT_EQ(target->bytes, nullptr);
    EXPECT_EQ(target->text, nullptr);
}

TEST_F(ScriptingNativeRecordTest, AStoredReferenceToAnObjectOfAnotherClassReadsAsNullWithAWarning)
{
    auto [texture, textureWrapper] = NewTarget();
    // A live engine object whose wrapper has the base class Object. It is a valid reference in
    // itself, but its class is not Texture2D, so it cannot go into a field declared as one.
    Object* other = Object::CreateByType(TypeOf<Object>(), TypeOf<ScriptFieldTarget>(), 0, kMemBaseObject, kCreateObjectDefault);
    ScriptingObjectPtr otherWrapper = AttachScriptingWrapper(ScriptingInstantiateObject(s_C.object), other);
    Described* source = New<Described>(s_C.described);
    // The tree describes the fields and not their values, so one tree serves both cases.
    TypeTree tree(kMemTypeTree);
    BuildTree(source, s_C.described, tree);
    struct Case
    {
        ScriptingObjectPtr stored;
        ScriptingObjectPtr expected;
        bool warned;
    };
    const Case cases[] = {{textureWrapper, textureWrapper, false}, {otherWrapper, nullptr, true}};
    for (const Case& c : cases)
    {
        source->texture = c.stored;
        const std::vector<uint8_t> bytes = Write(source, s_C.described);
        for (bool guided : {false, true})
        {
            // Created anew for each read, so that a message from an earlier round cannot satisfy
            // or spoil the check of this one.
            LogCapture log;
            Described* target = New<Described>(s_C.described);
            if (guided)
                ReadGuided(target, s_C.described, tree, bytes);
            else
                Read(target, s_C.described, bytes);
            EXPECT_EQ(target->texture, c.expected) << guided;
            EXPECT_EQ(log.Contains("cannot be stored in a field of class 'Texture2D'"), c.warned) << guided << log.Text();
        }
    }
    // The reads resolve the stored IDs to live objects, so both must exist until the loop is over.
    // The pointer in each wrapper is cleared before its object is deleted.
    SetCachedPtrOfScriptingWrapper(textureWrapper, nullptr);
    DeleteObjectInstance(texture);
    SetCachedPtrOfScriptingWrapper(otherWrapper, nullptr);
    DeleteObjectInstance(other);
}

TEST_F(ScriptingNativeRecordTest, GuidedReadKeepsAStringFieldStoredUnderATypeThatDoesNotConvert)
{
    VersionThree* source = New<VersionThree>(s_C.versionThree);
    source->c = 5;
    source->b = 2.5f;
    const std::vector<uint8_t> bytes = Write(source, s_C.versionThree);
    TypeTree tree(kMemTypeTree);
    BuildTree(source, s_C.versionThree, tree);

    VersionTwo* target = New<VersionTwo>(s_C.versionTwo);
    target->c = ScriptingStringNew("kept");
    // The end position shows that the four bytes of the unusable "c" were stepped over and not
    // left in the stream, which would have put "b" at the wrong place.
    EXPECT_EQ(ReadGuided(target, s_C.versionTwo, tree, bytes), bytes.size());
    EXPECT_EQ(ScriptingStringToCoreString(target->c), "kept");
    EXPECT_EQ(target->b, 2.5f); // the field after it still reads
}

TEST_F(ScriptingNativeRecordTest, GuidedReadOfBigEndianDataSwapsWiderValuesOnly)
{
    VersionOne* source = New<VersionOne>(s_C.versionOne);
    // The tree is built from the class in memory and is not swapped itself; the byte-order flag
    // concerns the data alone.
    TypeTree tree(kMemTypeTree);
    BuildTree(source, s_C.versionOne, tree);
    // a = 258, b = 1.0, c = "xy" (1-byte characters stay as they are), gone = 1, s = 256, numbers = {5}.
    const std::vector<uint8_t> bytes = {0x00, 0x00, 0x01, 0x02, 0x3F, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00,
                                        0x02, 'x',  'y',  0,    0,    0x00, 0x00, 0x00, 0x01, 0x01, 0x00,
                                        0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05};
    VersionOne* target = New<VersionOne>(s_C.versionOne);
    EXPECT_EQ(ReadGuided(target, s_C.versionOne, tree, bytes, kTransferSwapByteOrder), bytes.size());
    EXPECT_EQ(target->a, 258);
    EXPECT_EQ(target->b, 1.0f);
    EXPECT_EQ(ScriptingStringToCoreString(target->c), "xy");
    EXPECT_EQ(target->gone, 1);
    EXPECT_EQ(target->s, 256);
    ASSERT_NE(target->numbers, nullptr);
    ASSERT_EQ(ScriptingArrayLength(target->numbers), 1u);
    EXPECT_EQ(*reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(target->numbers) + kManagedArrayHeaderSize), 5);
}

TEST_F(ScriptingNativeRecordTest, GuidedReadStoresNativeRecordsAndCallsTheStyleHookOnlyForStoredStyles)
{
    Styled* source = New<Styled>(s_C.styled);
    source->offset = Constructed<OffsetWrapper>(s_C.rectOffset);
    *static_cast<RectOffset*>(source->offset->m_Ptr) = {5, 6, 7, 8};
    // A single null element. With the null style field that makes two styles in the stored data,
    // both written as defaults, and so two hook calls after the read.
    source->styles = VelmirArrayNew(s_C.style, 1);
    const std::vector<uint8_t> bytes = Write(source, s_C.styled);
    TypeTree tree(kMemTypeTree);
    BuildTree(source, s_C.styled, tree);

    Styled* target = New<Styled>(s_C.styled);
    s_StyleHooks = 0;
    ReadGuided(target, s_C.styled, tree, bytes);
    ASSERT_NE(target->offset, nullptr);
    EXPECT_EQ(*static_cast<RectOffset*>(target->offset->m_Ptr), (RectOffset{5, 6, 7, 8}));
    ASSERT_NE(target->style, nullptr);
    ASSERT_NE(target->styles, nullptr);
    EXPECT_EQ(ScriptingArrayLength(target->styles), 1u);
    EXPECT_EQ(s_StyleHooks, 2);

    // A tree without the style fields: neither the store nor the hook.
    TypeTree plain(kMemTypeTree);
    // The versioned class shares no field name with Styled. Each of the target's fields therefore
    // counts as not stored, which separates a style that was read from one that was passed over.
    BuildTree(New<VersionOne>(s_C.versionOne), s_C.versionOne, plain);
    Styled* untouched = New<Styled>(s_C.styled);
    s_StyleHooks = 0;
    ReadGuided(untouched, s_C.styled, plain, Write(New<VersionOne>(s_C.versionOne), s_C.versionOne));
    EXPECT_EQ(untouched->style, nullptr);
    EXPECT_EQ(s_StyleHooks, 0);
}

// Copies with the explicit length, so the result has the same size as the serializer's string
// whatever characters it contains.
std::string ToJson(ScriptingObjectPtr object, VelmirClass* klass, TransferFlags flags = kNoTransferFlags)
{
    core::string output;
    ScriptingObjectToJson(object, klass, nullptr, flags, 0, output);
    return std::string(output.c_str(), output.size());
}

TEST_F(ScriptingNativeRecordTest, JsonWriteGivesEachFieldItsForm)
{
    auto [target, wrapper] = NewTarget();
    JsonFields* object = New<JsonFields>(s_C.jsonFields);
    object->flag = true;
    object->small = 1;
    object->letter = u'A';
    // The capacity is 8 and three values are added. The expected "[4,5,6]" shows that the writer
    // goes by the list's size and not by the length of the array behind it.
    object->list =
        VelmirListNew(ScriptingClassFromType(ScriptingFieldGetType(ScriptingClassGetFieldFromName(s_C.jsonFields, "list"))), 8);
    for (int32_t value : {4, 5, 6})
        VelmirListAdd(object->list, &value);
    object->target = wrapper;
    object->holder.shorts = {1, {2, 3, 4}};
    object->fixedInts[0] = 9;
    // The first and last elements are set and the two between stay 0, so the expected "[9,0,0,12]"
    // proves that all four are written and in order.
    object->fixedInts[3] = 12;
    object->flags = VelmirArrayNew(VelmirClassFromType(T(kVelmirCorlibBoolean)), 2);
    ArrayElementsOf(object->flags)[0] = 1;
    // The referenced object is destroyed before the write.
    SetCachedPtrOfScriptingWrapper(wrapper, nullptr);
    DeleteObjectInstance(target);

    const std::string json = ToJson(object, s_C.jsonFields);
    // Fragments are searched for one at a time, so the test does not fix the order or the complete
    // text. "flag" and "small" both hold the byte 1 but come out as true and as 1, because the
    // declared type chooses the form.
    const char* const expected[] = {
        R"("flag":true)",
        R"("small":1)",
        R"("letter":65)",
        R"("ints":[])",
        R"("list":[4,5,6])",
        R"("foo":{"value":0})",
        R"("curve":{"serializedVersion":"2","m_Curve":[])",
        R"("target":{"m_FileID":0,"m_PathID":0})",
        R"("holder":{"shorts":[1,2,3,4]})",
        R"("foos":[])",
        R"("text":"")",
        R"("fixedInts":{"ints":[9,0,0,12]})",
        R"("m_Background":{"instanceID":0})",
        R"("flags":[true,false])", // the Boolean flag reaches every element
    };
    for (const char* fragment : expected)
        EXPECT_NE(json.find(fragment), std::string::npos) << fragment << " in " << json;
    EXPECT_NE(object->foo, nullptr);   // a null nested class field holds the new instance afterwards
    EXPECT_EQ(object->curve, nullptr); // a null curve is written as a default one and stays null
    EXPECT_EQ(object->style, nullptr);
    EXPECT_EQ(s_Before, 1);
    EXPECT_EQ(s_After, 0);
    // The second write passes the skip flag, so the counter remains at the 1 from the first write.
    ToJson(object, s_C.jsonFields, kTransferSkipScriptCallbacks);
    EXPECT_EQ(s_Before, 1);
}

TEST_F(ScriptingNativeRecordTest, JsonReadFillsFieldsByTheirMembers)
{
    auto [target, wrapper] = NewTarget();
    JsonFields* object = New<JsonFields>(s_C.jsonFields);
    // Same length as the array in the text below. The held pointer is compared afterwards to see
    // whether the array was refilled or replaced.
    object->ints = VelmirArrayNew(VelmirClassFromType(T(kVelmirCorlibInt32)), 3);
    VelmirArray* held = object->ints;
    object->text = ScriptingStringNew("kept");
    object->fixedInts[1] = 1;
    object->fixedInts[2] = 2;
    object->fixedInts[3] = 3;
    s_StyleHooks = 0;
    // "foo" and "text" are left out on purpose, and "m_FileID" carries the live object's instance
    // ID, which the read turns back into its wrapper. The fixed buffer gets one value for its four
    // places.
    const std::string json =
        R"({"flag":true,"small":7,"letter":66,"ints":[7,8,9],"list":[1,2],"curve":{"m_Curve":[]},)"
        R"("target":{"m_FileID":)" +
        std::to_string(target->GetInstanceID()) +
        R"(,"m_PathID":0},"foos":[{"value":3},{"value":4}],"style":{"m_Name":"s"},"fixedInts":{"ints":[9]}})";
    ScriptingObjectFromJson(json.c_str(), object, s_C.jsonFields, nullptr, kNoTransferFlags);
    EXPECT_TRUE(object->flag);
    EXPECT_EQ(object->small, 7);
    EXPECT_EQ(object->letter, u'B');
    EXPECT_EQ(object->ints, held); // the same length keeps the array
    // Byte offset 8 is the third Int32, the last one stored.
    EXPECT_EQ(*reinterpret_cast<int32_t*>(ArrayElementsOf(held) + 8), 9);
    ASSERT_NE(object->list, nullptr);
    EXPECT_EQ(object->list->_size, 2);
    ASSERT_NE(object->curve, nullptr);
    EXPECT_EQ(static_cast<AnimationCurve*>(object->curve->m_Ptr)->GetKeyCount(), 0);
    EXPECT_EQ(object->target, wrapper);
    ASSERT_NE(object->foos, nullptr);
    ASSERT_EQ(ScriptingArrayLength(object->foos), 2u);
    EXPECT_EQ(Element<Foo>(object->foos, 1)->value, 4);
    EXPECT_NE(object->foo, nullptr); // created although its member is absent
    EXPECT_EQ(ScriptingStringToCoreString(object->text), "kept");
    ASSERT_NE(object->style, nullptr);
    EXPECT_EQ(static_cast<GUIStyle*>(object->style->m_Ptr)->name, "s");
    EXPECT_EQ(s_StyleHooks, 1);
    EXPECT_EQ(object->fixedInts[0], 9);
    EXPECT_EQ(object->fixedInts[1], 1); // beyond the stored count: kept
    EXPECT_EQ(s_After, 1);

    // Other lengths and kinds of the array member; strings from numbers and null; references to nothing.
    ScriptingObjectFromJson(R"({"ints":[7],"text":12,"target":{"m_FileID":0,"m_PathID":0}})", object, s_C.jsonFields, nullptr,
                            kNoTransferFlags);
    EXPECT_NE(object->ints, held);
    EXPECT_EQ(ScriptingArrayLength(object->ints), 1u);
    EXPECT_EQ(ScriptingStringToCoreString(object->text), "12");
    EXPECT_EQ(object->target, nullptr);
    // The same wrong kind, a number where an array belongs, has two results: the Int32 array
    // becomes empty, while the array of nested objects keeps its two elements. A null for the
    // string gives an empty string.
    ScriptingObjectFromJson(R"({"ints":5,"text":null,"foos":5})", object, s_C.jsonFields, nullptr, kTransferSkipScriptCallbacks);
    EXPECT_EQ(ScriptingArrayLength(object->ints), 0u);
    ASSERT_NE(object->text, nullptr);
    EXPECT_EQ(ScriptingStringToCoreString(object->text), "");
    EXPECT_EQ(ScriptingArrayLength(object->foos), 2u); // a nested-class array of another kind is unchanged
    // Three reads so far and two calls: the third one carried the skip flag. In a JSON read the
    // flag suppresses the after callback, unlike in a remap pass, where the before callback is the
    // one it suppresses.
    EXPECT_EQ(s_After, 2);                             // not under the skip flag
    SetCachedPtrOfScriptingWrapper(wrapper, nullptr);
    DeleteObjectInstance(target);
}

TEST_F(ScriptingNativeRecordTest, JsonRoundTripGivesEqualObjects)
{
    // Built from the shared helper, so the same expectations hold for the JSON form as for the
    // binary and guided reads.
    Described* source = FilledDescribed(s_C.foo);
    const std::string json = ToJson(source, s_C.described);
    Described* target = New<Described>(s_C.described);
    ScriptingObjectFromJson(json.c_str(), target, s_C.described, nullptr, kNoTransferFlags);
    ExpectSameDescribed(*source, *target);
    // Comparing the two texts covers the values that the helper does not look at, such as the
    // middle components of the colour.
    EXPECT_EQ(ToJson(target, s_C.described), json);
}

TEST_F(ScriptingNativeRecordTest, JsonModuleAddsItsTablesAfterTheBuiltinOnesAndItsListsToEveryCache)
{
    // Empties the registry first, so that the tables found later can only be those made by this
    // test. TearDown puts the saved ones back.
    for (uint8_t kind : kKinds)
        RegisterBuiltinHandlerTable(kind, nullptr);
    StartJsonSerializationModule();
    CreateBuiltinHandlerTables();
    // Starting the module has not yet created its tables. They depend on script classes, so they
    // are built when the domain reports that it is ready, after the built-in tables.
    EXPECT_EQ(GetBuiltinHandlerTable(kCommandKindJsonRead), nullptr);
    EngineCallbacks::Get().scriptingDomainReady.Invoke(); // the scripting manager's end of set-up
    ASSERT_NE(GetBuiltinHandlerTable(kCommandKindJsonRead), nullptr);
    ASSERT_NE(GetBuiltinHandlerTable(kCommandKindJsonWrite), nullptr);
    EXPECT_EQ(GetBuiltinHandlerTable(kCommandKindJsonRead)->builtins.size(), kBuiltinRowsWithGUIModule);
    EXPECT_EQ(GetBuiltinHandlerTable(kCommandKindJsonWrite)->builtins.size(), kBuiltinRowsWithGUIModule);

    // A class's cache holds the built-in kinds' lists in their fixed order, then the module's two.
    const std::vector<CommandListKey> builtinKeys = {kCommandKindBinaryRead, kCommandKindBinaryWrite, kCommandKindTypeTreeBuild,
                                                     kCommandKeyRemap, kCommandKindTypeTreeRead};
    std::vector<CommandListKey> expected = builtinKeys;
    expected.push_back(kCommandKindJsonRead);
    expected.push_back(kCommandKindJsonWrite);
    // The cache belongs to the test, which destroys it after use. Its slots are fixed at creation,
    // so a change in the set of modules shows up in a newly created cache, as the second one below
    // demonstrates.
    ScriptingCommandCache* cache = CreateScriptingCommandCache(s_C.described);
    std::vector<CommandListKey> keys;
    for (uint32_t i = 0; i < cache->count; ++i)
        keys.push_back(cache->slots[i].key);
    EXPECT_EQ(keys, expected);
    // The module's first list follows the five built-in ones, so it is in slot 5.
    const size_t jsonReadSlot = builtinKeys.size();
    EXPECT_FALSE(cache->slots[jsonReadSlot].list->empty());
    DestroyScriptingCommandCache(cache);

    CleanupJsonSerializationModule();
    cache = CreateScriptingCommandCache(s_C.described);
    EXPECT_EQ(cache->count, builtinKeys.size());
    DestroyScriptingCommandCache(cache);
    // The tables made by this test are destroyed before TearDown registers the saved pointers
    // again. In the other order, the saved tables would be the ones affected.
    DestroyBuiltinHandlerTables();
}

// Every record with a value of its own, plus arrays, a list, a nested class and a fixed buffer.
AllRecords* FilledAllRecords()
{
    // ExpectSameAllRecords repeats many of these values as literals, so both have to change
    // together. Fields that are not set here keep the zeros of a new object and are compared as
    // well.
    AllRecords* object = reinterpret_cast<AllRecords*>(ScriptingInstantiateObject(s_C.allRecords));
    AllRecords::Plain& p = object->plain;
    p.i32 = -7;
    p.boolean = 1;
    p.single = 2.5f;
    for (int i = 0; i < 3; ++i)
        p.vector3[i] = 1.0f + static_cast<float>(i);
    for (int i = 0; i < 3; ++i)
        p.vector3Int[i] = -1 - i;
    p.vector2[1] = 0.25f;
    p.vector2Int[0] = 9;
    p.quaternion[3] = 1.0f;
    p.color[0] = 0.5f;
    for (int i = 0; i < 6; ++i)
    {
        p.bounds[i] = static_cast<float>(i) * 0.5f;
        p.boundsInt[i] = i * 3;
    }
    // The numbers are chosen to expose a wrong width or sign: 200 does not fit a signed byte,
    // 65000 no signed 16-bit value, 4000000000 no signed 32-bit value, and the Int64 needs more
    // than 32 bits.
    p.byte = 200;
    p.i16 = -300;
    p.i64 = -(int64_t(1) << 40);
    p.character = u'Q';
    p.vector4[2] = 4.0f;
    p.rect[3] = 16.0f;
    p.rectInt[1] = -2;
    for (int i = 0; i < 16; ++i)
        p.matrix[i] = static_cast<float>(i) * 1.5f;
    p.color32 = 0x11223344u;
    p.layerMask = 0x10u;
    p.propertyName = 77;
    p.i8 = -5;
    p.u16 = 65000;
    p.u32 = 4000000000u;
    p.u64 = uint64_t(1) << 60;
    // 0.1 has no exact binary form, and the block is compared byte by byte. The JSON text must
    // therefore carry enough digits to give back the very same double.
    p.f64 = 0.1;
    object->text = ScriptingStringNew("all of them");
    object->curve = NewScriptingObjectWithConstructor(s_C.curve);
    const Keyframe keys[] = {Keyframe(0.0f, 1.0f), Keyframe(1.0f, 3.0f)};
    *static_cast<AnimationCurve*>(reinterpret_cast<CurveWrapper*>(object->curve)->m_Ptr) =
        AnimationCurve(keys, keys + 2, kMemDefault);
    object->gradient = NewScriptingObjectWithConstructor(s_C.gradient);
    static_cast<Gradient*>(reinterpret_cast<GradientWrapper*>(object->gradient)->m_Ptr)->m_ColorTimes[1] = 30000;
    object->offset = NewScriptingObjectWithConstructor(s_C.rectOffset);
    *static_cast<RectOffset*>(reinterpret_cast<OffsetWrapper*>(object->offset)->m_Ptr) = {1, 2, 3, 4};
    object->style = NewScriptingObjectWithConstructor(s_C.style);
    static_cast<GUIStyle*>(reinterpret_cast<StyleWrapper*>(object->style)->m_Ptr)->name = "label";
    static_cast<GUIStyle*>(reinterpret_cast<StyleWrapper*>(object->style)->m_Ptr)->fontSize = 18;
    object->numbers = VelmirArrayNew(VelmirClassFromType(T(kVelmirCorlibInt32)), 2);
    reinterpret_cast<int32_t*>(ArrayElementsOf(object->numbers))[1] = 42;
    object->list =
        VelmirListNew(ScriptingClassFromType(ScriptingFieldGetType(ScriptingClassGetFieldFromName(s_C.allRecords, "list"))), 4);
    for (int32_t value : {5, 6, 7})
        VelmirListAdd(object->list, &value);
    object->vectors = VelmirArrayNew(s_C.values[0], 2);
    // Index 5 is the z of the second vector, the last float of 2 * 3, so a short copy of the array
    // would lose it.
    reinterpret_cast<float*>(ArrayElementsOf(object->vectors))[5] = 8.0f;
    object->texts = VelmirArrayNew(VelmirClassFromType(T(kVelmirCorlibString)), 2);
    // Element 0 stays null on purpose. It is stored as an empty string and therefore reads back as
    // "" and not as null.
    ScriptingArraySetElement(object->texts, 1, reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNew("second")));
    object->offsets = VelmirArrayNew(s_C.rectOffset, 1);
    object->nested = reinterpret_cast<Foo*>(ScriptingInstantiateObject(s_C.foo));
    object->nested->value = 31;
    object->holder.shorts = {1, {2, 3, 4}};
    object->labels = VelmirArrayNew(s_C.label, 2);
    for (uint32_t i = 0; i < 2; ++i)
    {
        Label* label = reinterpret_cast<Label*>(ScriptingInstantiateObject(s_C.label));
        // Two different lengths, so that the second element does not start at a fixed multiple of
        // the first one's size.
        label->text = ScriptingStringNew(i == 0 ? "a" : "longer text");
        label->number = 10 + static_cast<int32_t>(i);
        ScriptingArraySetElement(object->labels, i, label);
    }
    return object;
}

void ExpectSameAllRecords(const AllRecords& expected, const AllRecords& actual)
{
    // One result for the whole block of plain values. The two comparisons after it repeat a field
    // each, and on a failure they print the values, which memcmp cannot do.
    EXPECT_EQ(std::memcmp(&expected.plain, &actual.plain, sizeof(expected.plain)), 0);
    EXPECT_EQ(actual.plain.u64, expected.plain.u64);
    EXPECT_EQ(actual.plain.matrix[1], expected.plain.matrix[1]);
    EXPECT_EQ(ScriptingStringToCoreString(actual.text), "all of them");
    ASSERT_NE(actual.curve, nullptr);
    const AnimationCurve& curve = *static_cast<AnimationCurve*>(reinterpret_cast<CurveWrapper*>(actual.curve)->m_Ptr);
    // The count is asserted before anything else relies on the curve; a default curve would have
    // no keys, so 2 shows that the source's keys arrived.
    ASSERT_EQ(curve.GetKeyCount(), 2);
    ASSERT_NE(actual.gradient, nullptr);
    EXPECT_EQ(static_cast<Gradient*>(reinterpret_cast<GradientWrapper*>(actual.gradient)->m_Ptr)->m_ColorTimes[1], 30000);
    ASSERT_NE(actual.offset, nullptr);
    EXPECT_EQ(*static_cast<RectOffset*>(reinterpret_cast<OffsetWrapper*>(actual.offset)->m_Ptr), (RectOffset{1, 2, 3, 4}));
    ASSERT_NE(actual.style, nullptr);
    EXPECT_EQ(static_cast<GUIStyle*>(reinterpret_cast<StyleWrapper*>(actual.style)->m_Ptr)->name, "label");
    EXPECT_EQ(static_cast<GUIStyle*>(reinterpret_cast<StyleWrapper*>(actual.style)->m_Ptr)->fontSize, 18);
    ASSERT_NE(actual.numbers, nullptr);
    ASSERT_EQ(ScriptingArrayLength(actual.numbers), 2u);
    EXPECT_EQ(reinterpret_cast<int32_t*>(ArrayElementsOf(actual.numbers))[1], 42);
    ASSERT_NE(actual.list, nullptr);
    ASSERT_EQ(actual.list->_size, 3);
    EXPECT_EQ(*static_cast<int32_t*>(VelmirListAddressAt(actual.list, 2)), 7);
    ASSERT_NE(actual.vectors, nullptr);
    ASSERT_EQ(ScriptingArrayLength(actual.vectors), 2u);
    EXPECT_EQ(reinterpret_cast<float*>(ArrayElementsOf(actual.vectors))[5], 8.0f);
    ASSERT_NE(actual.texts, nullptr);
    ASSERT_EQ(ScriptingArrayLength(actual.texts), 2u);
    EXPECT_EQ(ScriptingStringToCoreString(Element<VelmirString>(actual.texts, 1)), "second");
    EXPECT_EQ(ScriptingStringToCoreString(Element<VelmirString>(actual.texts, 0)), ""); // a null element writes ""
    ASSERT_NE(actual.offsets, nullptr);
    ASSERT_EQ(ScriptingArrayLength(actual.offsets), 1u);
    EXPECT_NE(Element<OffsetWrapper>(actual.offsets, 0), nullptr); // a null element reads as a default offset
    ASSERT_NE(actual.nested, nullptr);
    EXPECT_EQ(actual.nested->value, 31);
    EXPECT_EQ(actual.holder.shorts.rest[2], 4);
    ASSERT_NE(actual.labels, nullptr);
    ASSERT_EQ(ScriptingArrayLength(actual.labels), 2u);
    EXPECT_EQ(ScriptingStringToCoreString(Element<Label>(actual.labels, 1)->text), "longer text");
    EXPECT_EQ(Element<Label>(actual.labels, 1)->number, 11);
    EXPECT_EQ(Element<Label>(actual.labels, 0)->number, 10);
}

TEST_F(ScriptingNativeRecordTest, EveryRecordRoundTripsThroughTheBinaryGuidedAndJsonKinds)
{
    AllRecords* source = FilledAllRecords();
    // A duplication-style pass: written and read with the duplication flags.
    std::vector<uint8_t> bytes;
    {
        // Set up by hand because the fixture's Write uses no flags. The same bytes are read again
        // further down by the guided read without flags, so the flag must not change how script
        // fields are laid out.
        BlockMemoryCacheWriter memory(kMemSerialization);
        BinaryWriteTransfer transfer(kTransferSkipHierarchyLinks);
        transfer.GetStream().Init(memory);
        TransferScriptingObject(transfer, source, s_C.allRecords, nullptr);
        transfer.GetStream().Finish();
        bytes = StreamBytes(memory);
    }
    AllRecords* binary = New<AllRecords>(s_C.allRecords);
    {
        std::vector<uint8_t> storage(bytes.begin(), bytes.end());
        storage.resize(bytes.size() + 256, 0);
        const uint8_t* blocks[] = {storage.data()};
        MemoryCacherReadBlocks provider(blocks, static_cast<int32_t>(bytes.size()), storage.size());
        // The reading side of the pass takes its own set of flags. As in the fixture's helper, the
        // end position has to match the length exactly.
        BinaryReadTransfer transfer(kDuplicateReadFlags);
        transfer.GetStream().Init(provider, 0, bytes.size());
        TransferScriptingObject(transfer, binary, s_C.allRecords, nullptr);
        EXPECT_EQ(transfer.GetStream().End(), bytes.size());
    }
    ExpectSameAllRecords(*source, *binary);

    TypeTree tree(kMemTypeTree);
    BuildTree(source, s_C.allRecords, tree);
    AllRecords* guided = New<AllRecords>(s_C.allRecords);
    ReadGuided(guided, s_C.allRecords, tree, bytes);
    ExpectSameAllRecords(*source, *guided);

    AllRecords* json = New<AllRecords>(s_C.allRecords);
    // The temporary text lives until the end of this statement, so its pointer is valid for the
    // whole read.
    ScriptingObjectFromJson(ToJson(source, s_C.allRecords).c_str(), json, s_C.allRecords, nullptr, kNoTransferFlags);
    ExpectSameAllRecords(*source, *json);
}

// Damaged stored data of an object holding every record, read by the binary and the guided read: the last byte of
// every word set to 0x7F (a count there becomes far larger than the data), and the data cut short at every word.
// No read goes outside the data or past it by more than one alignment pad.
TEST_F(ScriptingNativeRecordTest, DamagedCountsAndCutDataReadWithinTheData)
{
    AllRecords* source = FilledAllRecords();
    const std::vector<uint8_t> bytes = Write(source, s_C.allRecords);
    TypeTree tree(kMemTypeTree);
    BuildTree(source, s_C.allRecords, tree);
    LogCapture log;
    const auto readBoth = [&](const std::vector<uint8_t>& damaged)
    {
        // Rounds up to the next multiple of 4, so 9 to 12 bytes all give 12. A read may pass the
        // cut end by the padding of its last value and no further.
        const uint64_t limit = (damaged.size() + 3) & ~uint64_t(3);
        // A new object for each read, so that arrays left by an earlier damaged read cannot change
        // how the next one behaves.
        EXPECT_LE(Read(New<AllRecords>(s_C.allRecords), s_C.allRecords, damaged), limit);
        EXPECT_LE(ReadGuided(New<AllRecords>(s_C.allRecords), s_C.allRecords, tree, damaged), limit);
    };
    // In little-endian data the fourth byte of a word is the highest. Setting it to 0x7F turns a
    // count of 2 into 0x7F000002, which is 2130706434: still positive, but far beyond the data.
    for (size_t at = 3; at < bytes.size(); at += 4)
    {
        std::vector<uint8_t> damaged = bytes;
        damaged[at] = 0x7F;
        readBoth(damaged);
    }
    // Lengths 1, 5, 9 and so on end one byte into a word, so the cut falls inside a value and not
    // neatly between two.
    for (size_t length = 1; length < bytes.size(); length += 4)
        readBoth(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)));
    // One capture spans all the reads. The two messages prove that both kinds of read met an
    // impossible count and turned it down, not that the damage happened to miss the counts.
    EXPECT_TRUE(log.Contains("out of bounds!]")) << "the binary read refused a count";
    EXPECT_TRUE(log.Contains("bytes left")) << "the guided read refused a count";
}

// Elements of a class without stored fields take no bytes: a count beyond the bytes left is refused all the same
// (a damaged 8-byte object asked for a hundred million new objects), and a count that fits is read.
TEST_F(ScriptingNativeRecordTest, ACountOfElementsWithoutStoredFieldsMustFitTheBytesLeft)
{
    Marks* source = New<Marks>(s_C.marks);
    source->after = 5;
    const std::vector<uint8_t> bytes = Write(source, s_C.marks);
    ASSERT_EQ(bytes.size(), 8u); // the count 0, then "after"
    struct Case
    {
        int32_t count;
        bool refused;
    };
    // After the count, 4 bytes are left. A count of 5 exceeds them and is refused, while 4 just
    // fits, as if each element took one byte. The elements then consume nothing, so "after" is
    // still read from those 4 bytes.
    const Case cases[] = {{100000000, true}, {5, true}, {4, false}, {0, false}};
    for (const Case& c : cases)
    {
        std::vector<uint8_t> damaged = bytes;
        std::memcpy(damaged.data(), &c.count, sizeof(c.count));
        Marks* target = New<Marks>(s_C.marks);
        LogCapture log;
        Read(target, s_C.marks, damaged);
        EXPECT_EQ(log.Contains("out of bounds!]"), c.refused) << c.count;
        if (c.refused)
            EXPECT_EQ(target->marks, nullptr) << c.count;
        else
        {
            ASSERT_NE(target->marks, nullptr) << c.count;
            EXPECT_EQ(ScriptingArrayLength(target->marks), static_cast<uint32_t>(c.count));
            EXPECT_EQ(target->after, 5);
        }
    }
}

TEST_F(ScriptingNativeRecordTest, GuidedReadOfFixedBuffersStringsAndReferences)
{
    // Six stored ints into a buffer of four take the first four; two stored ints change two.
    for (const std::vector<int32_t>& stored : {std::vector<int32_t>{1, 2, 3, 4, 5, 6}, std::vector<int32_t>{7, 8}})
    {
        Wider* source = New<Wider>(s_C.wider);
        source->fixedInts = reinterpret_cast<WiderHolder*>(ScriptingInstantiateObject(s_C.widerHolder));
        source->fixedInts->ints =
            VelmirArrayNew(VelmirClassFromType(T(kVelmirCorlibInt32)), static_cast<uint32_t>(stored.size()));
        std::memcpy(ArrayElementsOf(source->fixedInts->ints), stored.data(), stored.size() * sizeof(int32_t));
        const std::vector<uint8_t> bytes = Write(source, s_C.wider);
        TypeTree tree(kMemTypeTree);
        BuildTree(source, s_C.wider, tree);

        JsonFields* target = New<JsonFields>(s_C.jsonFields);
        // Distinct starting values, 90 to 93, tell a place that was left alone from one that was
        // overwritten with zero.
        for (int i = 0; i < 4; ++i)
            target->fixedInts[i] = 90 + i;
        target->text = ScriptingStringNew("kept");
        target->target = reinterpret_cast<VelmirObject*>(target); // any non-null value
        ReadGuided(target, s_C.jsonFields, tree, bytes);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(target->fixedInts[i], i < stored.size() ? stored[i] : static_cast<int32_t>(90 + i)) << i;
        EXPECT_EQ(ScriptingStringToCoreString(target->text), "kept"); // not stored: kept
        EXPECT_EQ(target->target, nullptr);                           // stored as 0: null
    }
}

TEST_F(ScriptingNativeRecordTest, JsonFixedBuffersTakeTheirCapacityAndReferencesWithoutFileIDAreNull)
{
    JsonFields* object = New<JsonFields>(s_C.jsonFields);
    // The field starts out non-null, pointing at the object itself, so the null at the end must
    // come from the read and not from the object's initial state.
    object->target = reinterpret_cast<VelmirObject*>(object);
    // Six values for a capacity of four: the last two are dropped and do not run into the field
    // behind the buffer. The reference names a path ID but no file ID, and without the latter
    // there is no object to look up.
    ScriptingObjectFromJson(R"({"fixedInts":{"ints":[1,2,3,4,5,6]},"target":{"m_PathID":5}})", object, s_C.jsonFields, nullptr,
                            kNoTransferFlags);
    EXPECT_EQ(object->fixedInts[0], 1);
    EXPECT_EQ(object->fixedInts[3], 4);
    EXPECT_EQ(object->target, nullptr);
}
} // namespace
} // namespace ScriptingNativeRecordTests
