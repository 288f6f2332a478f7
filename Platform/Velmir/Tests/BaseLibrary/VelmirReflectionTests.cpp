// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <string>

#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/BaseLibrary/VelmirReflection.h"
#include "Platform/Velmir/Tests/BaseLibrary/VelmirBaseTestSupport.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace VelmirTests
{
namespace
{
// Checks runtime reflection: finding types by name, looking up and invoking methods, building
// generic types, reading attributes, fields and properties, and making delegates from method
// objects. SetUp registers a small class family whose access flags, overloads and attributes are
// chosen so that each lookup rule has a case that passes and one that fails. The tests mostly call
// the managed reflection methods through Call and CallOverload and then compare type objects,
// native fields or this log. Methods of the test classes append their names here, which shows
// which overload really ran. The log is cleared in SetUp and nowhere else, so entries add up
// within a test.
std::string s_Log;

// Base of the test hierarchy. The native methods are all public C++ members; the words Public,
// Protected and Private in their names become real to reflection through the flags passed in
// SetUp.
struct Animal : VelmirObject
{
    int32_t m_Legs;

    void PublicBase(int32_t) { s_Log += "PublicBase "; }
    void ProtectedBase() { s_Log += "ProtectedBase "; }
    void PrivateBase() { s_Log += "PrivateBase "; }
    static void StaticBase() { s_Log += "StaticBase "; }
};

// Derives from Animal natively just as the registered Dog has Animal as its parent, so the
// inherited m_Legs sits at the same place in both. TakeObject and TakeString are registered under
// one managed name, and so are Secret and SecretWith, which creates the overloads.
struct Dog : Animal
{
    void TakeObject(VelmirObject*) { s_Log += "TakeObject "; }
    void TakeString(VelmirString*) { s_Log += "TakeString "; }
    void Secret() { s_Log += "Secret "; }
    // Returns value + 1 so that a test can tell from the result that the argument arrived and the
    // return value came back.
    int32_t SecretWith(int32_t value)
    {
        s_Log += "SecretWith ";
        return value + 1;
    }
    void Fail() { VelmirBaseRaise(VelmirGetBaseClasses().invalidOperationException, "from Fail"); }
};

// Attribute with one number, set by its registered initializer.
struct TagAttribute : VelmirObject
{
    // Identifies which registration produced the attribute, for example 10 for the one on Animal
    // and 20 for the one on Dog.
    int32_t m_Tag;
};
// The number is a template argument, so each N yields its own plain function that can be
// registered as an initializer without carrying any state.
template <int N> void SetTag(VelmirObject* attribute)
{
    static_cast<TagAttribute*>(attribute)->m_Tag = N;
}

// Holder`1 over reference types: item, count, name.
struct Holder : VelmirObject
{
    // Kept as a plain object pointer, so this one native layout serves whichever reference type
    // fills the generic parameter.
    VelmirObject* m_Item;
    int32_t m_Count;
    VelmirString* m_Name;

    // Registered as ".ctor", so it fills an object that has already been allocated and returns
    // nothing.
    void Construct(VelmirObject* item, int32_t count, VelmirString* name)
    {
        m_Item = item;
        m_Count = count;
        m_Name = name;
    }
};

// Builds the class for one concrete set of type arguments, on behalf of the generic definition it
// was registered for in SetUp. The definition declares one parameter, so arguments[0] is the one
// entry read.
VelmirClass* MakeHolder(VelmirClass* definition, std::span<const VelmirType* const> arguments)
{
    // The new class goes into the definition's image and records both the definition and its
    // arguments, which is what lets a test ask the instance for its generic argument later.
    VelmirClass* klass =
        VelmirImageAddClass(VelmirClassGetImage(definition),
                            {.size = sizeof(Holder), .genericDefinition = definition, .genericArguments = arguments});
    // The type argument replaces the parameter in the "item" field and in the first constructor
    // parameter. For Holder of Circle the signature becomes (Circle, int, string), and
    // GetConstructor must be asked for exactly that. Count and name get no registered field, so
    // tests read them through the native struct.
    VelmirClassBuilder(klass)
        .Field("item", arguments[0], &Holder::m_Item)
        .Method<&Holder::Construct>(
            ".ctor", CorlibType(kVelmirCorlibVoid),
            {{arguments[0], "item"}, {CorlibType(kVelmirCorlibInt32), "count"}, {CorlibType(kVelmirCorlibString), "name"}},
            kVelmirMethodAttributePublic | kVelmirMethodAttributeSpecialName | kVelmirMethodAttributeRTSpecialName);
    return klass;
}

class VelmirReflection : public VelmirRuntimeTest
{
protected:
    // Registration order matters: the attribute classes must exist before Animal and Dog use them,
    // and Animal must exist before it can be Dog's parent.
    void SetUp() override
    {
        VelmirRuntimeTest::SetUp();
        s_Log.clear();
        const VelmirType* voidType = CorlibType(kVelmirCorlibVoid);
        const VelmirType* intType = CorlibType(kVelmirCorlibInt32);
        // These three sets differ in access level alone, so a difference in what a lookup finds
        // among them comes from that level.
        constexpr uint32_t kPublic = kVelmirMethodAttributePublic | kVelmirMethodAttributeHideBySig;
        constexpr uint32_t kFamily = kVelmirMethodAttributeFamily | kVelmirMethodAttributeHideBySig;
        constexpr uint32_t kPrivate = kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig;
        VelmirClass* attributeBase = VelmirGetBaseClasses().attribute;
        m_Tag = VelmirImageAddClass(
            C().image, {.nameSpace = kNamespace, .name = "TagAttribute", .parent = attributeBase, .size = sizeof(TagAttribute)});
        VelmirClassBuilder(m_Tag).Field("m_Tag", intType, &TagAttribute::m_Tag);
        // Solo reuses the native TagAttribute layout, which lets SetTag write it and Tags read it
        // without a second struct.
        m_Solo = VelmirImageAddClass(
            C().image, {.nameSpace = kNamespace, .name = "SoloAttribute", .parent = attributeBase, .size = sizeof(TagAttribute)});
        // Solo is not inherited.
        VelmirClassBuilder(m_Solo).ClassAttribute(VelmirGetBaseClasses().attributeUsageAttribute,
                                                  [](VelmirObject* usage)
                                                  {
                                                      // The flag is written as a raw byte at offset 16 + 5
                                                      // = 21 from the start of the object. The line
                                                      // depends on the native layout of the usage
                                                      // attribute and must follow it if that changes.
                                                      reinterpret_cast<char*>(usage)[16 + 5] = 0; // Inherited = false
                                                  });

        m_Animal = VelmirImageAddClass(C().image, {.nameSpace = kNamespace, .name = "Animal", .size = sizeof(Animal)});
        // Position in this chain matters: Attribute comes right after StaticBase and belongs to
        // that method, where a later test reads back tag 1. The two ClassAttribute calls put tags
        // 10 and 11 on the class itself.
        VelmirClassBuilder(m_Animal)
            .Field("m_Legs", intType, &Animal::m_Legs)
            .Method<&Animal::PublicBase>("PublicBase", voidType, {{intType, "x"}}, kPublic)
            .Method<&Animal::ProtectedBase>("ProtectedBase", voidType, {}, kFamily)
            .Method<&Animal::PrivateBase>("PrivateBase", voidType, {}, kPrivate)
            .Method<&Animal::StaticBase>("StaticBase", voidType, {}, kPublic)
            .Attribute(m_Tag, &SetTag<1>)
            .ClassAttribute(m_Tag, &SetTag<10>)
            .ClassAttribute(m_Solo, &SetTag<11>);
        m_Dog = VelmirImageAddClass(C().image, {.nameSpace = kNamespace, .name = "Dog", .parent = m_Animal, .size = sizeof(Dog)});
        // The object overload of Take is registered before the string one, so a lookup that
        // settled for the first assignable match would pick the wrong method when asked for a
        // string. Dog also carries its own Tag, 20, to compete with Animal's 10.
        VelmirClassBuilder(m_Dog)
            .Method<&Dog::TakeObject>("Take", voidType, {{CorlibType(kVelmirCorlibObject), "o"}}, kPublic)
            .Method<&Dog::TakeString>("Take", voidType, {{CorlibType(kVelmirCorlibString), "s"}}, kPublic)
            .Method<&Dog::Secret>("Secret", voidType, {}, kPrivate)
            .Method<&Dog::SecretWith>("Secret", intType, {{intType, "value"}}, kPrivate)
            .Method<&Dog::Fail>("Fail", voidType, {}, kPublic)
            .ClassAttribute(m_Tag, &SetTag<20>);
        m_Holder = VelmirImageAddClass(
            C().image, {.nameSpace = kNamespace, .name = "Holder`1", .size = sizeof(Holder), .genericParameterCount = 1});
        // Without a maker the definition would have no way to produce the Holder instances that
        // MakeGenericType asks for.
        VelmirGenericSetMaker(m_Holder, &MakeHolder);
    }

    static VelmirObject* TypeObject(VelmirClass* klass) { return VelmirTypeGetObject(VelmirClassGetType(klass)); }
    static VelmirClass* TypeClass() { return VelmirGetCorlibClass(kVelmirCorlibType); }
    // The cast is unchecked, so pass just results that are known to be strings.
    static std::string Text(VelmirObject* string) { return VelmirStringToUTF8(static_cast<VelmirString*>(string)); }
    // Builds the Type array that stands for a parameter list, so the order of the classes is the
    // order of the parameters. An empty list gives an array of length zero, which asks for a
    // method without parameters.
    static VelmirArray* Types(std::initializer_list<VelmirClass*> classes)
    {
        VelmirArray* array = VelmirArrayNew(TypeClass(), classes.size());
        size_t i = 0;
        for (VelmirClass* klass : classes)
            static_cast<VelmirObject**>(VelmirArrayAddressAt(array, 8, 0))[i++] = TypeObject(klass);
        return array;
    }
    // Builds an argument array for the managed Invoke methods. Elements must be objects, so an int
    // has to be boxed by the caller first.
    static VelmirArray* Objects(std::initializer_list<VelmirObject*> objects)
    {
        VelmirArray* array = VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibObject), objects.size());
        size_t i = 0;
        for (VelmirObject* object : objects)
            static_cast<VelmirObject**>(VelmirArrayAddressAt(array, 8, 0))[i++] = object;
        return array;
    }
    // Reads the tag numbers in array order, so comparisons check the order of the attributes as
    // well as their presence. Each element is cast unchecked and must have the TagAttribute
    // layout.
    static std::vector<int32_t> Tags(VelmirObject* array)
    {
        std::vector<int32_t> tags;
        auto* a = static_cast<VelmirArray*>(array);
        for (uintptr_t i = 0; i < VelmirArrayGetLength(a); ++i)
            tags.push_back(static_cast<TagAttribute*>(*static_cast<VelmirObject**>(VelmirArrayAddressAt(a, 8, i)))->m_Tag);
        return tags;
    }
    // GetType has several overloads, so the parameter type list picks the one that takes a single
    // string.
    CallResult GetType(const std::string& name)
    {
        return CallOverload(nullptr, TypeClass(), "GetType", {CorlibType(kVelmirCorlibString)}, {VelmirStringNew(name.c_str())});
    }
    // Looks a method up by name, flags 52 and exact parameter list. The flags are a value type and
    // go by address, while the strings and arrays are passed as object pointers. A miss shows up
    // as a null value with no exception, so callers check value.
    CallResult GetMethod52(VelmirClass* klass, const char* name, std::initializer_list<VelmirClass*> types)
    {
        int32_t flags = 52;
        return Call(TypeObject(klass), TypeClass(), "GetMethod", {VelmirStringNew(name), &flags, nullptr, Types(types), nullptr});
    }

    VelmirClass* m_Tag = nullptr;
    VelmirClass* m_Solo = nullptr;
    VelmirClass* m_Animal = nullptr;
    VelmirClass* m_Dog = nullptr;
    VelmirClass* m_Holder = nullptr;
};

