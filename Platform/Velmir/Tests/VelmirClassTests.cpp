// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/Velmir/Tests/VelmirTestAssembly.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"

namespace VelmirTests
{
namespace
{
// Checks the metadata queries of the runtime: finding classes, fields, methods, properties and
// attributes, and reading their sizes, flags, names and relations. TypeName copies a type's name
// into a std::string and releases the runtime's buffer with VelmirFree, turning a null name into
// "(null)". The tests compare what the queries return with the sample classes from C() and with
// the corlib classes, mostly by pointer, since a class or type is expected to have one identity.
// Enumerations share one pattern: an iterator that starts as null is passed to repeated calls
// until one returns null.
std::string TypeName(const VelmirType* type)
{
    char* text = VelmirTypeGetName(type);
    std::string name = text != nullptr ? text : "(null)";
    VelmirFree(text);
    return name;
}

class VelmirClass : public VelmirRuntimeTest
{
};

TEST_F(VelmirClass, FindsClassesByImageNamespaceAndName)
{
    struct Case
    {
        const char* nameSpace;
        const char* name;
        ::VelmirClass* expected;
    };
    const Case cases[] = {
        {kNamespace, "Shape", C().shape},
        {kNamespace, "Circle", C().circle},
        {kNamespace, "Point", C().point},
        {kNamespace, "Color", C().color},
        {kNamespace, "IShape", C().shapeInterface},
        {kNamespace, "Box`1", C().box},
        {kNamespace, "Handle", nullptr}, // nested: reached through its declaring class
        {kNamespace, "Missing", nullptr},
        {"Velmir", "Shape", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VelmirClassFromName(C().image, c.nameSpace, c.name), c.expected);
    }
    EXPECT_EQ(VelmirClassFromName(VelmirGetCorlib(), "System", "Int32"), VelmirGetCorlibClass(kVelmirCorlibInt32));
    // A null image gives null; the lookup does not fall back to another image.
    EXPECT_EQ(VelmirClassFromName(nullptr, kNamespace, "Shape"), nullptr);
}

TEST_F(VelmirClass, NestedClassIsListedByItsDeclaringClass)
{
    // The iterator keeps the position between calls, so both calls must get the same variable. The
    // second one returns null because Shape declares a single nested type.
    void* iterator = nullptr;
    EXPECT_EQ(VelmirClassGetNestedTypes(C().shape, &iterator), C().handle);
    EXPECT_EQ(VelmirClassGetNestedTypes(C().shape, &iterator), nullptr);
    EXPECT_EQ(VelmirClassGetDeclaringType(C().handle), C().shape);
    EXPECT_STREQ(VelmirClassGetName(C().handle), "Handle");
    // Visibility is a number held in several bits and not a set of independent flags, so it is
    // masked out and compared as a whole. Testing for a nonzero result would also accept other
    // visibilities.
    EXPECT_EQ(VelmirClassGetFlags(C().handle) & kVelmirTypeAttributeVisibilityMask, kVelmirTypeAttributeNestedPublic);
}

TEST_F(VelmirClass, KindsSizesAndTypeCodes)
{
    struct Case
    {
        const char* label;
        ::VelmirClass* klass;
        bool valueType;
        bool isEnum;
        bool isInterface;
        bool isAbstract;
        VelmirTypeCode code;
        // The bytes a variable of the class takes: the data itself for a value type, 8 for a
        // reference.
        uint32_t valueSize;
        // The bytes of an object on the heap, including the 16-byte header. A boxed Color is 16 +
        // 4 = 20.
        uint32_t instanceSize;
    };
    // The interface counts as abstract too, so a test for abstract alone does not tell it from an
    // abstract class. IShape and Box<int> measure 16, which is the header and nothing more.
    const Case cases[] = {
        {"Shape", C().shape, false, false, false, false, kVelmirTypeClass, 8, sizeof(Shape)},
        {"Circle", C().circle, false, false, false, false, kVelmirTypeClass, 8, sizeof(Circle)},
        {"Point", C().point, true, false, false, false, kVelmirTypeValueType, sizeof(Point), 16 + sizeof(Point)},
        {"Color", C().color, true, true, false, false, kVelmirTypeValueType, 4, 20},
        {"IShape", C().shapeInterface, false, false, true, true, kVelmirTypeClass, 8, 16},
        {"Box<int>", C().boxOfInt, false, false, false, false, kVelmirTypeGenericInstance, 8, 16},
        {"String", VelmirGetCorlibClass(kVelmirCorlibString), false, false, false, false, kVelmirTypeString, 8, 20},
        {"Object", VelmirGetCorlibClass(kVelmirCorlibObject), false, false, false, false, kVelmirTypeObject, 8, 16},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(VelmirClassIsValueType(c.klass), c.valueType);
        EXPECT_EQ(VelmirClassIsEnum(c.klass), c.isEnum);
        EXPECT_EQ(VelmirClassIsInterface(c.klass), c.isInterface);
        EXPECT_EQ(VelmirClassIsAbstract(c.klass), c.isAbstract);
        EXPECT_EQ(VelmirTypeGetTypeCode(VelmirClassGetType(c.klass)), c.code);
        EXPECT_EQ(VelmirClassValueSize(c.klass), c.valueSize);
        EXPECT_EQ(VelmirClassInstanceSize(c.klass), c.instanceSize);
    }
    EXPECT_EQ(VelmirClassGetParent(C().circle), C().shape);
    EXPECT_EQ(VelmirClassGetParent(C().shape), VelmirGetCorlibClass(kVelmirCorlibObject));
    EXPECT_EQ(VelmirClassGetParent(C().point), VelmirGetCorlibClass(kVelmirCorlibValueType));
    EXPECT_EQ(VelmirClassGetParent(C().color), VelmirGetCorlibClass(kVelmirCorlibEnum));
    // An interface has no parent, not even System.Object. Code that walks up the parents must
    // therefore stop at null and not wait for Object to appear.
    EXPECT_EQ(VelmirClassGetParent(C().shapeInterface), nullptr);
    EXPECT_EQ(VelmirClassGetParent(VelmirGetCorlibClass(kVelmirCorlibObject)), nullptr);
    // The underlying type is the very type object of Int32, so a pointer comparison is enough. A
    // value type that is not an enum gives null.
    EXPECT_EQ(VelmirClassEnumBaseType(C().color), VelmirCorlibType(kVelmirCorlibInt32));
    EXPECT_EQ(VelmirClassEnumBaseType(C().point), nullptr);
    EXPECT_NE(VelmirClassGetFlags(C().shape) & kVelmirTypeAttributeSerializable, 0u);
}

TEST_F(VelmirClass, PrimitivesHaveTheirTypeCodesAndValueSizes)
{
    struct Case
    {
        VelmirCorlibClass id;
        VelmirTypeCode code;
        uint32_t valueSize;
        // Size alone does not decide this: Boolean and Char have fixed sizes of 1 and 2 bytes and
        // are still not blittable, unlike Byte and Int16.
        bool blittable;
    };
    const Case cases[] = {
        {kVelmirCorlibBoolean, kVelmirTypeBoolean, 1, false}, {kVelmirCorlibChar, kVelmirTypeChar, 2, false},
        {kVelmirCorlibSByte, kVelmirTypeSByte, 1, true},      {kVelmirCorlibByte, kVelmirTypeByte, 1, true},
        {kVelmirCorlibInt16, kVelmirTypeInt16, 2, true},      {kVelmirCorlibUInt16, kVelmirTypeUInt16, 2, true},
        {kVelmirCorlibInt32, kVelmirTypeInt32, 4, true},      {kVelmirCorlibUInt32, kVelmirTypeUInt32, 4, true},
        {kVelmirCorlibInt64, kVelmirTypeInt64, 8, true},      {kVelmirCorlibUInt64, kVelmirTypeUInt64, 8, true},
        {kVelmirCorlibSingle, kVelmirTypeSingle, 4, true},    {kVelmirCorlibDouble, kVelmirTypeDouble, 8, true},
        {kVelmirCorlibIntPtr, kVelmirTypeIntPtr, 8, true},    {kVelmirCorlibUIntPtr, kVelmirTypeUIntPtr, 8, true},
    };
    for (const Case& c : cases)
    {
        ::VelmirClass* klass = VelmirGetCorlibClass(c.id);
        SCOPED_TRACE(VelmirClassGetName(klass));
        EXPECT_STREQ(VelmirClassGetNamespace(klass), "System");
        EXPECT_TRUE(VelmirClassIsValueType(klass));
        EXPECT_EQ(VelmirTypeGetTypeCode(VelmirClassGetType(klass)), c.code);
        EXPECT_EQ(VelmirClassValueSize(klass), c.valueSize);
        EXPECT_EQ(VelmirClassIsBlittable(klass), c.blittable);
    }
    // Pins two codes as plain numbers. The comparisons by name above would still pass if the
    // enumeration were renumbered, but these would not.
    EXPECT_EQ(kVelmirTypeBoolean, 2);
    EXPECT_EQ(kVelmirTypeDouble, 13);
}

TEST_F(VelmirClass, BlittableValueTypesHoldOnlyBlittableFields)
{
    EXPECT_TRUE(VelmirClassIsBlittable(C().point));
    // Color is an enum over Int32, which is itself blittable.
    EXPECT_TRUE(VelmirClassIsBlittable(C().color));
    EXPECT_FALSE(VelmirClassIsBlittable(C().slot)); // holds a reference
    EXPECT_FALSE(VelmirClassIsBlittable(C().shape));
}

TEST_F(VelmirClass, FieldsCarryNameTypeOffsetAndStorage)
{
    struct Case
    {
        const char* name;
        VelmirTypeCode code;
        // Counted from the start of the object, so it must agree with the C++ member offset.
        // Static fields have no place in the instance and report -1.
        int32_t offset;
        uint32_t flags;
    };
    const Case cases[] = {
        {"m_Name", kVelmirTypeString, static_cast<int32_t>(VelmirOffsetOf(&Shape::m_Name)), kVelmirFieldAttributePublic},
        {"m_Next", kVelmirTypeClass, static_cast<int32_t>(VelmirOffsetOf(&Shape::m_Next)), kVelmirFieldAttributePublic},
        {"m_Origin", kVelmirTypeValueType, static_cast<int32_t>(VelmirOffsetOf(&Shape::m_Origin)), kVelmirFieldAttributePublic},
        {"m_Color", kVelmirTypeValueType, static_cast<int32_t>(VelmirOffsetOf(&Shape::m_Color)), kVelmirFieldAttributePrivate},
        {"m_Slot", kVelmirTypeValueType, static_cast<int32_t>(VelmirOffsetOf(&Shape::m_Slot)), kVelmirFieldAttributePublic},
        {"m_Tags", kVelmirTypeSZArray, static_cast<int32_t>(VelmirOffsetOf(&Shape::m_Tags)), kVelmirFieldAttributePublic},
        {"m_Slots", kVelmirTypeSZArray, static_cast<int32_t>(VelmirOffsetOf(&Shape::m_Slots)), kVelmirFieldAttributePublic},
        {"s_Count", kVelmirTypeInt32, -1, kVelmirFieldAttributePublic | kVelmirFieldAttributeStatic},
        {"s_Registry", kVelmirTypeObject, -1, kVelmirFieldAttributePublic | kVelmirFieldAttributeStatic},
    };
    // Declared outside the loop because each case takes the next field from the same walk. The
    // order of the table is therefore checked along with its contents.
    void* iterator = nullptr;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VelmirField* field = VelmirClassGetFields(C().shape, &iterator);
        // Stops the test if the walk ends early, since the checks below need a field.
        ASSERT_NE(field, nullptr);
        EXPECT_STREQ(VelmirFieldGetName(field), c.name);
        EXPECT_EQ(VelmirTypeGetTypeCode(VelmirFieldGetType(field)), c.code);
        EXPECT_EQ(VelmirFieldGetOffset(field), c.offset);
        // The flags are compared whole, so an unexpected extra flag fails as well as a missing
        // one.
        EXPECT_EQ(VelmirFieldGetFlags(field), c.flags);
        EXPECT_EQ(VelmirFieldGetParent(field), C().shape);
    }
    EXPECT_EQ(VelmirClassGetFields(C().shape, &iterator), nullptr);
    // A static field is reached by address and not by offset. Asking for the static address of an
    // instance field gives null.
    EXPECT_EQ(VelmirFieldGetStaticAddress(VelmirClassGetFieldFromName(C().shape, "s_Registry")), &Shape::s_Registry);
    EXPECT_EQ(VelmirFieldGetStaticAddress(VelmirClassGetFieldFromName(C().shape, "m_Name")), nullptr);
}

TEST_F(VelmirClass, FieldLookupByNameSearchesBaseClasses)
{
    // The lookup starts at Circle and goes on to Shape. The field keeps Shape as its parent, which
    // shows where it was found.
    VelmirField* inherited = VelmirClassGetFieldFromName(C().circle, "m_Name");
    ASSERT_NE(inherited, nullptr);
    EXPECT_EQ(VelmirFieldGetParent(inherited), C().shape);
    EXPECT_EQ(VelmirFieldGetParent(VelmirClassGetFieldFromName(C().circle, "m_Radius")), C().circle);
    EXPECT_EQ(VelmirClassGetFieldFromName(C().circle, "m_Missing"), nullptr);
}

TEST_F(VelmirClass, ValueTypeFieldOffsetsCountTheObjectHeader)
{
    // Offsets in a value type are those of its boxed form. In a bare Point, y lies at 20 - 16 = 4,
    // so code working on unboxed data has to subtract the header.
    EXPECT_EQ(VelmirFieldGetOffset(VelmirClassGetFieldFromName(C().point, "x")), 16);
    EXPECT_EQ(VelmirFieldGetOffset(VelmirClassGetFieldFromName(C().point, "y")), 20);
}

TEST_F(VelmirClass, MethodsIterateInRegistrationOrder)
{
    // The positions matter further down: indexes 2, 3, 4 and 10 stand for the two Describe
    // overloads, Scale and Add. A method registered before any of them shifts those indexes.
    const std::vector<std::string> expected = {".ctor",  "Area",  "Describe", "Describe",    "Scale",
                                               "Rename", "Throw", "Fail",     "CountFrames", "get_Name",
                                               "Add",    "Mix",   "Create",   "NameOf",      "RaiseArgumentNull"};
    std::vector<std::string> names;
    std::vector<const VelmirMethod*> methods;
    void* iterator = nullptr;
    while (const VelmirMethod* method = VelmirClassGetMethods(C().shape, &iterator))
    {
        names.push_back(VelmirMethodGetName(method));
        methods.push_back(method);
    }
    EXPECT_EQ(names, expected);
    // Guards the indexing that follows, as a short list would be read past its end.
    ASSERT_EQ(methods.size(), expected.size());

    // The two overloads keep their order: the first listed is the one-parameter form.
    EXPECT_EQ(VelmirMethodGetParamCount(methods[2]), 1);
    EXPECT_EQ(VelmirMethodGetParamCount(methods[3]), 2);
    EXPECT_STREQ(VelmirMethodGetParamName(methods[3], 0), "prefix");
    EXPECT_EQ(VelmirMethodGetParam(methods[3], 0), VelmirCorlibType(kVelmirCorlibString));
    // Parameters count from 0, so index 2 of a method with two parameters is past the end and
    // gives null.
    EXPECT_EQ(VelmirMethodGetParam(methods[3], 2), nullptr);
    EXPECT_EQ(VelmirMethodGetReturnType(methods[3]), VelmirCorlibType(kVelmirCorlibString));
    EXPECT_EQ(VelmirMethodGetClass(methods[3]), C().shape);
    EXPECT_TRUE(VelmirMethodIsInstance(methods[3]));
    EXPECT_FALSE(VelmirMethodIsInstance(methods[10])); // Add
    // Add must look static both ways: through the instance query and through the raw flag.
    EXPECT_NE(VelmirMethodGetFlags(methods[10]) & kVelmirMethodAttributeStatic, 0u);
    EXPECT_TRUE(VelmirTypeIsByRef(VelmirMethodGetParam(methods[4], 1))); // Scale's counter
    // Constructors are listed as ordinary methods, with void as the return type.
    EXPECT_EQ(VelmirTypeGetTypeCode(VelmirMethodGetReturnType(methods[0])), kVelmirTypeVoid);
}

// A method is found on the class first, then on its bases; a negative count takes any overload.
TEST_F(VelmirClass, MethodLookupByNameAndCountSearchesBaseClasses)
{
    // Circle has an Area of its own, so the search ends there and never reaches the one on Shape.
    EXPECT_EQ(VelmirMethodGetClass(VelmirClassFindMethod(C().circle, "Area", 0)), C().circle);
    const VelmirMethod* inherited = VelmirClassFindMethod(C().circle, "Describe", 2);
    ASSERT_NE(inherited, nullptr);
    EXPECT_EQ(VelmirMethodGetClass(inherited), C().shape);
    EXPECT_EQ(VelmirMethodGetParamCount(inherited), 2);
    EXPECT_EQ(VelmirMethodGetParamCount(VelmirClassFindMethod(C().circle, "Describe", -1)), 1) << "the first overload";
    // The name exists with one and two parameters only. A count of 3 matches neither, and no
    // closest overload is offered instead.
    EXPECT_EQ(VelmirClassFindMethod(C().circle, "Describe", 3), nullptr);
    EXPECT_EQ(VelmirClassFindMethod(C().circle, "Missing", -1), nullptr);
    // A null class means not found, so the result of a failed class lookup can be passed straight
    // in.
    EXPECT_EQ(VelmirClassFindMethod(nullptr, "Area", 0), nullptr);
}

TEST_F(VelmirClass, SubclassTestsFollowBasesAndOptionallyInterfaces)
{
    ::VelmirClass* object = VelmirGetCorlibClass(kVelmirCorlibObject);
    // The last argument says whether interfaces count as well as bases.
    EXPECT_TRUE(VelmirClassIsSubclassOf(C().circle, C().shape, false));
    // A class counts as a subclass of itself, so callers that need a strict subclass have to rule
    // out equality first.
    EXPECT_TRUE(VelmirClassIsSubclassOf(C().circle, C().circle, false));
    EXPECT_TRUE(VelmirClassIsSubclassOf(C().circle, object, false));
    // Shape is the base, so the answer stays false even with interfaces included.
    EXPECT_FALSE(VelmirClassIsSubclassOf(C().shape, C().circle, true));
    EXPECT_TRUE(VelmirClassIsSubclassOf(C().circle, C().shapeInterface, true));
    EXPECT_FALSE(VelmirClassIsSubclassOf(C().circle, C().shapeInterface, false));
    EXPECT_TRUE(VelmirClassHasParent(C().circle, C().shape));
    // This query takes no interface option and looks at bases alone, giving the same answer as the
    // subclass test with false.
    EXPECT_FALSE(VelmirClassHasParent(C().circle, C().shapeInterface));
    EXPECT_TRUE(VelmirClassHasParent(C().point, VelmirGetCorlibClass(kVelmirCorlibValueType)));
    void* iterator = nullptr;
    EXPECT_EQ(VelmirClassGetInterfaces(C().shape, &iterator), C().shapeInterface);
    EXPECT_EQ(VelmirClassGetInterfaces(C().shape, &iterator), nullptr);
}

TEST_F(VelmirClass, CustomAttributesOnClassesFieldsAndMethods)
{
    EXPECT_TRUE(VelmirClassHasAttribute(C().circle, C().order));
    EXPECT_FALSE(VelmirClassHasAttribute(C().shape, C().order));
    EXPECT_TRUE(VelmirFieldHasAttribute(VelmirClassGetFieldFromName(C().shape, "m_Name"), C().order));
    EXPECT_FALSE(VelmirFieldHasAttribute(VelmirClassGetFieldFromName(C().shape, "m_Next"), C().order));
    EXPECT_TRUE(VelmirMethodHasAttribute(FindMethod(C().shape, "Describe"), C().order));
    EXPECT_FALSE(VelmirMethodHasAttribute(FindMethod(C().shape, "Area"), C().order));
    // Attributes match their subclasses too: every attribute class derives from System.Object.
    EXPECT_TRUE(VelmirClassHasAttribute(C().circle, VelmirGetCorlibClass(kVelmirCorlibObject)));

    void* iterator = nullptr;
    const VelmirAttribute* attribute = VelmirClassGetAttributes(C().circle, &iterator);
    ASSERT_NE(attribute, nullptr);
    EXPECT_EQ(VelmirClassGetAttributes(C().circle, &iterator), nullptr);
    EXPECT_EQ(VelmirAttributeGetClass(attribute), C().order);
    VelmirException* exception = nullptr;
    auto* instance = static_cast<OrderAttribute*>(VelmirAttributeCreateInstance(attribute, &exception));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(exception, nullptr);
    // The created object starts with its class pointer like other objects, so it can be used as a
    // regular instance of the attribute class.
    EXPECT_EQ(instance->m_Class, C().order);
    // The 7 belongs to the attribute on Circle. The one on m_Name below yields 0, so the value
    // comes from the individual attribute and not from its class.
    EXPECT_EQ(instance->m_Order, 7);

    // The iterator still belongs to the finished walk over Circle's attributes and must be cleared
    // before another walk starts.
    iterator = nullptr;
    const VelmirAttribute* fieldAttribute = VelmirFieldGetAttributes(VelmirClassGetFieldFromName(C().shape, "m_Name"), &iterator);
    // The exception slot is optional here; null is passed in its place.
    auto* plain = static_cast<OrderAttribute*>(VelmirAttributeCreateInstance(fieldAttribute, nullptr));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->m_Order, 0);
}

