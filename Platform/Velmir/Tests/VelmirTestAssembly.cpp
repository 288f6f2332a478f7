// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/Velmir/Tests/VelmirTestAssembly.h"

#include <cstring>
#include <string>

#include "Platform/Velmir/VelmirCallStack.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/Threads/Thread.h"

namespace VelmirTests
{
// This code is the native side of the test assembly, together with the fixture that runs it.
// LoadTestAssembly describes the C++ structs to the runtime as managed classes, binding their
// fields, methods and finalizer, and records the results in s_Classes for tests to read through
// GetClasses. SetUp registers that loader, configures and starts the runtime, then opens the
// assembly; TearDown shuts it down. The statics outlive a run, so SetUp resets the counters and
// the loader refills the class table.
int32_t Shape::s_Count = 0;
VelmirObject* Shape::s_Registry = nullptr;

namespace
{
// Refilled each time the assembly loads and not cleared at shutdown, so use its pointers only
// while the run that filled them lasts.
Classes s_Classes;
FinalizerLog s_FinalizerLog;

// Counts runs without looking at the object. Calls from other threads are counted a second time in
// offMainThread, so a test can require that number to be 0.
void CircleFinalizer(VelmirObject*)
{
    ++s_FinalizerLog.count;
    if (!Thread::CurrentThreadIsMainThread())
        ++s_FinalizerLog.offMainThread;
}

// Passed along with Circle's class attribute; the value 7 lets a test tell that this initializer
// has run.
void InitializeOrder(VelmirObject* attribute)
{
    static_cast<OrderAttribute*>(attribute)->m_Order = 7;
}

// Order matters: a class must be added before its type or pointer is used by another. The
// attribute class comes first because Shape and Circle carry it; Point, Slot, Color and the
// interface precede Shape; and Handle and Circle need Shape.
void LoadTestAssembly(VelmirImage* image)
{
    Classes& c = s_Classes;
    // Drops the class pointers of an earlier run before the new ones are stored.
    c = Classes{};
    c.image = image;
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* int64Type = VelmirCorlibType(kVelmirCorlibInt64);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* doubleType = VelmirCorlibType(kVelmirCorlibDouble);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* intPtrType = VelmirCorlibType(kVelmirCorlibIntPtr);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* objectType = VelmirCorlibType(kVelmirCorlibObject);
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    // Shared by both Area methods. Shape adds the NewSlot flag to open a virtual slot, and Circle
    // leaves it out so that its Area overrides that slot.
    constexpr uint32_t kVirtual = kVelmirMethodAttributePublic | kVelmirMethodAttributeHideBySig | kVelmirMethodAttributeVirtual;

    c.order = VelmirImageAddClass(image, {.nameSpace = kNamespace, .name = "OrderAttribute", .size = sizeof(OrderAttribute)});
    VelmirClassBuilder(c.order).Field("m_Order", int32Type, &OrderAttribute::m_Order);

    c.point = VelmirImageAddClass(
        image, {.nameSpace = kNamespace, .name = "Point", .kind = kVelmirClassKindValueType, .size = sizeof(Point)});
    // Fetched once the class exists, since Make returns a Point and Shape embeds one.
    const VelmirType* pointType = VelmirClassGetType(c.point);
    VelmirClassBuilder(c.point)
        .Field("x", int32Type, &Point::x)
        .Field("y", int32Type, &Point::y)
        .Method<&Point::LengthSquared>("LengthSquared", int32Type, {})
        .Method<&Point::Make>("Make", pointType, {{int32Type, "x"}, {int32Type, "y"}});

    c.slot = VelmirImageAddClass(
        image, {.nameSpace = kNamespace, .name = "Slot", .kind = kVelmirClassKindValueType, .size = sizeof(Slot)});
    // A value type with an object reference inside, so an embedded Slot or a Slot[] element also
    // holds a reference.
    VelmirClassBuilder(c.slot).Field("m_Item", objectType, &Slot::m_Item).Field("m_Weight", int32Type, &Slot::m_Weight);

    // Registered by its kind alone; the enumerators of the C++ enum are not described here.
    c.color = VelmirImageAddClass(image, {.nameSpace = kNamespace, .name = "Color", .kind = kVelmirClassKindEnum});

    c.shapeInterface = VelmirImageAddClass(image, {.nameSpace = kNamespace, .name = "IShape", .kind = kVelmirClassKindInterface});
    VelmirClassBuilder(c.shapeInterface).AbstractMethod("Area", floatType, {});

    c.shape = VelmirImageAddClass(image, {.nameSpace = kNamespace,
                                          .name = "Shape",
                                          .size = sizeof(Shape),
                                          .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSerializable});
    // Taken before the members are added, because m_Next and several methods refer to Shape
    // itself.
    const VelmirType* shapeType = VelmirClassGetType(c.shape);
    // Two methods share the name Describe and differ in parameter count, 1 and 2, so a lookup by
    // name alone is ambiguous. By-ref parameters correspond to C++ references, such as int32_t& in
    // Scale. The Name property refers to its getter by the registered name get_Name and has no
    // setter, so renaming that method means changing both places.
    VelmirClassBuilder(c.shape)
        .Field("m_Name", stringType, &Shape::m_Name)
        .Attribute(c.order)
        .Field("m_Next", shapeType, &Shape::m_Next)
        .Field("m_Origin", pointType, &Shape::m_Origin)
        .Field("m_Color", VelmirClassGetType(c.color), &Shape::m_Color, kVelmirFieldAttributePrivate)
        .Field("m_Slot", VelmirClassGetType(c.slot), &Shape::m_Slot)
        .Field("m_Tags", VelmirClassGetType(VelmirArrayClassGet(VelmirGetCorlibClass(kVelmirCorlibObject), 1)), &Shape::m_Tags)
        .Field("m_Slots", VelmirClassGetType(VelmirArrayClassGet(c.slot, 1)), &Shape::m_Slots)
        .StaticField("s_Count", int32Type, &Shape::s_Count)
        .StaticField("s_Registry", objectType, &Shape::s_Registry)
        .Method<&Shape::Construct>(".ctor", voidType, {},
                                   kVelmirMethodAttributePublic | kVelmirMethodAttributeSpecialName |
                                       kVelmirMethodAttributeRTSpecialName)
        .Method<&Shape::Area>("Area", floatType, {}, kVirtual | kVelmirMethodAttributeNewSlot)
        .Method<&Shape::Describe>("Describe", stringType, {{int32Type, "times"}})
        .Attribute(c.order)
        .Method<&Shape::DescribeWithPrefix>("Describe", stringType, {{stringType, "prefix"}, {int32Type, "times"}})
        .Method<&Shape::Scale>(
            "Scale", voidType,
            {{floatType, "factor"}, {VelmirClassGetByRefType(VelmirGetCorlibClass(kVelmirCorlibInt32)), "counter"}})
        .Method<&Shape::Rename>("Rename", voidType,
                                {{VelmirClassGetByRefType(VelmirGetCorlibClass(kVelmirCorlibString)), "name"}})
        .Method<&Shape::Throw>("Throw", voidType, {{stringType, "message"}})
        .Method<&Shape::Fail>("Fail", voidType, {{stringType, "message"}})
        .Method<&Shape::CountFrames>("CountFrames", int32Type, {})
        .Method<&Shape::GetName>("get_Name", stringType, {})
        .Method<&Shape::Add>("Add", int32Type, {{int32Type, "a"}, {int32Type, "b"}})
        .Method<&Shape::Mix>("Mix", doubleType,
                             {{boolType, "flag"}, {int64Type, "big"}, {doubleType, "value"}, {intPtrType, "pointer"}})
        .Method<&Shape::Create>("Create", shapeType, {{stringType, "name"}})
        .Method<&Shape::NameOf>("NameOf", stringType, {{shapeType, "shape"}})
        .Method<&Shape::RaiseArgumentNull>("RaiseArgumentNull", voidType, {})
        .Property("Name", "get_Name", nullptr)
        .Implements(c.shapeInterface);

    // The declaring class is what nests Handle in Shape; the C++ struct itself is not nested.
    c.handle = VelmirImageAddClass(image, {.nameSpace = kNamespace,
                                           .name = "Handle",
                                           .declaringClass = c.shape,
                                           .size = sizeof(ShapeHandle),
                                           .flags = kVelmirTypeAttributeNestedPublic});
    VelmirClassBuilder(c.handle).Field("m_Owner", shapeType, &ShapeHandle::m_Owner);

    // The managed parent matches the C++ base, so sizeof(Circle) covers the inherited Shape fields
    // as well as m_Radius.
    c.circle = VelmirImageAddClass(image, {.nameSpace = kNamespace, .name = "Circle", .parent = c.shape, .size = sizeof(Circle)});
    VelmirClassBuilder(c.circle)
        .Field("m_Radius", floatType, &Circle::m_Radius)
        .Method<&Circle::Area>("Area", floatType, {}, kVirtual)
        .ClassAttribute(c.order, &InitializeOrder)
        .Finalizer(&CircleFinalizer);

    c.box = VelmirImageAddClass(image, {.nameSpace = kNamespace, .name = "Box`1", .genericParameterCount = 1});
    const VelmirType* boxArguments[] = {int32Type};
    // A closed form of the one-parameter generic class: it gives a definition and arguments in
    // place of a name.
    c.boxOfInt = VelmirImageAddClass(image, {.genericDefinition = c.box, .genericArguments = boxArguments});
}

// A null string converts to empty text, so Describe on an object without a name gives " x2" for 2.
std::string UTF8(const VelmirString* string)
{
    return VelmirStringToUTF8(string);
}
} // namespace

int32_t Point::LengthSquared() const
{
    return x * x + y * y;
}

Point Point::Make(int32_t x, int32_t y)
{
    return Point{x, y};
}

// Bound as ".ctor". Create does not call it, so s_Count reflects constructor calls and not objects
// made there.
void Shape::Construct()
{
    m_Name = VelmirStringNew("shape");
    ++s_Count;
}

// Not virtual in C++: a direct native call through a Shape pointer gives 1 even for a Circle. The
// override exists only in the registered method flags.
float Shape::Area()
{
    return 1.0f;
}

// With the constructor's name and times 2 the result is "shape x2".
VelmirString* Shape::Describe(int32_t times)
{
    return VelmirStringNew((UTF8(m_Name) + " x" + std::to_string(times)).c_str());
}

// Builds on the one-parameter overload: prefix "a" and times 2 give "a:shape x2" for a newly
// constructed Shape.
VelmirString* Shape::DescribeWithPrefix(VelmirString* prefix, int32_t times)
{
    return VelmirStringNew((UTF8(prefix) + ":" + UTF8(Describe(times))).c_str());
}

// The cast back to int truncates toward zero: 3 scaled by 1.5 is 4.5 and becomes 4, and -3 becomes
// -4. The products must fit in int32_t, as the cast is undefined beyond it. The counter goes up by
// one whatever the factor is.
void Shape::Scale(float factor, int32_t& counter)
{
    m_Origin.x = static_cast<int32_t>(static_cast<float>(m_Origin.x) * factor);
    m_Origin.y = static_cast<int32_t>(static_cast<float>(m_Origin.y) * factor);
    ++counter;
}

// Swaps the names: the caller's variable receives the old one, which shows that a by-ref argument
// is written back.
void Shape::Rename(VelmirString*& name)
{
    VelmirString* old = m_Name;
    m_Name = name;
    name = old;
}

void Shape::Throw(VelmirString* message)
{
    // Throw enters its own frame and then calls Fail, which enters another, so the exception is
    // raised two method frames deep.
    VELMIR_METHOD_FRAME(&Shape::Throw);
    Fail(message);
}

void Shape::Fail(VelmirString* message)
{
    VELMIR_METHOD_FRAME(&Shape::Fail);
    VelmirRaiseException(VelmirExceptionFromNameMessage(VelmirGetCorlib(), "System", "ArgumentException", UTF8(message).c_str()));
}

int32_t Shape::CountFrames()
{
    VELMIR_METHOD_FRAME(&Shape::CountFrames);
    // Read while this method's own frame is in place.
    return VelmirCallStackGetDepth();
}

VelmirString* Shape::GetName()
{
    return m_Name;
}

int32_t Shape::Add(int32_t a, int32_t b)
{
    return a + b;
}

// Mixes argument kinds and widths so that one passed wrongly changes the result: true, 2, 0.5 and
// a non-null pointer give 3.5, while a false flag gives -1 whatever the rest.
double Shape::Mix(bool flag, int64_t big, double value, void* pointer)
{
    return flag ? static_cast<double>(big) + value + (pointer != nullptr ? 1.0 : 0.0) : -1.0;
}

Shape* Shape::Create(VelmirString* name)
{
    Shape* shape = static_cast<Shape*>(VelmirObjectNew(GetClasses().shape));
    // The check comes before the write because the allocation can return null, for example on a
    // thread that is not attached.
    NullCheck(shape)->m_Name = name;
    return shape;
}

VelmirString* Shape::NameOf(Shape* shape)
{
    // A static method gets its object as an ordinary argument, so null can arrive here and is
    // checked before the field is read.
    return NullCheck(shape)->m_Name;
}

void Shape::RaiseArgumentNull()
{
    VelmirRaiseException(VelmirExceptionArgumentNull("value"));
}

float Circle::Area()
{
    // The factor is a plain 3, which keeps results exact for simple radii: radius 2 gives 12.
    return 3.0f * m_Radius * m_Radius;
}

// The reference is mutable and stays valid after shutdown, which is when tests read it. Finalizers
// that run in TearDown still add to it, until the next SetUp clears it.
FinalizerLog& GetFinalizerLog()
{
    return s_FinalizerLog;
}

// The registration survives a shutdown, so later SetUp calls reopen the assembly without
// registering again.
void RegisterTestAssembly()
{
    static bool registered = false;
    if (!registered)
        VelmirRegisterAssembly(kAssemblyFile, &LoadTestAssembly);
    registered = true;
}

const Classes& GetClasses()
{
    return s_Classes;
}

// Only a negative count matches any overload. For Shape, "Describe" with 2 finds the prefix
// version, while the default -1 takes whichever the class lists first.
const VelmirMethod* FindMethod(const VelmirClass* klass, const char* name, int parameterCount)
{
    // The runtime keeps its position in this cursor; null starts at the first method.
    void* iterator = nullptr;
    while (const VelmirMethod* method = VelmirClassGetMethods(klass, &iterator))
    {
        if (std::strcmp(VelmirMethodGetName(method), name) == 0 &&
            (parameterCount < 0 || VelmirMethodGetParamCount(method) == parameterCount))
            return method;
    }
    return nullptr;
}

// Settings go in before the root domain starts, and the configuration after it because it needs
// the domain. Tests also call this directly to restart; a failed ASSERT then leaves only SetUp,
// and the test body carries on.
void VelmirRuntimeTest::SetUp()
{
    RegisterTestAssembly();
    VelmirRuntimeSetUnhandledExceptionPolicy(kVelmirUnhandledPolicyLegacy);
    const char* arguments[] = {""};
    VelmirRuntimeSetCommandLineArguments(1, arguments, nullptr);
    VelmirRuntimeSetFolders("Data/Managed", "Data/Managed");
    VelmirDebuggerSetOptions("");
    VelmirDomain* domain = VelmirInitializeRootDomain("VELMIR Root Domain");
    ASSERT_NE(domain, nullptr);
    VelmirDomainSetConfiguration(domain, "unused_application_configuration");
    ASSERT_NE(VelmirDomainAssemblyOpen(domain, kAssemblyFile), nullptr);
    Shape::s_Count = 0;
    Shape::s_Registry = nullptr;
    // Cleared last, so that finalizer runs counted during an earlier shutdown do not leak into
    // this test.
    s_FinalizerLog = FinalizerLog{};
}

void VelmirRuntimeTest::TearDown()
{
    // The static outlives the run, so it is cleared before the shutdown and does not keep pointing
    // at one of its objects.
    Shape::s_Registry = nullptr;
    VelmirRuntimeShutdown();
}
} // namespace VelmirTests