TEST_F(VelmirReflection, GetTypeReadsTheThreeNameForms)
{
    struct Case
    {
        std::string name;
        VelmirClass* expected;
    };
    VelmirClass* handle = C().handle;
    // The rows cover a bare name, a name with a short or full assembly part, a nested type after
    // "+", and an array suffix. Unknown types, unknown assemblies and the malformed
    // "System.String]" must all give null quietly.
    const Case cases[] = {
        {"System.String", VelmirGetCorlibClass(kVelmirCorlibString)},
        {"System.Collections.Generic.List`1", VelmirGetBaseClasses().list},
        {"Velmir.Tests.Shape, Velmir.Tests, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null", C().shape},
        {"Velmir.Tests.Shape+" + std::string(VelmirClassGetName(handle)) + ", Velmir.Tests", handle},
        {"System.Int32[], mscorlib", VelmirArrayClassGet(VelmirGetCorlibClass(kVelmirCorlibInt32), 1)},
        {"Velmir.Tests.Shape", nullptr}, // without an assembly only the base image is searched
        {"No.Such.Type", nullptr},
        {"System.String, No.Such.Assembly", nullptr},
        {"System.String]", nullptr},
    };
    for (const Case& c : cases)
    {
        CallResult result = GetType(c.name);
        EXPECT_EQ(result.exception, nullptr) << c.name;
        // For the rows that expect null, the null result must pass through both conversions and
        // still come out as nullptr.
        EXPECT_EQ(VelmirClassFromType(VelmirTypeFromObject(result.value)), c.expected) << c.name;
    }
    int32_t unused = 0;
    (void)unused;
    bool throwOnError = true;
    // The same unknown name that gave null in the table must raise once the overload with the
    // boolean is called with true.
    CallResult raised =
        CallOverload(nullptr, TypeClass(), "GetType", {CorlibType(kVelmirCorlibString), CorlibType(kVelmirCorlibBoolean)},
                     {VelmirStringNew("No.Such.Type"), &throwOnError});
    EXPECT_EQ(raised.ExceptionClass(), "TypeLoadException");
}

