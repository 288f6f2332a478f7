// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"

#include <cstring>

#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"
#include "Managed/KorvaEngine/CoreModule/Vector3.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirMetadata.h"

namespace CoreModuleTests
{
namespace
{
// Checks that the class tables of the core assembly agree with the layouts native code relies on,
// and that registered methods can be run by the runtime. The class handles come from
// GetCoreModuleClasses after the fixture has opened the assembly. Sizes and offsets are written
// out as literals, so a changed struct fails here until the numbers are changed on purpose. The
// last test goes through VelmirRuntimeInvoke, which also covers argument passing, boxing and the
// return of exceptions.
class CoreModule : public CoreModuleTest
{
};

TEST_F(CoreModule, LoaderRegistersEveryClassWithoutComplaint)
{
    EXPECT_EQ(m_LoadLog, "");
    const KorvaEngine::CoreModuleClasses& c = KorvaEngine::GetCoreModuleClasses();
    const VelmirClass* all[] = {c.korvaException,  c.hideFlags,        c.object,        c.component, c.behaviour,
                                c.scriptBehaviour, c.scriptableObject, c.mathfInternal, c.mathf,     c.vector2,
                                c.vector3,         c.vector4,          c.quaternion,    c.matrix4x4, c.rect,
                                c.rectOffset,      c.rangeInt,         c.layerMask,     c.ray,       c.plane,
                                c.random,          c.bounds,           c.color,         c.color32};
    for (const VelmirClass* klass : all)
    {
        ASSERT_NE(klass, nullptr);
        // Looking the class up by its own name must give back the same pointer, so a class in
        // another namespace, or one hidden behind a namesake, fails.
        EXPECT_EQ(VelmirClassFromName(c.image, "KorvaEngine", VelmirClassGetName(klass)), klass);
    }
    EXPECT_NE(VelmirClassFromName(VelmirGetCorlib(), "System", "IndexOutOfRangeException"), nullptr);
}

TEST_F(CoreModule, ValueTypesHaveTheEngineLayouts)
{
    const KorvaEngine::CoreModuleClasses& c = KorvaEngine::GetCoreModuleClasses();
    struct Case
    {
        const VelmirClass* klass;
        uint32_t valueSize;
    };
    // Value sizes leave out the object header and are sums of the fields: three floats make 12 for
    // vector3, sixteen make 64 for matrix4x4, and four single bytes make 4 for color32.
    const Case cases[] = {{c.vector2, 8}, {c.vector3, 12}, {c.vector4, 16},  {c.quaternion, 16}, {c.matrix4x4, 64},
                          {c.rect, 16},   {c.rangeInt, 8}, {c.layerMask, 4}, {c.ray, 24},        {c.plane, 16},
                          {c.bounds, 24}, {c.color, 16},   {c.color32, 4}};
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(VelmirClassGetName(entry.klass));
        EXPECT_TRUE(VelmirClassIsValueType(entry.klass));
        EXPECT_EQ(VelmirClassValueSize(entry.klass), entry.valueSize);
        EXPECT_TRUE(VelmirClassIsBlittable(entry.klass));
    }

    // Field offsets count from the object start, header included.
    struct FieldCase
    {
        const VelmirClass* klass;
        const char* field;
        int32_t offset;
    };
    // The header takes 16 bytes, so z of vector3 lies at 16 + 2 * 4 = 24. The matrix is stored
    // column by column: m10 is its second float at 20, m01 opens the second column at 16 + 4 * 4 =
    // 32, and m13 is at 16 + 13 * 4 = 68.
    const FieldCase fields[] = {
        {c.vector3, "z", 24},          {c.vector4, "w", 28},        {c.quaternion, "w", 28}, {c.matrix4x4, "m10", 20},
        {c.matrix4x4, "m01", 32},      {c.matrix4x4, "m13", 68},    {c.rect, "m_Width", 24}, {c.ray, "m_Direction", 28},
        {c.plane, "m_Distance", 28},   {c.bounds, "m_Extents", 28}, {c.color, "a", 28},      {c.color32, "a", 19},
        {c.object, "m_CachedPtr", 16}, {c.rectOffset, "m_Ptr", 16},
    };
    for (const FieldCase& entry : fields)
    {
        SCOPED_TRACE(entry.field);
        EXPECT_EQ(VelmirFieldGetOffset(VelmirClassGetFieldFromName(entry.klass, entry.field)), entry.offset);
    }
}

TEST_F(CoreModule, EngineObjectsAddNoFieldAfterTheCachedPointer)
{
    const KorvaEngine::CoreModuleClasses& c = KorvaEngine::GetCoreModuleClasses();
    // A 16-byte header and one 8-byte pointer make 24.
    EXPECT_EQ(VelmirClassInstanceSize(c.object), 24u);
    for (const VelmirClass* klass : {c.component, c.behaviour, c.scriptBehaviour, c.scriptableObject})
        EXPECT_EQ(VelmirClassInstanceSize(klass), 24u);
    EXPECT_EQ(VelmirClassGetParent(c.scriptBehaviour), c.behaviour);
    EXPECT_EQ(VelmirClassGetParent(c.behaviour), c.component);
    EXPECT_EQ(VelmirClassGetParent(c.component), c.object);
    EXPECT_TRUE(VelmirClassHasParent(c.korvaException, VelmirGetCorlibClass(kVelmirCorlibException)));
}

TEST_F(CoreModule, RegisteredMethodsRunThroughTheRuntime)
{
    const KorvaEngine::CoreModuleClasses& c = KorvaEngine::GetCoreModuleClasses();
    // The count of 1 picks the overload that takes the vector as its argument, which is why it is
    // invoked below without an instance.
    const VelmirMethod* normalize = FindMethod(c.vector3, "Normalize", 1);
    ASSERT_NE(normalize, nullptr);
    KorvaEngine::Vector3 input(0.0f, 0.0f, 2e-5f);
    void* arguments[] = {&input};
    VelmirException* exception = nullptr;
    VelmirObject* boxed = VelmirRuntimeInvoke(normalize, nullptr, arguments, &exception);
    ASSERT_EQ(exception, nullptr);
    // The class is checked before unboxing, because the cast below would read any other value as a
    // Vector3.
    ASSERT_EQ(VelmirObjectGetClass(boxed), c.vector3);
    const KorvaEngine::Vector3* result = static_cast<const KorvaEngine::Vector3*>(VelmirObjectUnbox(boxed));
    EXPECT_EQ(result->z, 1.0f);

    // An index error inside a value-type method reaches the caller as a managed exception.
    const VelmirMethod* getItem = FindMethod(c.vector3, "get_Item", 1);
    // Valid indices are 0 to 2, so 3 is the first one out of range.
    int32_t index = 3;
    void* itemArguments[] = {&index};
    // For a method of a value type, the instance is the address of the plain vector, not a boxed
    // object. The error comes back through the last argument with a null result, so CatchManaged
    // is not needed here.
    EXPECT_EQ(VelmirRuntimeInvoke(getItem, &input, itemArguments, &exception), nullptr);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(VelmirExceptionClassName(exception), "System.IndexOutOfRangeException");
}
} // namespace
} // namespace CoreModuleTests
