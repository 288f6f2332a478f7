// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <string>

#include "Platform/Velmir/Tests/VelmirTestAssembly.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Runtime/Testing/LogCapture.h"

namespace VelmirTests
{
namespace
{
// Feeds the registration interface with classes, methods, fields and interfaces, most of them
// wrong on purpose, and checks that each refusal is logged and leaves no trace in the metadata.
// Classes are added to the test image, and a builder then adds members to one class through
// chained calls. Most tests work on scratch classes, so the shared test classes stay as they are.
// The remaining tests cover interface mapping, late overrides and generic method definitions.
class VelmirRegistration : public VelmirRuntimeTest
{
protected:
    // A fresh class the size of Shape, so Shape's member functions fit it.
    ::VelmirClass* NewScratchClass()
    {
        std::string name = "Scratch" + std::to_string(m_ScratchCount++);
        return VelmirImageAddClass(C().image, {.nameSpace = "Scratch", .name = name.c_str(), .size = sizeof(Shape)});
    }

    // The iterator starts as null and is advanced by the runtime on each call; a null method ends
    // the list.
    static int MethodCount(const ::VelmirClass* klass)
    {
        int count = 0;
        void* iterator = nullptr;
        while (VelmirClassGetMethods(klass, &iterator) != nullptr)
            ++count;
        return count;
    }