TEST_F(VelmirReflection, AssemblyQualifiedNamesReadBack)
{
    VelmirClass* listOfShape = VelmirGenericInstanceGet(VelmirGetBaseClasses().list, {VelmirClassGetType(C().shape)});
    // A round trip: the name produced for each class is fed back to GetType and must lead to the
    // identical class. The list holds a plain, a nested, a corlib, a generic and an array type, as
    // each is spelled differently.
    for (VelmirClass* klass :
         {C().shape, C().handle, VelmirGetCorlibClass(kVelmirCorlibInt32), listOfShape, VelmirArrayClassGet(C().shape, 1)})
    {
        std::string name = Text(Call(TypeObject(klass), TypeClass(), "get_AssemblyQualifiedName").value);
        EXPECT_EQ(VelmirClassFromType(VelmirTypeFromObject(GetType(name).value)), klass) << name;
    }
    // The round trip would also pass with a consistently odd spelling, so this pins the exact
    // text.
    EXPECT_EQ(Text(Call(TypeObject(C().shape), TypeClass(), "get_AssemblyQualifiedName").value),
              "Velmir.Tests.Shape, Velmir.Tests, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null");
    EXPECT_EQ(Text(Call(TypeObject(C().shape), TypeClass(), "get_Name").value), "Shape");
    EXPECT_EQ(Text(Call(TypeObject(C().shape), TypeClass(), "get_Namespace").value), "Velmir.Tests");
    // Type objects are compared by pointer, which relies on a class yielding the same type object
    // each time.
    EXPECT_EQ(Call(TypeObject(C().circle), TypeClass(), "get_BaseType").value, TypeObject(C().shape));
    EXPECT_TRUE(Call(TypeObject(VelmirGetCorlibClass(kVelmirCorlibInt32)), TypeClass(), "get_IsPrimitive").As<bool>());
    EXPECT_TRUE(Call(TypeObject(C().point), TypeClass(), "get_IsValueType").As<bool>());
    // The receiver is the type assigned to: a Shape variable can hold a Circle, but not the other
    // way round.
    EXPECT_TRUE(Call(TypeObject(C().shape), TypeClass(), "IsAssignableFrom", {TypeObject(C().circle)}).As<bool>());
    EXPECT_FALSE(Call(TypeObject(C().circle), TypeClass(), "IsAssignableFrom", {TypeObject(C().shape)}).As<bool>());
    EXPECT_TRUE(Call(TypeObject(C().circle), TypeClass(), "IsSubclassOf", {TypeObject(C().shape)}).As<bool>());
    // A type does not count as its own subclass, although it would be assignable to itself.
    EXPECT_FALSE(Call(TypeObject(C().shape), TypeClass(), "IsSubclassOf", {TypeObject(C().shape)}).As<bool>());
}

