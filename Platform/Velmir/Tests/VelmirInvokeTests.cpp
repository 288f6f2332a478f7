// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstring>

#include "Platform/Velmir/Tests/VelmirTestAssembly.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Runtime/Testing/LogCapture.h"

namespace VelmirTests
{
namespace
{
// Calls methods of the test assembly through the runtime's invoke functions and checks results,
// written-back arguments and exceptions. Plain invocation takes an array of raw pointers: the
// address of the data for a value, the object pointer itself for a reference type. The converting
// variant takes boxed objects instead, checks them against the parameter types and unboxes them.
// Results come back as objects, so the tests read value results through the fixture's unboxing
// helper. Failures inside a call arrive through the exception slot, while misuse of the interface
// is logged.
class VelmirInvoke : public VelmirRuntimeTest
{
protected:
    // Creating an object runs no constructor, so the name is set by hand and Shape::s_Count does
    // not change.
    Shape* NewShape(const char* name)
    {
        Shape* shape = static_cast<Shape*>(VelmirObjectNew(C().shape));
        shape->m_Name = VelmirStringNew(name);
        return shape;
    }

    Circle* NewCircle(float radius)
    {
        Circle* circle = static_cast<Circle*>(VelmirObjectNew(C().circle));
        circle->m_Radius = radius;
        return circle;
    }