TEST_F(VelmirClass, PropertiesNameTheirAccessors)
{
    void* iterator = nullptr;
    const VelmirProperty* property = VelmirClassGetProperties(C().shape, &iterator);
    ASSERT_NE(property, nullptr);
    EXPECT_STREQ(VelmirPropertyGetName(property), "Name");
    EXPECT_EQ(VelmirPropertyGetParent(property), C().shape);
    EXPECT_EQ(VelmirPropertyGetGetMethod(property), FindMethod(C().shape, "get_Name"));
    // Name has a getter only, so the setter is null and callers must check it before invoking.
    EXPECT_EQ(VelmirPropertyGetSetMethod(property), nullptr);
    EXPECT_EQ(VelmirClassGetProperties(C().shape, &iterator), nullptr);
}

TEST_F(VelmirClass, TypeNamesSpellNestingArraysReferencesAndArguments)
{
    struct Case
    {
        const VelmirType* type;
        const char* expected;
    };
    // Nesting is spelled with a slash, arrays with [], references with & and generic arguments in
    // angle brackets. The forms combine: an array of Handle gives "Velmir.Tests.Shape/Handle[]",
    // with the namespace written once, before the outer class.
    const Case cases[] = {
        {VelmirClassGetType(C().shape), "Velmir.Tests.Shape"},
        {VelmirClassGetType(C().handle), "Velmir.Tests.Shape/Handle"},
        {VelmirClassGetByRefType(VelmirGetCorlibClass(kVelmirCorlibInt32)), "System.Int32&"},
        {VelmirClassGetType(VelmirArrayClassGet(C().slot, 1)), "Velmir.Tests.Slot[]"},
        {VelmirClassGetType(VelmirArrayClassGet(C().handle, 1)), "Velmir.Tests.Shape/Handle[]"},
        {VelmirClassGetType(C().boxOfInt), "Velmir.Tests.Box`1<System.Int32>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TypeName(c.type), c.expected);
    // Calls the runtime directly because TypeName would turn the null into text.
    EXPECT_EQ(VelmirTypeGetName(nullptr), nullptr);
}

TEST_F(VelmirClass, TypeEqualityAndClassOfType)
{
    EXPECT_TRUE(VelmirTypeEquals(VelmirClassGetType(C().shape), VelmirClassGetType(C().shape)));
    // A class and a reference to it are different types, although both lead back to the same
    // class.
    EXPECT_FALSE(VelmirTypeEquals(VelmirClassGetType(C().shape), VelmirClassGetByRefType(C().shape)));
    EXPECT_FALSE(VelmirTypeEquals(VelmirClassGetType(C().shape), VelmirClassGetType(C().circle)));
    // Going from type to class drops the by-reference part, so it cannot be recovered from the
    // class.
    EXPECT_EQ(VelmirClassFromType(VelmirClassGetByRefType(C().point)), C().point);
    ::VelmirClass* arrayClass = VelmirArrayClassGet(C().point, 1);
    // For an array the type leads to the array class itself. The element class needs a separate
    // query.
    EXPECT_EQ(VelmirClassFromType(VelmirClassGetType(arrayClass)), arrayClass);
    EXPECT_EQ(VelmirClassGetElementClass(arrayClass), C().point);
}

TEST_F(VelmirClass, SystemTypeObjectsRoundTrip)
{
    const VelmirType* type = VelmirClassGetType(C().shape);
    VelmirObject* typeObject = VelmirTypeGetObject(type);
    ASSERT_NE(typeObject, nullptr);
    // Asking twice gives the same object, so type objects can be compared by reference.
    EXPECT_EQ(VelmirTypeGetObject(type), typeObject);
    EXPECT_EQ(VelmirObjectGetClass(typeObject), VelmirGetCorlibClass(kVelmirCorlibRuntimeType));
    EXPECT_EQ(VelmirTypeFromObject(typeObject), type);
    // The by-reference type has a type object of its own, distinct from that of the plain class.
    EXPECT_NE(VelmirTypeGetObject(VelmirClassGetByRefType(C().shape)), typeObject);
    // An object that is not a type object gives null and is not read as if it held a type.
    EXPECT_EQ(VelmirTypeFromObject(VelmirObjectNew(C().shape)), nullptr);
    EXPECT_EQ(VelmirTypeFromObject(nullptr), nullptr);
}

TEST_F(VelmirClass, GenericDefinitionsAndInstances)
{
    EXPECT_TRUE(VelmirClassIsGeneric(C().box));
    EXPECT_FALSE(VelmirClassIsGenericInstance(C().box));
    EXPECT_TRUE(VelmirClassIsGenericInstance(C().boxOfInt));
    EXPECT_FALSE(VelmirClassIsGeneric(C().boxOfInt));
    EXPECT_EQ(VelmirClassGetGenericDefinition(C().boxOfInt), C().box);
    // The instance carries the bare name of its definition, without the arguments. Both are
    // classes of the image, so the lookup by name has to settle on one, and it returns the
    // definition.
    EXPECT_STREQ(VelmirClassGetName(C().boxOfInt), "Box`1");
    EXPECT_EQ(VelmirClassFromName(C().image, kNamespace, "Box`1"), C().box);
}

TEST_F(VelmirClass, ImagesAndAssembliesNameEachOther)
{
    EXPECT_EQ(VelmirClassGetImage(C().shape), C().image);
    EXPECT_STREQ(VelmirImageGetName(C().image), kAssemblyFile);
    // The assembly name has no file extension, unlike the image name.
    EXPECT_STREQ(VelmirClassGetAssemblyName(C().shape), "Velmir.Tests");
    VelmirAssembly* assembly = VelmirImageGetAssembly(C().image);
    EXPECT_EQ(VelmirAssemblyGetImage(assembly), C().image);
    EXPECT_STREQ(VelmirAssemblyGetName(assembly), "Velmir.Tests");

    std::vector<::VelmirClass*> classes;
    void* iterator = nullptr;
    while (::VelmirClass* klass = VelmirImageGetClasses(C().image, &iterator))
        classes.push_back(klass);
    // The comparison covers order as well as content. Handle is listed here although the lookup by
    // name does not find it, and the generic instance follows its definition.
    const std::vector<::VelmirClass*> expected = {C().order, C().point,  C().slot,   C().color, C().shapeInterface,
                                                  C().shape, C().handle, C().circle, C().box,   C().boxOfInt};
    EXPECT_EQ(classes, expected);
}
} // namespace
} // namespace VelmirTests