TEST_F(VelmirReflection, GetMethodWithFlags52SeesPublicAndProtectedBaseMethodsOnly)
{
    VelmirClass* intClass = VelmirGetCorlibClass(kVelmirCorlibInt32);
    struct Case
    {
        const char* name;
        std::initializer_list<VelmirClass*> types;
        bool found;
    };
    // All rows are looked up on Dog. PrivateBase is hidden because it is private to the parent,
    // whereas Secret is private but declared on Dog itself and is found. The last row has a valid
    // name with the wrong parameter list and must miss.
    const Case cases[] = {
        {"PublicBase", {intClass}, true}, {"ProtectedBase", {}, true}, {"PrivateBase", {}, false},
        {"StaticBase", {}, false},        {"Secret", {}, true},        {"Secret", {intClass}, true},
        {"PublicBase", {}, false},
    };
    for (const Case& c : cases)
    {
        CallResult result = GetMethod52(m_Dog, c.name, c.types);
        EXPECT_EQ(result.exception, nullptr) << c.name;
        EXPECT_EQ(result.value != nullptr, c.found) << c.name;
    }
    // The base class itself still sees its private method.
    EXPECT_NE(GetMethod52(m_Animal, "PrivateBase", {}).value, nullptr);
    // Exact overload first, else the assignable one.
    VelmirObject* exact = GetMethod52(m_Dog, "Take", {VelmirGetCorlibClass(kVelmirCorlibString)}).value;
    // Both overloads are named Take, so the test goes to the native method and uses its parameter
    // type to tell which was chosen.
    const VelmirMethod* exactMethod = VelmirReflectionMethodOf(exact);
    ASSERT_NE(exactMethod, nullptr);
    EXPECT_EQ(VelmirClassFromType(VelmirMethodGetParam(exactMethod, 0)), VelmirGetCorlibClass(kVelmirCorlibString));
    // No overload takes a Shape, and a Shape is not a string, so the object version is the one
    // that can accept it.
    const VelmirMethod* assignable = VelmirReflectionMethodOf(GetMethod52(m_Dog, "Take", {C().shape}).value);
    ASSERT_NE(assignable, nullptr);
    EXPECT_EQ(VelmirClassFromType(VelmirMethodGetParam(assignable, 0)), VelmirGetCorlibClass(kVelmirCorlibObject));

    VelmirObject* dog = VelmirObjectNew(m_Dog);
    Call(exact, "Invoke", {dog, Objects({VelmirStringNew("x")})});
    EXPECT_EQ(s_Log, "TakeString ");
    // A method's own exception passes through Invoke unwrapped.
    VelmirObject* fail = GetMethod52(m_Dog, "Fail", {}).value;
    // A null argument array is passed for a method without parameters.
    EXPECT_EQ(Call(fail, "Invoke", {dog, nullptr}).ExceptionClass(), "InvalidOperationException");
}