    // Copies the bytes out of the box without looking at its class. T must therefore be trivially
    // copyable and match the boxed type, and the box must not be null.
    template <typename T> static T Unboxed(VelmirObject* box)
    {
        T value;
        std::memcpy(&value, VelmirObjectUnbox(box), sizeof(T));
        return value;
    }
};

TEST_F(VelmirInvoke, StaticMethodResultIsBoxed)
{
    int32_t a = 2;
    int32_t b = 3;
    void* arguments[] = {&a, &b};
    VelmirException* exception = VelmirExceptionArgumentNull("stale"); // the call clears the slot first
    VelmirObject* result = VelmirRuntimeInvoke(FindMethod(C().shape, "Add"), nullptr, arguments, &exception);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(VelmirObjectGetClass(result), VelmirGetCorlibClass(kVelmirCorlibInt32));
    EXPECT_EQ(Unboxed<int32_t>(result), 5);
}

TEST_F(VelmirInvoke, ValuesOfEveryKindReachTheFunction)
{
    bool flag = true;
    int64_t big = 40;
    double value = 1.5;
    // A pointer is a value like the others here: the array holds the address of this variable, not
    // the pointer itself.
    void* pointer = this;
    void* arguments[] = {&flag, &big, &value, &pointer};
    VelmirObject* result = VelmirRuntimeInvoke(FindMethod(C().shape, "Mix"), nullptr, arguments, nullptr);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(VelmirObjectGetClass(result), VelmirGetCorlibClass(kVelmirCorlibDouble));
    // 42.5 is 1 + 40 + 1.5, so a bool, a 64-bit integer or a double that arrived damaged would
    // change the sum.
    EXPECT_DOUBLE_EQ(Unboxed<double>(result), 42.5);
}

TEST_F(VelmirInvoke, InstanceMethodGetsItsObjectAndArguments)
{
    Shape* shape = NewShape("disk");
    int32_t times = 3;
    void* arguments[] = {&times};
    VelmirObject* result = VelmirRuntimeInvoke(FindMethod(C().shape, "Describe"), shape, arguments, nullptr);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(VelmirStringToUTF8(static_cast<::VelmirString*>(result)), "disk x3");

    ::VelmirString* prefix = VelmirStringNew("big");
    // The string goes in as the object pointer itself, the integer as the address of its variable.
    // Passing &prefix would be the form for a by-reference string.
    void* twoArguments[] = {prefix, &times};
    // The 2 picks the overload of Describe by its parameter count.
    result = VelmirRuntimeInvoke(FindMethod(C().shape, "Describe", 2), shape, twoArguments, nullptr);
    EXPECT_EQ(VelmirStringToUTF8(static_cast<::VelmirString*>(result)), "big:disk x3");
}

TEST_F(VelmirInvoke, ValueTypeResultIsBoxedIntoItsClass)
{
    int32_t x = 3;
    int32_t y = 4;
    void* arguments[] = {&x, &y};
    VelmirObject* result = VelmirRuntimeInvoke(FindMethod(C().point, "Make"), nullptr, arguments, nullptr);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(VelmirObjectGetClass(result), C().point);
    Point point = Unboxed<Point>(result);
    EXPECT_EQ(point.x, 3);
    EXPECT_EQ(point.y, 4);
}

TEST_F(VelmirInvoke, ValueTypeMethodRunsOnTheValueAddress)
{
    Point point{3, 4};
    // The receiver of a value type method is the address of the bare value, not a box. 3 * 3 + 4 *
    // 4 gives 25.
    VelmirObject* result = VelmirRuntimeInvoke(FindMethod(C().point, "LengthSquared"), &point, nullptr, nullptr);
    EXPECT_EQ(Unboxed<int32_t>(result), 25);
}

TEST_F(VelmirInvoke, ByReferenceArgumentsAreWrittenBack)
{
    Shape* shape = NewShape("disk");
    shape->m_Origin = {2, 5};
    float factor = 2.0f;
    int32_t counter = 10;
    // By-value and by-reference values look the same in the array, both being addresses. The
    // by-reference one is the caller's own variable, so counter goes from 10 to 11 in place, while
    // the factor 2 turns the origin (2, 5) into (4, 10).
    void* arguments[] = {&factor, &counter};
    // A void method has no result to box, so null here does not mean failure.
    EXPECT_EQ(VelmirRuntimeInvoke(FindMethod(C().shape, "Scale"), shape, arguments, nullptr), nullptr);
    EXPECT_EQ(counter, 11);
    EXPECT_EQ(shape->m_Origin.x, 4);
    EXPECT_EQ(shape->m_Origin.y, 10);

    ::VelmirString* name = VelmirStringNew("ring");
    // A by-reference string needs the address of the caller's pointer. Rename exchanges the two:
    // the shape ends up with "ring" and the local variable with the old name "disk".
    void* renameArguments[] = {&name};
    VelmirRuntimeInvoke(FindMethod(C().shape, "Rename"), shape, renameArguments, nullptr);
    EXPECT_EQ(VelmirStringToUTF8(shape->m_Name), "ring");
    EXPECT_EQ(VelmirStringToUTF8(name), "disk");
}

TEST_F(VelmirInvoke, VirtualAndInterfaceMethodsDispatchToTheOverride)
{
    Circle* circle = NewCircle(2.0f);
    Shape* shape = NewShape("plain");
    const VelmirMethod* shapeArea = FindMethod(C().shape, "Area");
    const VelmirMethod* interfaceArea = FindMethod(C().shapeInterface, "Area");
    EXPECT_EQ(VelmirObjectGetVirtualMethod(circle, shapeArea), FindMethod(C().circle, "Area"));
    EXPECT_EQ(VelmirObjectGetVirtualMethod(circle, interfaceArea), FindMethod(C().circle, "Area"));
    EXPECT_EQ(VelmirObjectGetVirtualMethod(shape, interfaceArea), shapeArea);
    // Add is static and has no override, so the lookup returns the method it was given.
    EXPECT_EQ(VelmirObjectGetVirtualMethod(shape, FindMethod(C().shape, "Add")), FindMethod(C().shape, "Add"));

    // Invocation does the same lookup on the receiver: asking for Shape's Area on a circle gives
    // the circle's 12, not the 1 of a plain shape.
    EXPECT_FLOAT_EQ(Unboxed<float>(VelmirRuntimeInvoke(shapeArea, circle, nullptr, nullptr)), 12.0f);
    EXPECT_FLOAT_EQ(Unboxed<float>(VelmirRuntimeInvoke(interfaceArea, circle, nullptr, nullptr)), 12.0f);
    EXPECT_FLOAT_EQ(Unboxed<float>(VelmirRuntimeInvoke(interfaceArea, shape, nullptr, nullptr)), 1.0f);
}

TEST_F(VelmirInvoke, MissingReceiverRaisesNullReference)
{
    VelmirException* exception = nullptr;
    // Area is an instance method, so a null receiver must end in an exception object instead of a
    // call through a null pointer.
    EXPECT_EQ(VelmirRuntimeInvoke(FindMethod(C().shape, "Area"), nullptr, nullptr, &exception), nullptr);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(VelmirObjectGetClass(exception), VelmirGetCorlibClass(kVelmirCorlibNullReferenceException));
}

TEST_F(VelmirInvoke, MethodWithoutBodyRaisesMissingMethod)
{
    // OrderAttribute does not implement IShape, so nothing overrides the abstract Area.
    VelmirObject* unrelated = VelmirObjectNew(C().order);
    VelmirException* exception = nullptr;
    // The receiver is a real object, which rules out the null reference case above and leaves the
    // lack of a body as the reason for the exception.
    VelmirRuntimeInvoke(FindMethod(C().shapeInterface, "Area"), unrelated, nullptr, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(VelmirObjectGetClass(exception), VelmirGetCorlibClass(kVelmirCorlibMissingMethodException));
    EXPECT_EQ(VelmirStringToUTF8(exception->m_Message), "Method has no body: Velmir.Tests.IShape::Area");
}

TEST_F(VelmirInvoke, NullMethodIsRefusedWithAnError)
{
    LogCapture log;
    EXPECT_EQ(VelmirRuntimeInvoke(nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_TRUE(log.Contains("Cannot invoke a null method"));
}

TEST_F(VelmirInvoke, NewObjectRunsNoConstructorUntilAsked)
{
    Shape* shape = static_cast<Shape*>(VelmirObjectNew(C().shape));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->m_Class, C().shape);
    EXPECT_EQ(shape->m_Name, nullptr);
    // An unchanged count together with the null name shows that creation did not run Construct.
    EXPECT_EQ(Shape::s_Count, 0);

    VelmirException* exception = nullptr;
    VelmirRuntimeObjectInit(shape, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(VelmirStringToUTF8(shape->m_Name), "shape");
    EXPECT_EQ(Shape::s_Count, 1);

    // Circle registers no constructor of its own: the base class's one runs.
    Circle* circle = static_cast<Circle*>(VelmirObjectNew(C().circle));
    VelmirRuntimeObjectInit(circle, nullptr);
    EXPECT_EQ(VelmirStringToUTF8(circle->m_Name), "shape");
}

TEST_F(VelmirInvoke, NewObjectRefusesClassesThatCannotHaveInstances)
{
    struct Case
    {
        ::VelmirClass* klass;
        const char* message;
    };
    // Each class is refused for a different reason, and each refusal gives both a null object and
    // its own log message.
    const Case cases[] = {
        {C().shapeInterface, "Cannot create an instance of the abstract class or interface Velmir.Tests.IShape"},
        {VelmirGetCorlibClass(kVelmirCorlibString), "Cannot create System.String as a plain object"},
        {C().box, "Cannot create an instance of the generic definition Velmir.Tests.Box`1"},
        {nullptr, "Cannot create an object of a null class"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        LogCapture log;
        EXPECT_EQ(VelmirObjectNew(c.klass), nullptr);
        EXPECT_TRUE(log.Contains(c.message));
    }
}

TEST_F(VelmirInvoke, BoxedValuesCopyTheirData)
{
    Point point{7, 8};
    VelmirObject* box = VelmirValueBox(C().point, &point);
    ASSERT_NE(box, nullptr);
    // The data starts 16 bytes into the box, behind the object header. Unboxing returns that inner
    // address, so it is valid only as long as the box is.
    EXPECT_EQ(VelmirObjectUnbox(box), reinterpret_cast<char*>(box) + 16);
    EXPECT_EQ(Unboxed<Point>(box).y, 8);
    LogCapture log;
    // Shape is a reference type, and only value types can be boxed.
    EXPECT_EQ(VelmirValueBox(C().shape, &point), nullptr);
    EXPECT_TRUE(log.Contains("it is not a value type"));
}

TEST_F(VelmirInvoke, ConvertedArgumentsAreUnboxed)
{
    int32_t two = 2;
    int32_t five = 5;
    // Here the array holds objects, not addresses of values; the runtime unboxes them to the
    // parameter types before the call.
    VelmirObject* arguments[] = {VelmirValueBox(VelmirGetCorlibClass(kVelmirCorlibInt32), &two),
                                 VelmirValueBox(VelmirGetCorlibClass(kVelmirCorlibInt32), &five)};
    VelmirException* exception = nullptr;
    VelmirObject* result = VelmirRuntimeInvokeConvertArgs(FindMethod(C().shape, "Add"), nullptr, arguments, 2, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(Unboxed<int32_t>(result), 7);

    // A null box passes the default value.
    arguments[1] = nullptr;
    result = VelmirRuntimeInvokeConvertArgs(FindMethod(C().shape, "Add"), nullptr, arguments, 2, &exception);
    // The missing second argument counts as 0, so the sum is 2 + 0.
    EXPECT_EQ(Unboxed<int32_t>(result), 2);
}

TEST_F(VelmirInvoke, ConvertedByReferenceArgumentsLandInTheArray)
{
    Shape* shape = NewShape("disk");
    float factor = 1.0f;
    // The null second element stands for the by-reference counter and starts as 0. Scale adds 1,
    // and the runtime puts a new box holding 1 into the array, so the caller has to read the
    // element again after the call.
    VelmirObject* arguments[] = {VelmirValueBox(VelmirGetCorlibClass(kVelmirCorlibSingle), &factor), nullptr};
    VelmirRuntimeInvokeConvertArgs(FindMethod(C().shape, "Scale"), shape, arguments, 2, nullptr);
    ASSERT_NE(arguments[1], nullptr);
    EXPECT_EQ(Unboxed<int32_t>(arguments[1]), 1);

    // The element is replaced as well for a reference type: it holds "ring" before the call and
    // the shape's former name afterwards.
    VelmirObject* renameArguments[] = {VelmirStringNew("ring")};
    VelmirRuntimeInvokeConvertArgs(FindMethod(C().shape, "Rename"), shape, renameArguments, 1, nullptr);
    EXPECT_EQ(VelmirStringToUTF8(static_cast<::VelmirString*>(renameArguments[0])), "disk");
}

TEST_F(VelmirInvoke, ConvertedArgumentsAreChecked)
{
    int32_t two = 2;
    VelmirObject* box = VelmirValueBox(VelmirGetCorlibClass(kVelmirCorlibInt32), &two);
    VelmirObject* wrongClass[] = {box, VelmirStringNew("text")};
    VelmirObject* tooFew[] = {box};
    struct Case
    {
        VelmirObject** arguments;
        int count;
        const char* message;
    };
    // The first case has the right count but a string where Add expects an integer; the second has
    // a valid box but one argument too few. Both must raise an ArgumentException before Add runs.
    const Case cases[] = {
        {wrongClass, 2, "Object of type 'System.String' cannot be converted to type 'System.Int32'."},
        {tooFew, 1, "Parameter count mismatch: Velmir.Tests.Shape::Add takes 2 arguments, 1 were given."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        // Starts as null for each case, so an exception left by the previous one cannot satisfy
        // the check.
        VelmirException* exception = nullptr;
        EXPECT_EQ(VelmirRuntimeInvokeConvertArgs(FindMethod(C().shape, "Add"), nullptr, c.arguments, c.count, &exception),
                  nullptr);
        ASSERT_NE(exception, nullptr);
        EXPECT_EQ(VelmirObjectGetClass(exception), VelmirGetCorlibClass(kVelmirCorlibArgumentException));
        EXPECT_EQ(VelmirStringToUTF8(exception->m_Message), c.message);
    }
}
} // namespace
} // namespace VelmirTests
