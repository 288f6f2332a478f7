// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/UI/PhysicsQueryDelegates.h"

#include <cstring>
#include <initializer_list>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Ray.h"
#include "Managed/KorvaEngine/PhysicsModule/Physics.h"
#include "Managed/KorvaEngine/PhysicsModule/PhysicsModule.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIManaged.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"

namespace KorvaUI
{
namespace
{
// Finds the physics query methods by name and exact signature at run time and wraps each one found
// in a delegate, so the calls here go through delegates instead of naming the physics functions
// directly. Registration creates the holder class and one delegate type per query; the first
// Instance call then builds the single holder, whose Construct does the lookups. A query without a
// matching method leaves its delegate null, and the Call methods answer that with null or 0.
// Registration has to run before Instance, and the shared statics are used without a lock.
PhysicsQueryDelegates* s_PhysicsQueries = nullptr;
// Counts the runs of Construct since registration or the last Reset. Repeated Instance calls leave
// it at 1, because they reuse the holder.
int32_t s_PhysicsQueryLookups = 0;

// The delegate types, one per member, in member order.
struct PhysicsQueryTypes
{
    // These stay null until RegisterUIPhysicsQueryClasses fills them; Construct reads them when it
    // binds.
    VelmirClass* firstHit3D = nullptr;
    VelmirClass* allHits3D = nullptr;
    VelmirClass* cast2D = nullptr;
    VelmirClass* allIntersections2D = nullptr;
    VelmirClass* intersectionsIntoBuffer2D = nullptr;
    VelmirClass* hitsIntoBuffer3D = nullptr;
};
// Reset leaves this table alone, so a holder built after a Reset can bind with the same delegate
// types.
PhysicsQueryTypes s_PhysicsQueryTypes;

// The public static method of `klass` named `name` whose parameter types are exactly `parameters`; null when the
// class is absent or has none.
const VelmirMethod* PhysicsQueryFind(const VelmirClass* klass, const char* name,
                                     std::initializer_list<const VelmirType*> parameters)
{
    // Lets Construct pass a class that was not found, such as the 2D physics class, without a
    // check of its own at each query.
    if (klass == nullptr)
        return nullptr;
    // The cursor of the enumeration: it starts as null and VelmirClassGetMethods advances it on
    // each call.
    void* iterator = nullptr;
    while (const VelmirMethod* method = VelmirClassGetMethods(klass, &iterator))
    {
        // The name alone is not enough, because overloads share it. The count is compared before
        // the types, which keeps the index below within the method's parameters: a search for
        // (ray, float, int) rejects a (ray, float) overload here.
        if (std::strcmp(VelmirMethodGetName(method), name) != 0 || VelmirMethodIsInstance(method) ||
            (VelmirMethodGetFlags(method) & kVelmirMethodAttributeAccessMask) != kVelmirMethodAttributePublic ||
            VelmirMethodGetParamCount(method) != static_cast<int>(parameters.size()))
            continue;
        int index = 0;
        bool exact = true;
        // Types are compared by pointer, so a by-reference hit does not match a plain one and no
        // conversions are considered. A null expected type, as Construct passes when a hit class
        // is absent, equals no real parameter type. The return type is not checked.
        for (const VelmirType* parameter : parameters)
            exact = exact && VelmirMethodGetParam(method, index++) == parameter;
        if (exact)
            return method;
    }
    return nullptr;
}

VelmirDelegate* PhysicsQueryBind(VelmirClass* delegateType, const VelmirMethod* method)
{
    // The target is null because PhysicsQueryFind returns only static methods. A null method gives
    // a null delegate, which is how an absent query is represented.
    return method != nullptr ? VelmirDelegateCreate(delegateType, nullptr, method) : nullptr;
}

VelmirObject* PhysicsQueryInvoke(VelmirDelegate* query, std::initializer_list<void*> slots)
{
    VelmirException* exception = nullptr;
    // Needs a non-null query and one slot per parameter in declaration order, as the number of
    // slots is not passed along. Values such as the ray, distance and mask go in by address, while
    // an array goes in as the object pointer itself.
    VelmirObject* result = VelmirDelegateInvoke(query, const_cast<void**>(slots.begin()), &exception);
    // The invoke hands a managed exception back through the out parameter. It is raised again
    // here, so callers see it as if they had called the query directly, and the result is not
    // used.
    if (exception != nullptr)
        VelmirRaiseException(exception);
    return result;
}
} // namespace

PhysicsQueryDelegates* PhysicsQueryDelegates::Instance()
{
    if (s_PhysicsQueries == nullptr)
    {
        auto* instance = static_cast<PhysicsQueryDelegates*>(VelmirObjectNew(GetUIClasses().physicsQueryDelegates));
        instance->Construct();
        // Published only after Construct has finished. If that throws, the static stays null and
        // the next call starts over instead of returning a partly bound holder.
        s_PhysicsQueries = instance;
    }
    return s_PhysicsQueries;
}

int32_t PhysicsQueryDelegates::LookupRuns()
{
    return s_PhysicsQueryLookups;
}

void PhysicsQueryDelegates::Reset()
{
    // Only the shared pointer is dropped. Code that kept the old holder goes on using its
    // delegates, while the next Instance call repeats the lookups.
    s_PhysicsQueries = nullptr;
    s_PhysicsQueryLookups = 0;
}

void PhysicsQueryDelegates::Construct()
{
    ++s_PhysicsQueryLookups;
    const KorvaEngine::CoreModuleClasses& c = KorvaEngine::GetCoreModuleClasses();
    const KorvaEngine::PhysicsModuleClasses& p = KorvaEngine::GetPhysicsModuleClasses();
    const VelmirType* ray = VelmirClassGetType(c.ray);
    const VelmirType* v2 = VelmirClassGetType(c.vector2);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    // The hit types are derived only when their classes exist. Otherwise the null type makes the
    // lookups that need it find nothing, and their delegates stay null.
    const VelmirType* hitRef = p.raycastHit != nullptr ? VelmirClassGetByRefType(p.raycastHit) : nullptr;
    const VelmirType* hits = p.raycastHit != nullptr ? VelmirClassGetType(VelmirArrayClassGet(p.raycastHit, 1)) : nullptr;
    const VelmirType* hits2D = p.raycastHit2D != nullptr ? VelmirClassGetType(VelmirArrayClassGet(p.raycastHit2D, 1)) : nullptr;
    // The engine API has no 2D physics class in this system; a build that adds one publishes it under this name.
    const VelmirClass* physics2D = p.image != nullptr ? VelmirClassFromName(p.image, "KorvaEngine", "Physics2D") : nullptr;
    const PhysicsQueryTypes& t = s_PhysicsQueryTypes;

    // The same method name serves the 3D and the 2D first hit; class and parameters tell them
    // apart. The 3D form writes its hit through a by-reference parameter, the 2D form takes two
    // vectors and returns the hit.
    RayFirstHit3D =
        PhysicsQueryBind(t.firstHit3D, PhysicsQueryFind(p.physics, kPhysicsFirstHitName, {ray, hitRef, floatType, intType}));
    // Without a 2D physics class, this and the other two 2D queries are bound to null.
    RayCast2D = PhysicsQueryBind(t.cast2D, PhysicsQueryFind(physics2D, kPhysicsFirstHitName, {v2, v2, floatType, intType}));
    RayAllHits3D = PhysicsQueryBind(t.allHits3D, PhysicsQueryFind(p.physics, kPhysicsAllHitsName, {ray, floatType, intType}));
    RayAllIntersections2D = PhysicsQueryBind(
        t.allIntersections2D, PhysicsQueryFind(physics2D, kPhysics2DAllIntersectionsName, {ray, floatType, intType}));
    RayIntersectionsIntoBuffer2D =
        PhysicsQueryBind(t.intersectionsIntoBuffer2D,
                         PhysicsQueryFind(physics2D, kPhysics2DIntersectionsIntoBufferName, {ray, hits2D, floatType, intType}));
    RayHitsIntoBuffer3D = PhysicsQueryBind(
        t.hitsIntoBuffer3D, PhysicsQueryFind(p.physics, kPhysicsHitsIntoBufferName, {ray, hits, floatType, intType}));
}

VelmirArray* PhysicsQueryDelegates::CallAllHits3D(const KorvaEngine::Ray& ray, float distance, int32_t layerMask)
{
    // Null here means that the query is not available, so callers have to handle it as well as an
    // array.
    if (RayAllHits3D == nullptr)
        return nullptr;
    // An array is already a reference object, so the result only needs a cast and no unboxing. The
    // slots point at this call's own parameters, which live until the invoke returns.
    return reinterpret_cast<VelmirArray*>(
        PhysicsQueryInvoke(RayAllHits3D, {const_cast<KorvaEngine::Ray*>(&ray), &distance, &layerMask}));
}

int32_t PhysicsQueryDelegates::CallHitsIntoBuffer3D(const KorvaEngine::Ray& ray, VelmirArray* hits, float distance,
                                                    int32_t layerMask)
{
    if (RayHitsIntoBuffer3D == nullptr)
        return 0;
    // `hits` is passed without `&`, unlike the values around it, because the slot of a reference
    // type holds the object itself.
    VelmirObject* count =
        PhysicsQueryInvoke(RayHitsIntoBuffer3D, {const_cast<KorvaEngine::Ray*>(&ray), hits, &distance, &layerMask});
    // The int comes back boxed and has to be unboxed; a null result counts as 0, the same answer
    // as for an unbound query.
    return count != nullptr ? *static_cast<const int32_t*>(VelmirObjectUnbox(count)) : 0;
}

VelmirArray* PhysicsQueryDelegates::CallAllIntersections2D(const KorvaEngine::Ray& ray, float distance, int32_t layerMask)
{
    // This is the path taken whenever no 2D physics class was found.
    if (RayAllIntersections2D == nullptr)
        return nullptr;
    return reinterpret_cast<VelmirArray*>(
        PhysicsQueryInvoke(RayAllIntersections2D, {const_cast<KorvaEngine::Ray*>(&ray), &distance, &layerMask}));
}

int32_t PhysicsQueryDelegates::CallIntersectionsIntoBuffer2D(const KorvaEngine::Ray& ray, VelmirArray* hits, float distance,
                                                             int32_t layerMask)
{
    // The buffer is left untouched on this path, so only the returned 0 tells the caller that it
    // holds nothing new.
    if (RayIntersectionsIntoBuffer2D == nullptr)
        return 0;
    VelmirObject* count =
        PhysicsQueryInvoke(RayIntersectionsIntoBuffer2D, {const_cast<KorvaEngine::Ray*>(&ray), hits, &distance, &layerMask});
    return count != nullptr ? *static_cast<const int32_t*>(VelmirObjectUnbox(count)) : 0;
}

void RegisterUIPhysicsQueryClasses(VelmirImage* image)
{
    using namespace KorvaEngine;
    UIClasses& u = GetUIClassesForLoading();
    const CoreModuleClasses& c = GetCoreModuleClasses();
    const PhysicsModuleClasses& p = GetPhysicsModuleClasses();
    const VelmirType* ray = VelmirClassGetType(c.ray);
    const VelmirType* v2 = VelmirClassGetType(c.vector2);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    // The hit classes are used directly here, so the physics module's class table has to be filled
    // before this registration.
    const VelmirType* hit2D = VelmirClassGetType(p.raycastHit2D);
    const VelmirType* hits = VelmirClassGetType(VelmirArrayClassGet(p.raycastHit, 1));
    const VelmirType* hits2D = VelmirClassGetType(VelmirArrayClassGet(p.raycastHit2D, 1));
    // A holder from an earlier registration is bound to the previous delegate types, so it is
    // dropped and the count starts again.
    s_PhysicsQueries = nullptr;
    s_PhysicsQueryLookups = 0;

    // Added before the delegate types, because each of them names this class as the one it is
    // nested in.
    u.physicsQueryDelegates = VelmirImageAddClass(
        image, {.nameSpace = kUINamespace, .name = "PhysicsQueryDelegates", .size = sizeof(PhysicsQueryDelegates)});
    auto delegateType =
        [&](const char* name, const VelmirType* result, std::initializer_list<VelmirParameterDefinition> parameters)
    {
        return VelmirDelegateTypeRegister(image,
                                          {.nameSpace = kUINamespace,
                                           .name = name,
                                           .declaringClass = u.physicsQueryDelegates,
                                           .flags = kVelmirTypeAttributeNestedPublic | kVelmirTypeAttributeSealed},
                                          result, parameters);
    };
    PhysicsQueryTypes& t = s_PhysicsQueryTypes;
    // The parameter types have to agree with the list Construct searches for under the same query.
    // Changing one side alone would bind a delegate to a method of another shape, since
    // PhysicsQueryBind does not compare them.
    t.firstHit3D = delegateType("RayFirstHit3DCallback", boolType,
                                {{ray, "r"}, {VelmirClassGetByRefType(p.raycastHit), "hit"}, {floatType, "f"}, {intType, "i"}});
    t.allHits3D = delegateType("RayAllHits3DCallback", hits, {{ray, "r"}, {floatType, "f"}, {intType, "i"}});
    t.cast2D = delegateType("RayCast2DCallback", hit2D, {{v2, "p1"}, {v2, "p2"}, {floatType, "f"}, {intType, "i"}});
    t.allIntersections2D = delegateType("RayAllIntersections2DCallback", hits2D, {{ray, "r"}, {floatType, "f"}, {intType, "i"}});
    t.intersectionsIntoBuffer2D = delegateType("RayIntersectionsIntoBuffer2DCallback", intType,
                                               {{ray, "r"}, {hits2D, "results"}, {floatType, "f"}, {intType, "i"}});
    t.hitsIntoBuffer3D =
        delegateType("RayHitsIntoBuffer3DCallback", intType, {{ray, "r"}, {hits, "results"}, {floatType, "f"}, {intType, "i"}});

    using D = PhysicsQueryDelegates;
    // Init-only keeps managed code from reassigning the delegates after construction; the native
    // Construct writes the members directly.
    constexpr uint32_t kMember = kVelmirFieldAttributePublic | kVelmirFieldAttributeInitOnly;
    // Comes last because the fields need the delegate types created above. The static s_Instance
    // is registered with the address of s_PhysicsQueries, so managed and native code share one
    // pointer, and a Reset is visible to both.
    VelmirClassBuilder(u.physicsQueryDelegates)
        .Field("RayFirstHit3D", VelmirClassGetType(t.firstHit3D), &D::RayFirstHit3D, kMember)
        .Field("RayAllHits3D", VelmirClassGetType(t.allHits3D), &D::RayAllHits3D, kMember)
        .Field("RayCast2D", VelmirClassGetType(t.cast2D), &D::RayCast2D, kMember)
        .Field("RayAllIntersections2D", VelmirClassGetType(t.allIntersections2D), &D::RayAllIntersections2D, kMember)
        .Field("RayIntersectionsIntoBuffer2D", VelmirClassGetType(t.intersectionsIntoBuffer2D), &D::RayIntersectionsIntoBuffer2D,
               kMember)
        .Field("RayHitsIntoBuffer3D", VelmirClassGetType(t.hitsIntoBuffer3D), &D::RayHitsIntoBuffer3D, kMember)
        .StaticField("s_Instance", VelmirClassGetType(u.physicsQueryDelegates), &s_PhysicsQueries,
                     kVelmirFieldAttributePrivate | kVelmirFieldAttributeStatic)
        .Method<&D::Instance>("get_Instance", VelmirClassGetType(u.physicsQueryDelegates), {},
                              kVelmirMethodAttributePublic | kVelmirMethodAttributeSpecialName | kVelmirMethodAttributeHideBySig)
        .Property("Instance", "get_Instance", nullptr);
}
} // namespace KorvaUI