TEST_F(VelmirReflection, InvokeMemberWithFlags308)
{
    VelmirObject* dog = VelmirObjectNew(m_Dog);
    // 308 is 256 + 52, so it contains the same bits that the GetMethod tests use.
    int32_t flags = 308;
    VelmirObject* type = TypeObject(m_Dog);
    // The null argument array selects the Secret overload without parameters.
    CallResult none = Call(type, TypeClass(), "InvokeMember", {VelmirStringNew("Secret"), &flags, nullptr, dog, nullptr});
    EXPECT_EQ(none.exception, nullptr);
    EXPECT_EQ(s_Log, "Secret ");
    int32_t five = 5;
    // One boxed int selects the other Secret overload, and 5 + 1 = 6 proves that the value reached
    // it.
    CallResult one = Call(type, TypeClass(), "InvokeMember",
                          {VelmirStringNew("Secret"), &flags, nullptr, dog,
                           Objects({VelmirValueBox(VelmirGetCorlibClass(kVelmirCorlibInt32), &five)})});
    EXPECT_EQ(one.As<int32_t>(), 6);
    // The log was not cleared in between, so the entry from the first call is still in front.
    EXPECT_EQ(s_Log, "Secret SecretWith ");
    CallResult missing = Call(type, TypeClass(), "InvokeMember", {VelmirStringNew("Nothing"), &flags, nullptr, dog, nullptr});
    EXPECT_EQ(missing.ExceptionClass(), "MissingMethodException");
    // The dog is also an Animal, yet a private method of the parent is reported just like a name
    // that does not exist.
    CallResult basePrivate =
        Call(type, TypeClass(), "InvokeMember", {VelmirStringNew("PrivateBase"), &flags, nullptr, dog, nullptr});
    EXPECT_EQ(basePrivate.ExceptionClass(), "MissingMethodException");
    CallResult raised = Call(type, TypeClass(), "InvokeMember", {VelmirStringNew("Fail"), &flags, nullptr, dog, nullptr});
    EXPECT_EQ(raised.ExceptionClass(), "InvalidOperationException");
}

