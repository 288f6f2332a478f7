// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Export/AnimationCurveBindings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/Math/AnimationCurve.h"

namespace
{
// The managed curve as the bindings see it: the native curve's address right after the header; and a 28-byte key
// type for the arrays the creation reads.
struct CurveHolder : VelmirObject
{
    void* m_CurvePtr;
};
// Stands in for the managed key type by size alone. Keys copies whole Keyframe values into arrays
// of this class, so the 28 bytes must stay equal to sizeof(Keyframe); a different size would shift
// every key after the first.
struct CurveTestKey
{
    uint8_t bytes[28];
};
VelmirClass* s_CurveHolderClass = nullptr;
VelmirClass* s_CurveKeyClass = nullptr;

// Loader callback of the test assembly. It fills the two class pointers above, so Holder and Keys
// work only after SetUp has opened the assembly.
void LoadCurveHolder(VelmirImage* image)
{
    s_CurveHolderClass = VelmirImageAddClass(image, {.nameSpace = "Tests", .name = "CurveHolder", .size = sizeof(CurveHolder)});
    VelmirClassBuilder(s_CurveHolderClass).Field("m_CurvePtr", VelmirCorlibType(kVelmirCorlibIntPtr), &CurveHolder::m_CurvePtr);
    s_CurveKeyClass = VelmirImageAddClass(
        image, {.nameSpace = "Tests", .name = "CurveKey", .kind = kVelmirClassKindValueType, .size = sizeof(CurveTestKey)});
}

using CreateFunction = AnimationCurve* (*)(VelmirArray*);
using DestroyFunction = void (*)(AnimationCurve*);
using EvaluateFunction = float (*)(VelmirObject*, float);
using LengthFunction = int32_t (*)(VelmirObject*);
using GetKeyFunction = void (*)(VelmirObject*, int32_t, Keyframe*);

// Calls the curve bindings through the addresses registered for script code, found by their
// managed names, so a wrong or missing registration fails here as well as a wrong result. The
// curves are native objects that no managed object frees, so each test destroys its own.
class AnimationCurveBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // SetUp runs once per test while the assembly registration is made once per process, so
        // the flag keeps the same name from being registered again. The domain, by contrast, is
        // new for every test.
        static bool registered = false;
        if (!registered)
        {
            VelmirRegisterAssembly("AnimationCurveBindingsTests.dll", &LoadCurveHolder);
            registered = true;
        }
        VelmirDomain* domain = VelmirInitializeRootDomain("AnimationCurveBindingsTests");
        ASSERT_NE(domain, nullptr);
        ASSERT_NE(VelmirDomainAssemblyOpen(domain, "AnimationCurveBindingsTests.dll"), nullptr);
        RegisterAnimationCurveBindings();
        // The lookup gives an untyped address, so each function type declared above must match its
        // binding's real signature. The lookups come after RegisterAnimationCurveBindings, which
        // puts the names in the table.
        m_Create = reinterpret_cast<CreateFunction>(VelmirLookupInternalCall("KorvaEngine.AnimationCurve::Internal_Create"));
        m_Destroy = reinterpret_cast<DestroyFunction>(VelmirLookupInternalCall("KorvaEngine.AnimationCurve::Internal_Destroy"));
        m_Evaluate = reinterpret_cast<EvaluateFunction>(VelmirLookupInternalCall("KorvaEngine.AnimationCurve::Evaluate"));
        m_Length = reinterpret_cast<LengthFunction>(VelmirLookupInternalCall("KorvaEngine.AnimationCurve::get_length"));
        m_GetKey = reinterpret_cast<GetKeyFunction>(VelmirLookupInternalCall("KorvaEngine.AnimationCurve::GetKey_Injected"));
        // Stops the test here when a name was not found, rather than letting it call through a
        // null pointer.
        ASSERT_TRUE(m_Create != nullptr && m_Destroy != nullptr && m_Evaluate != nullptr && m_Length != nullptr &&
                    m_GetKey != nullptr);
    }
    void TearDown() override { VelmirRuntimeShutdown(); }

    // A managed key array holding `keys`.
    static VelmirArray* Keys(std::initializer_list<Keyframe> keys)
    {
        VelmirArray* array = VelmirArrayNew(s_CurveKeyClass, keys.size());
        uintptr_t i = 0;
        // The stride is sizeof(Keyframe), the same as the element size of the test key class, and
        // i advances once per key.
        for (const Keyframe& key : keys)
            std::memcpy(VelmirArrayAddressAt(array, sizeof(Keyframe), i++), &key, sizeof(Keyframe));
        return array;
    }
    // Builds the self object for the instance bindings. A null curve is allowed and gives a
    // managed object without a native curve, which the error test uses.
    static CurveHolder* Holder(AnimationCurve* curve)
    {
        auto* holder = static_cast<CurveHolder*>(VelmirObjectNew(s_CurveHolderClass));
        holder->m_CurvePtr = curve;
        return holder;
    }
    // The class name of what `call` raised; empty when nothing was raised.
    template <typename Call> static std::string Raised(Call call)
    {
        try
        {
            call();
        }
        catch (const VelmirRaisedException& raised)
        {
            return VelmirClassGetName(VelmirObjectGetClass(raised.GetException()));
        }
        return "";
    }

    CreateFunction m_Create = nullptr;
    DestroyFunction m_Destroy = nullptr;
    EvaluateFunction m_Evaluate = nullptr;
    LengthFunction m_Length = nullptr;
    GetKeyFunction m_GetKey = nullptr;
};

