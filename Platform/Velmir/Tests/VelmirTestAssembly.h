// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A small managed assembly written in C++ the way script code registers itself, and a fixture that starts
// the runtime and loads it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirString.h"

struct VelmirClass;
struct VelmirImage;
struct VelmirMethod;

namespace VelmirTests
{
inline constexpr const char kAssemblyFile[] = "Velmir.Tests.dll";
inline constexpr const char kNamespace[] = "Velmir.Tests";

// Value type Point.
struct Point
{
    int32_t x;
    int32_t y;

    int32_t LengthSquared() const;
    static Point Make(int32_t x, int32_t y);
};

// Value type Slot: a value that holds a reference.
struct Slot
{
    VelmirObject* m_Item;
    int32_t m_Weight;
};

enum class Color : int32_t
{
    Red,
    Green,
    Blue,
};

// Class Shape, implements IShape.
struct Shape : VelmirObject
{
    VelmirString* m_Name;
    Shape* m_Next;
    Point m_Origin;
    Color m_Color;
    Slot m_Slot;
    VelmirArray* m_Tags;  // object[]
    VelmirArray* m_Slots; // Slot[]

    void Construct();
    float Area();
    VelmirString* Describe(int32_t times);
    VelmirString* DescribeWithPrefix(VelmirString* prefix, int32_t times);
    void Scale(float factor, int32_t& counter);
    void Rename(VelmirString*& name);
    void Throw(VelmirString* message);
    void Fail(VelmirString* message);
    int32_t CountFrames();
    VelmirString* GetName();
    static int32_t Add(int32_t a, int32_t b);
    static double Mix(bool flag, int64_t big, double value, void* pointer);
    static Shape* Create(VelmirString* name);
    static VelmirString* NameOf(Shape* shape);
    static void RaiseArgumentNull();

    static int32_t s_Count;
    static VelmirObject* s_Registry;
};

// Class Shape/Handle, nested in Shape.
struct ShapeHandle : VelmirObject
{
    Shape* m_Owner;
};

// Class Circle : Shape, overrides Area, has a finalizer.
struct Circle : Shape
{
    float m_Radius;

    float Area();
};

// Attribute class Order.
struct OrderAttribute : VelmirObject
{
    int32_t m_Order;
};

// Classes of the test assembly, filled when it loads.
struct Classes
{
    VelmirImage* image = nullptr;
    VelmirClass* point = nullptr;
    VelmirClass* slot = nullptr;
    VelmirClass* color = nullptr;
    VelmirClass* shapeInterface = nullptr;
    VelmirClass* shape = nullptr;
    VelmirClass* handle = nullptr;
    VelmirClass* circle = nullptr;
    VelmirClass* order = nullptr;
    VelmirClass* box = nullptr;
    VelmirClass* boxOfInt = nullptr;
};

// Finalizer bookkeeping of Circle.
struct FinalizerLog
{
    int count = 0;
    int offMainThread = 0;
};
FinalizerLog& GetFinalizerLog();

/// Registers the test assembly's loader once per process.
void RegisterTestAssembly();
/// The classes of the loaded test assembly.
const Classes& GetClasses();

/// The first method of that name (and parameter count, unless -1) in the class; null when none.
const VelmirMethod* FindMethod(const VelmirClass* klass, const char* name, int parameterCount = -1);

// Starts the runtime with the player's start-up order and opens the test assembly; shuts it down after.
class VelmirRuntimeTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    const Classes& C() const { return GetClasses(); }
};
} // namespace VelmirTests