TEST_F(VelmirReflection, MakeGenericTypeThenConstructorInvoke)
{
    VelmirObject* definition = TypeObject(m_Holder);
    // Asking for Holder of Circle is what leads to MakeHolder, with Circle's type as the single
    // argument.
    CallResult made = Call(definition, TypeClass(), "MakeGenericType", {Types({C().circle})});
    ASSERT_EQ(made.exception, nullptr);
    VelmirClass* instance = VelmirClassFromType(VelmirTypeFromObject(made.value));
    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(VelmirClassIsGenericInstance(instance));
    EXPECT_EQ(VelmirClassGetGenericArgument(instance, 0), VelmirClassGetType(C().circle));
    // The constructor is searched with Circle in the place of the generic parameter, since the
    // instance has concrete types in its signature.
    VelmirObject* constructor =
        Call(made.value, TypeClass(), "GetConstructor",
             {Types({C().circle, VelmirGetCorlibClass(kVelmirCorlibInt32), VelmirGetCorlibClass(kVelmirCorlibString)})})
            .value;
    ASSERT_NE(constructor, nullptr);
    VelmirObject* circle = VelmirObjectNew(C().circle);
    int32_t three = 3;
    // No target is passed, just the argument array: invoking a constructor creates the object and
    // returns it.
    CallResult built =
        Call(constructor, "Invoke",
             {Objects({circle, VelmirValueBox(VelmirGetCorlibClass(kVelmirCorlibInt32), &three), VelmirStringNew("h")})});
    ASSERT_EQ(built.exception, nullptr);
    auto* holder = static_cast<Holder*>(built.value);
    // The new object must belong to the constructed class, not to the open definition.
    EXPECT_EQ(VelmirObjectGetClass(holder), instance);
    EXPECT_EQ(holder->m_Item, circle);
    EXPECT_EQ(holder->m_Count, 3);
    EXPECT_EQ(VelmirStringToUTF8(holder->m_Name), "h");
    // The same arguments give the same class; a wrong signature finds nothing.
    EXPECT_EQ(Call(definition, TypeClass(), "MakeGenericType", {Types({C().circle})}).value, made.value);
    // The constructor has three parameters, so a list with Circle alone does not match, and the
    // miss is null without an exception.
    EXPECT_EQ(Call(made.value, TypeClass(), "GetConstructor", {Types({C().circle})}).value, nullptr);
}