    // Numbers the scratch classes so that their names do not collide. The test framework builds a
    // new fixture for each test, so counting starts at 0 every time, and some expected messages
    // rely on that.
    int m_ScratchCount = 0;
};

TEST_F(VelmirRegistration, MethodsWhoseCppSignatureDiffersAreRefused)
{
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    struct Case
    {
        const char* message;
        // The lambdas capture nothing, which lets them convert to this plain function pointer.
        // That is why the common types come in as parameters and the rarer ones are looked up
        // inside the lambdas.
        void (*add)(VelmirClassBuilder& builder, const VelmirType* int32Type, const VelmirType* stringType,
                    const VelmirType* voidType);
    };
    const Case cases[] = {
        {"::Add: parameter 1 (b): the C++ type is a value but the managed type is not",
         [](VelmirClassBuilder& b, const VelmirType* i, const VelmirType* s, const VelmirType*) {
             // The second C++ parameter is an integer, but it is declared here as a string, which
             // is a reference type.
             b.Method<&Shape::Add>("Add", i, {{i, "a"}, {s, "b"}});
         }},
        {"::NameOf: parameter 0 (shape): a C++ object pointer needs a managed reference type",
         [](VelmirClassBuilder& b, const VelmirType* i, const VelmirType* s, const VelmirType*) {
             b.Method<&Shape::NameOf>("NameOf", s, {{i, "shape"}});
         }},
        {"::Add: the C++ function takes 2 parameters, not 1",
         [](VelmirClassBuilder& b, const VelmirType* i, const VelmirType*, const VelmirType*) {
             b.Method<&Shape::Add>("Add", i, {{i, "a"}});
         }},
        {"::Mix: parameter 1 (big): the managed value has 4 bytes, the C++ value 8",
         [](VelmirClassBuilder& b, const VelmirType* i, const VelmirType*, const VelmirType*)
         {
             const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
             const VelmirType* doubleType = VelmirCorlibType(kVelmirCorlibDouble);
             // Only big is wrong: it is declared with the 4-byte Int32 while the C++ function
             // takes 8 bytes. The other three types fit, so the message must name parameter 1.
             b.Method<&Shape::Mix>(
                 "Mix", doubleType,
                 {{boolType, "flag"}, {i, "big"}, {doubleType, "value"}, {VelmirCorlibType(kVelmirCorlibIntPtr), "pointer"}});
         }},
        {"::Scale: parameter 1 (counter): a C++ reference to a value needs a by-reference managed value type",
         [](VelmirClassBuilder& b, const VelmirType* i, const VelmirType*, const VelmirType* v) {
             // counter is a reference in C++, but it is declared as a plain Int32 instead of the
             // by-reference form.
             b.Method<&Shape::Scale>("Scale", v, {{VelmirCorlibType(kVelmirCorlibSingle), "factor"}, {i, "counter"}});
         }},
        {"::Construct: return type: the C++ function returns void",
         [](VelmirClassBuilder& b, const VelmirType* i, const VelmirType*, const VelmirType*)
         { b.Method<&Shape::Construct>("Construct", i, {}); }},
        {"::Add: return type: the C++ type is a value but the managed type is not",
         [](VelmirClassBuilder& b, const VelmirType* i, const VelmirType*, const VelmirType* v) {
             b.Method<&Shape::Add>("Add", v, {{i, "a"}, {i, "b"}});
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        ::VelmirClass* klass = NewScratchClass();
        VelmirClassBuilder builder(klass);
        LogCapture log;
        c.add(builder, int32Type, stringType, voidType);
        EXPECT_TRUE(log.Contains(c.message)) << log.Text();
        // A new class starts without methods, so 0 shows that the refused one was not added, and
        // the builder must not remember it as its last method either.
        EXPECT_EQ(MethodCount(klass), 0);
        EXPECT_EQ(builder.GetLastMethod(), nullptr);
    }
}

TEST_F(VelmirRegistration, InstanceMethodsMustFitTheirClass)
{
    ::VelmirClass* small = VelmirImageAddClass(C().image, {.nameSpace = "Scratch", .name = "Small"});
    LogCapture log;
    // Area reads its object as a Shape, but this class was registered without a size and is too
    // small for that. Calling it on such an object would reach past the instance.
    VelmirClassBuilder(small).Method<&Shape::Area>("Area", VelmirCorlibType(kVelmirCorlibSingle), {});
    EXPECT_TRUE(log.Contains("Scratch.Small::Area: the C++ class of 'this' has"));
    EXPECT_EQ(MethodCount(small), 0);
}

TEST_F(VelmirRegistration, FieldsOutsideTheInstanceOrMisalignedAreRefused)
{
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* objectType = VelmirCorlibType(kVelmirCorlibObject);
    struct Case
    {
        const char* message;
        ::VelmirClass* klass;
        const VelmirType* type;
        uint32_t offset;
    };
    // Offset 8 falls into the 16-byte object header, and 2000 lies far behind the end. Offset 20
    // is inside, but 20 is no multiple of 8, so a reference cannot be stored there. Point holds 8
    // bytes of data in its 24-byte instance: offset 6 is in the header if counted from the object,
    // and ends at 10 if counted from the value.
    const Case cases[] = {
        {"Field Scratch.Scratch0.f at offset 8 (4 bytes) lies outside the", nullptr, int32Type, 8},
        {"Field Scratch.Scratch1.f at offset 2000 (4 bytes) lies outside the", nullptr, int32Type, 2000},
        {"Field Scratch.Scratch2.f holds references but its offset 20 is not pointer-aligned", nullptr, objectType, 20},
        {"Field Velmir.Tests.Point.f at offset 6 (4 bytes) lies outside the 24-byte instance", C().point, int32Type, 6},
        {"Interface Velmir.Tests.IShape cannot have the instance field 'f'", C().shapeInterface, int32Type, 16},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        ::VelmirClass* klass = c.klass != nullptr ? c.klass : NewScratchClass();
        LogCapture log;
        VelmirClassBuilder(klass).Field("f", c.type, c.offset);
        EXPECT_TRUE(log.Contains(c.message)) << log.Text();
        // The lookup matters most for Point and IShape, which belong to the shared test assembly.
        EXPECT_EQ(VelmirClassGetFieldFromName(klass, "f"), nullptr);
    }
}

TEST_F(VelmirRegistration, ClassesThatCannotExistAreRefused)
{
    // Two type arguments are one too many for Box`1. The case with Shape passes just one of them,
    // so that the missing generic definition is what gets refused and not the count.
    const VelmirType* arguments[] = {VelmirCorlibType(kVelmirCorlibInt32), VelmirCorlibType(kVelmirCorlibInt32)};
    struct Case
    {
        const char* message;
        VelmirClassDefinition definition;
    };
    // A nested class is identified by its declaring class as well, which is why Handle is reported
    // as Shape/Handle. Shrunk fails because an instance must have room for everything its parent
    // holds, and 24 bytes are fewer than a Shape needs.
    const Case cases[] = {
        {"Class Velmir.Tests.Shape is already registered in 'Velmir.Tests.dll'", {.nameSpace = kNamespace, .name = "Shape"}},
        {"Class Velmir.Tests.Shape/Handle is already registered",
         {.nameSpace = kNamespace, .name = "Handle", .declaringClass = C().shape}},
        {"Enum Scratch.Real: the underlying type Single is not an integer type",
         {.nameSpace = "Scratch",
          .name = "Real",
          .kind = kVelmirClassKindEnum,
          .enumBase = VelmirGetCorlibClass(kVelmirCorlibSingle)}},
        {"Class Scratch.Shrunk: instance size 24 is smaller than the",
         {.nameSpace = "Scratch", .name = "Shrunk", .parent = C().shape, .size = 24}},
        {"Class Scratch.FromStruct cannot derive from Velmir.Tests.Point",
         {.nameSpace = "Scratch", .name = "FromStruct", .parent = C().point}},
        {"Cannot register an instance of Velmir.Tests.Box`1 with 2 type arguments",
         {.genericDefinition = C().box, .genericArguments = arguments}},
        {"Cannot register an instance of Velmir.Tests.Shape: it is not a generic definition",
         {.genericDefinition = C().shape, .genericArguments = std::span(arguments, 1)}},
        {"Cannot register a class without a name in 'Velmir.Tests.dll'", {.nameSpace = "Scratch"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        LogCapture log;
        EXPECT_EQ(VelmirImageAddClass(C().image, c.definition), nullptr);
        EXPECT_TRUE(log.Contains(c.message)) << log.Text();
    }
    // The refused duplicate must not have replaced the class already registered under that name.
    EXPECT_EQ(VelmirClassFromName(C().image, kNamespace, "Shape"), C().shape);
}

TEST_F(VelmirRegistration, InterfaceMethodsNeedAnImplementation)
{
    ::VelmirClass* klass = VelmirImageAddClass(C().image, {.nameSpace = "Scratch", .name = "Flat"});
    LogCapture log;
    // The class has no Area at all, so the interface method cannot be matched. This is logged, but
    // the interface is not taken back.
    VelmirClassBuilder(klass).Implements(C().shapeInterface);
    EXPECT_TRUE(log.Contains("Scratch.Flat does not implement Velmir.Tests.IShape::Area (looked for 'Area')"));
    // Still declared, so type tests see it.
    EXPECT_TRUE(VelmirClassIsSubclassOf(klass, C().shapeInterface, true));
}

TEST_F(VelmirRegistration, InterfaceMethodsMapToExplicitImplementations)
{
    ::VelmirClass* klass = NewScratchClass();
    // The method has a qualified name, so a search for plain 'Area' would fail as in the test
    // above. The pair given to Implements maps the interface's name to it, and the call is
    // dispatched to it although it is private.
    VelmirClassBuilder(klass)
        .Method<&Shape::Area>("Velmir.Tests.IShape.Area", VelmirCorlibType(kVelmirCorlibSingle), {},
                              kVelmirMethodAttributePrivate)
        .Implements(C().shapeInterface, {{"Area", "Velmir.Tests.IShape.Area"}});
    VelmirObject* object = VelmirObjectNew(klass);
    EXPECT_EQ(VelmirObjectGetVirtualMethod(object, FindMethod(C().shapeInterface, "Area")),
              FindMethod(klass, "Velmir.Tests.IShape.Area"));
}

TEST_F(VelmirRegistration, ACallResolvedBeforeAnOverrideIsRegisteredFindsTheOverrideAfterwards)
{
    // A class below Shape without an Area of its own: Shape's Area, by the class call and the interface call alike.
    const std::string name = "Scratch" + std::to_string(m_ScratchCount++);
    ::VelmirClass* klass = VelmirImageAddClass(
        C().image, {.nameSpace = "Scratch", .name = name.c_str(), .parent = C().shape, .size = sizeof(Shape)});
    VelmirObject* object = VelmirObjectNew(klass);
    const VelmirMethod* shapeArea = FindMethod(C().shape, "Area");
    const VelmirMethod* interfaceArea = FindMethod(C().shapeInterface, "Area");
    // Asks twice so that a target remembered from the first round would be in use by the second.
    // Registering the override must then make any such target invalid.
    for (int call = 0; call < 2; ++call)
    {
        EXPECT_EQ(VelmirObjectGetVirtualMethod(object, shapeArea), shapeArea);
        EXPECT_EQ(VelmirObjectGetVirtualMethod(object, interfaceArea), shapeArea);
    }
    // The virtual flag lets the new Area take the place of the inherited one.
    constexpr uint32_t kVirtual = kVelmirMethodAttributePublic | kVelmirMethodAttributeHideBySig | kVelmirMethodAttributeVirtual;
    VelmirClassBuilder(klass).Method<&Shape::Area>("Area", VelmirCorlibType(kVelmirCorlibSingle), {}, kVirtual);
    // The word override is special only in member declarations, so it is a valid variable name
    // here.
    const VelmirMethod* override = FindMethod(klass, "Area");
    ASSERT_NE(override, nullptr);
    // The same object now resolves to the new method, by the class call and by the interface call,
    // without being created again.
    EXPECT_EQ(VelmirObjectGetVirtualMethod(object, shapeArea), override);
    EXPECT_EQ(VelmirObjectGetVirtualMethod(object, interfaceArea), override);
    // The classes around it keep their own targets.
    EXPECT_EQ(VelmirObjectGetVirtualMethod(VelmirObjectNew(C().shape), shapeArea), shapeArea);
    EXPECT_EQ(VelmirObjectGetVirtualMethod(VelmirObjectNew(C().circle), shapeArea), FindMethod(C().circle, "Area"));
}

TEST_F(VelmirRegistration, MisplacedMembersAreRefused)
{
    ::VelmirClass* klass = NewScratchClass();
    LogCapture log;
    // One chain holds all the mistakes, since a refused call still returns the builder. The
    // attribute has to come first: after a successful Field it would have a member to attach to.
    // The first field is valid, and the second is refused for its null type.
    VelmirClassBuilder(klass)
        .Attribute(C().order)
        .Property("Name", "get_Missing", nullptr)
        .Implements(C().shape)
        .Field("f", VelmirCorlibType(kVelmirCorlibInt32), 16)
        .Field("f", nullptr, 16);
    EXPECT_TRUE(log.Contains("Cannot add an attribute to Scratch.Scratch0: no field or method was added yet"));
    EXPECT_TRUE(log.Contains("Property Scratch.Scratch0.Name: no method 'get_Missing'"));
    EXPECT_TRUE(log.Contains("Scratch.Scratch0 cannot implement Velmir.Tests.Shape: it is not an interface"));
    EXPECT_TRUE(log.Contains("Cannot add field 'f': missing class, name or type"));
    void* iterator = nullptr;
    // The property without a getter must not be listed either.
    EXPECT_EQ(VelmirClassGetProperties(klass, &iterator), nullptr);
}

TEST_F(VelmirRegistration, GenericMethodDefinitionsAreListedButHaveNoBody)
{
    ::VelmirClass* klass = NewScratchClass();
    VelmirClassBuilder(klass).GenericMethodDefinition("Get", VelmirCorlibType(kVelmirCorlibObject), {});
    const VelmirMethod* method = FindMethod(klass, "Get");
    ASSERT_NE(method, nullptr);
    EXPECT_TRUE(VelmirMethodIsGenericDefinition(method));
    EXPECT_FALSE(VelmirMethodIsGenericDefinition(FindMethod(C().shape, "Add")));
    VelmirException* exception = nullptr;
    // A real receiver is passed, so the exception cannot come from a null object.
    VelmirRuntimeInvoke(method, VelmirObjectNew(klass), nullptr, &exception);
    EXPECT_NE(exception, nullptr);
}
} // namespace
} // namespace VelmirTests