TEST_F(AnimationCurveBindingsTest, ACurveIsBuiltFromSortedCopiesOfTheKeys)
{
    // The weighted key has the later time but is passed first below, so the order of the result
    // shows whether the creation sorted the keys.
    Keyframe weighted(1.0f, 1.0f);
    weighted.weightedMode = 3;
    weighted.inWeight = 0.25f;
    weighted.outWeight = 0.75f;
    // The times go in as 1, 0 and come out as 0, 1: index 1 is then the weighted key and index 0
    // the plain one.
    AnimationCurve* curve = m_Create(Keys({weighted, Keyframe(0.0f, 0.0f)}));
    EXPECT_EQ(curve->m_Curve.get_memory_label(), MemLabelId(kMemDynamicArray));
    CurveHolder* holder = Holder(curve);
    EXPECT_EQ(m_Length(holder), 2);
    Keyframe key{};
    m_GetKey(holder, 1, &key);
    // Compares every byte, so the slopes, the mode and both weights must survive the copy, not
    // just the time and value.
    EXPECT_EQ(std::memcmp(&key, &weighted, sizeof(Keyframe)), 0);
    m_GetKey(holder, 0, &key);
    EXPECT_EQ(key.time, 0.0f);
    m_Destroy(curve);
}

TEST_F(AnimationCurveBindingsTest, FlatKeysEaseInAndOut)
{
    AnimationCurve* curve = m_Create(Keys({Keyframe(0.0f, 0.0f), Keyframe(1.0f, 1.0f)}));
    CurveHolder* holder = Holder(curve);
    // Zero slopes at both ends: 3t^2 - 2t^3.
    EXPECT_FLOAT_EQ(m_Evaluate(holder, 0.5f), 0.5f);
    // With t = 0.25: 3 * 0.0625 - 2 * 0.015625 = 0.1875 - 0.03125 = 0.15625. A straight line would
    // give 0.25, so this point tells the two apart, while t = 0.5 gives 0.5 either way.
    EXPECT_NEAR(m_Evaluate(holder, 0.25f), 0.15625f, 1e-5f);
    // A time past the last key holds that key's value, 1, instead of continuing the curve.
    EXPECT_FLOAT_EQ(m_Evaluate(holder, 2.0f), 1.0f);
    m_Destroy(curve);
}

TEST_F(AnimationCurveBindingsTest, ANullArrayMakesAnEmptyCurve)
{
    AnimationCurve* curve = m_Create(nullptr);
    EXPECT_EQ(m_Length(Holder(curve)), 0);
    // The empty curve's key array must carry the same memory label as one built from keys.
    EXPECT_EQ(curve->m_Curve.get_memory_label(), MemLabelId(kMemDynamicArray));
    m_Destroy(curve);
    m_Destroy(nullptr); // ignored
}

TEST_F(AnimationCurveBindingsTest, BadIndicesAndMissingCurvesRaise)
{
    AnimationCurve* curve = m_Create(Keys({Keyframe(0.0f, 2.0f)}));
    // Starts at 5 so that the check after the failed call can tell a cleared key from an untouched
    // one: the binding resets the output even when it raises.
    Keyframe key(5.0f, 5.0f);
    // The curve has one key, so 0 is the only valid index; 1 tests the upper bound and -1 the
    // lower.
    EXPECT_EQ(Raised([&] { m_GetKey(Holder(curve), 1, &key); }), "IndexOutOfRangeException");
    EXPECT_EQ(key.time, 0.0f);
    EXPECT_EQ(Raised([&] { m_GetKey(Holder(curve), -1, &key); }), "IndexOutOfRangeException");
    // A managed curve whose native pointer is null and a null managed object raise the same
    // exception class.
    EXPECT_EQ(Raised([&] { m_Evaluate(Holder(nullptr), 0.0f); }), "ArgumentNullException");
    EXPECT_EQ(Raised([&] { m_Length(nullptr); }), "ArgumentNullException");
    m_Destroy(curve);
}

// Without the managed Keyframe class the keys cannot be handed out: an argument error, as for any array whose element
// class is missing.
TEST_F(AnimationCurveBindingsTest, KeysWithoutTheKeyframeClassRaiseCannotUnmarshal)
{
    using GetKeysFunction = VelmirArray* (*)(VelmirObject*);
    auto getKeys = reinterpret_cast<GetKeysFunction>(VelmirLookupInternalCall("KorvaEngine.AnimationCurve::GetKeys"));
    ASSERT_NE(getKeys, nullptr);
    // The creation succeeds because the input array uses the test key class. Only the way back,
    // which needs the managed Keyframe class, can fail.
    AnimationCurve* curve = m_Create(Keys({Keyframe(0.0f, 2.0f)}));
    std::string className;
    std::string message;
    // Raised gives only the class name, so the exception is caught here to read its message too.
    // If nothing is raised, both strings stay empty and the checks below fail.
    try
    {
        getKeys(Holder(curve));
    }
    catch (const VelmirRaisedException& raised)
    {
        className = VelmirClassGetName(VelmirObjectGetClass(raised.GetException()));
        message = VelmirStringToUTF8(raised.GetException()->m_Message);
    }
    EXPECT_EQ(className, "ArgumentException");
    EXPECT_EQ(message, "Cannot unmarshal. No scripting class type for element!");
    m_Destroy(curve);
}
} // namespace