TEST_F(VelmirReflection, CustomAttributesWithAndWithoutInheritance)
{
    VelmirObject* dogType = TypeObject(m_Dog);
    VelmirObject* tagType = TypeObject(m_Tag);
    bool inherit = false;
    EXPECT_EQ(Tags(Call(dogType, TypeClass(), "GetCustomAttributes", {tagType, &inherit}).value), std::vector<int32_t>({20}));
    inherit = true;
    // Tag is single-use: the derived class's own one hides the base's; Solo is not inherited at all.
    EXPECT_EQ(Tags(Call(dogType, TypeClass(), "GetCustomAttributes", {tagType, &inherit}).value), std::vector<int32_t>({20}));
    VelmirObject* attributeType = TypeObject(VelmirGetBaseClasses().attribute);
    // Asking for the attribute base class also returns attributes derived from it, so both Tag and
    // Solo appear, in the order they were registered.
    EXPECT_EQ(Tags(Call(TypeObject(m_Animal), TypeClass(), "GetCustomAttributes", {attributeType, &inherit}).value),
              std::vector<int32_t>({10, 11}));
    // Animal offers 10 and 11 to Dog. The 10 gives way to Dog's own 20 and the 11 is not passed
    // on, which leaves 20.
    EXPECT_EQ(Tags(Call(dogType, TypeClass(), "GetCustomAttributes", {attributeType, &inherit}).value),
              std::vector<int32_t>({20}));
    // Attribute objects are made afresh for each query.
    VelmirObject* first = *static_cast<VelmirObject**>(VelmirArrayAddressAt(
        static_cast<VelmirArray*>(Call(dogType, TypeClass(), "GetCustomAttributes", {tagType, &inherit}).value), 8, 0));
    VelmirObject* second = *static_cast<VelmirObject**>(VelmirArrayAddressAt(
        static_cast<VelmirArray*>(Call(dogType, TypeClass(), "GetCustomAttributes", {tagType, &inherit}).value), 8, 0));
    EXPECT_NE(first, second);
    // Methods and fields.
    VelmirObject* method = GetMethod52(m_Animal, "StaticBase", {}).value;
    EXPECT_EQ(method, nullptr); // static: not with flags 52
    // 60 is 52 + 8, and with that extra bit the static method is found.
    int32_t all = 60;
    method = Call(TypeObject(m_Animal), TypeClass(), "GetMethod", {VelmirStringNew("StaticBase"), &all}).value;
    ASSERT_NE(method, nullptr);
    // The method reports its own tag 1; the tags 10 and 11 of its declaring class must not mix in.
    EXPECT_EQ(Tags(Call(method, "GetCustomAttributes", {tagType, &inherit}).value), std::vector<int32_t>({1}));
}

TEST_F(VelmirReflection, FieldsPropertiesAndParameters)
{
    // m_Legs is registered on Animal but requested on Dog, so the lookup has to reach the parent's
    // fields.
    VelmirObject* field =
        CallOverload(TypeObject(m_Dog), TypeClass(), "GetField", {CorlibType(kVelmirCorlibString)}, {VelmirStringNew("m_Legs")})
            .value;
    ASSERT_NE(field, nullptr);
    VelmirObject* dog = VelmirObjectNew(m_Dog);
    int32_t four = 4;
    EXPECT_EQ(Call(field, "SetValue", {dog, VelmirValueBox(VelmirGetCorlibClass(kVelmirCorlibInt32), &four)}).exception, nullptr);
    // Reading the native member checks that the reflected write landed at the right offset, which
    // a matching GetValue alone would not prove.
    EXPECT_EQ(static_cast<Dog*>(dog)->m_Legs, 4);
    EXPECT_EQ(Call(field, "GetValue", {dog}).As<int32_t>(), 4);
    // A string cannot be stored in an int field, so the write has to raise instead of placing a
    // pointer there.
    EXPECT_EQ(Call(field, "SetValue", {dog, VelmirStringNew("x")}).ExceptionClass(), "InvalidCastException");

    // The int parameter list selects SecretWith, so one parameter named "value" is expected below.
    VelmirObject* method = GetMethod52(m_Dog, "Secret", {VelmirGetCorlibClass(kVelmirCorlibInt32)}).value;
    VelmirArray* parameters = static_cast<VelmirArray*>(Call(method, "GetParameters").value);
    ASSERT_EQ(VelmirArrayGetLength(parameters), 1u);
    VelmirObject* parameter = *static_cast<VelmirObject**>(VelmirArrayAddressAt(parameters, 8, 0));
    EXPECT_EQ(Call(parameter, "get_ParameterType").value, TypeObject(VelmirGetCorlibClass(kVelmirCorlibInt32)));
    EXPECT_EQ(Text(Call(parameter, "get_Name").value), "value");
    EXPECT_EQ(Call(method, "get_DeclaringType").value, TypeObject(m_Dog));
    EXPECT_FALSE(Call(method, "get_IsStatic").As<bool>());
    EXPECT_EQ(Text(Call(method, "get_Name").value), "Secret");

    VelmirObject* property = CallOverload(TypeObject(VelmirGetBaseClasses().stringBuilder), TypeClass(), "GetProperty",
                                          {CorlibType(kVelmirCorlibString)}, {VelmirStringNew("Length")})
                                 .value;
    ASSERT_NE(property, nullptr);
    VelmirObject* builder = VelmirObjectNew(VelmirGetBaseClasses().stringBuilder);
    // The constructor is called like an ordinary method on the builder allocated above, so that
    // its text is "abc" before the property is read.
    CallOverload(builder, VelmirGetBaseClasses().stringBuilder, ".ctor", {CorlibType(kVelmirCorlibString)},
                 {VelmirStringNew("abc")});
    // Length takes no index, hence the null second argument. The three characters of "abc" give 3.
    EXPECT_EQ(Call(property, "GetValue", {builder, nullptr}).As<int32_t>(), 3);
}

TEST_F(VelmirReflection, CreateDelegateChecksTheSignature)
{
    // Takes an int and returns an int, matching the Secret overload that has a parameter and not
    // the one without.
    VelmirClass* handler =
        VelmirDelegateTypeRegister(C().image, {.nameSpace = kNamespace, .name = "IntHandler"}, CorlibType(kVelmirCorlibInt32),
                                   {{CorlibType(kVelmirCorlibInt32), "value"}});
    VelmirObject* dog = VelmirObjectNew(m_Dog);
    VelmirClass* delegateClass = VelmirGetBaseClasses().delegate;
    const VelmirType* typeType = CorlibType(kVelmirCorlibType);
    const VelmirType* objectType = CorlibType(kVelmirCorlibObject);
    const VelmirType* methodType = VelmirClassGetType(VelmirGetBaseClasses().methodInfo);
    VelmirObject* good = GetMethod52(m_Dog, "Secret", {VelmirGetCorlibClass(kVelmirCorlibInt32)}).value;
    // CreateDelegate has several overloads; the type list picks the one with delegate type, target
    // and method.
    CallResult made = CallOverload(nullptr, delegateClass, "CreateDelegate", {typeType, objectType, methodType},
                                   {TypeObject(handler), dog, good});
    ASSERT_EQ(made.exception, nullptr);
    int32_t one = 1;
    void* slots[] = {&one};
    // Calls the bound method through the delegate type's own Invoke, with the int passed by
    // address. SecretWith turns 1 into 2, returned boxed.
    VelmirObject* result = VelmirRuntimeInvoke(FindMethod(handler, "Invoke"), made.value, slots, nullptr);
    EXPECT_EQ(*static_cast<int32_t*>(VelmirObjectUnbox(result)), 2);
    EXPECT_EQ(Call(made.value, delegateClass, "get_Method").value != nullptr, true);

    // This overload has no parameter and returns nothing, so both parts of its signature disagree
    // with the handler.
    VelmirObject* wrong = GetMethod52(m_Dog, "Secret", {}).value;
    EXPECT_EQ(CallOverload(nullptr, delegateClass, "CreateDelegate", {typeType, objectType, methodType},
                           {TypeObject(handler), dog, wrong})
                  .ExceptionClass(),
              "ArgumentException");
    // The method's signature fits, but this overload supplies no target for an instance method, so
    // it must be refused as well.
    EXPECT_EQ(CallOverload(nullptr, delegateClass, "CreateDelegate", {typeType, methodType}, {TypeObject(handler), good})
                  .ExceptionClass(),
              "ArgumentException");
}
} // namespace
} // namespace VelmirTests
