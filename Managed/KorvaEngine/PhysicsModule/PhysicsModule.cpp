// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The loader of "KorvaEngine.PhysicsModule.dll".
#include "Managed/KorvaEngine/PhysicsModule/PhysicsModule.h"

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/PhysicsModule/Physics.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"

namespace KorvaEngine
{
namespace
{
// Builds the script-visible physics classes on the assembly's image and keeps their class pointers
// in this one table. RegisterPhysicsModuleAssembly hands LoadPhysicsModule to the registration,
// and that loader fills the table in dependency order: enums and bare component classes first,
// then the value types and members that name them. RegisterRaycastFamilies adds the ray query
// overloads last, reading classes the loader has already stored. GetPhysicsModuleClasses returns a
// reference to the same table. The table is filled in place without a lock, so readers must wait
// until the load has finished.
PhysicsModuleClasses s_PhysicsModuleClasses;

// Abstract together with sealed is how managed metadata expresses a static class: it can be
// neither instantiated nor derived from. Physics takes these flags because its registered methods
// are all static.
constexpr uint32_t kStaticClassFlags = kVelmirTypeAttributePublic | kVelmirTypeAttributeAbstract | kVelmirTypeAttributeSealed;

// Adds a sealed public value type to the image. The size is the bare C++ struct with no object
// header, so RaycastHit passes 44 and ContactPoint 36, whereas Collision below passes a size that
// includes its VelmirObject base. The caller must pass sizeof of the same struct whose members it
// registers afterwards, since script and engine share those bytes.
VelmirClass* AddValueType(VelmirImage* image, const char* name, uint32_t size)
{
    return VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                       .name = name,
                                       .kind = kVelmirClassKindValueType,
                                       .size = size,
                                       .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed});
}

// Registers 28 static overloads on Physics: seven families (three queries, taken by origin and
// direction or by ray, with or without a hit result) of four lengths each. It reads
// p.queryTriggerInteraction, p.raycastHit and p.physics as well as the core vector and ray
// classes, so all of these must be set before the call.
void RegisterRaycastFamilies(PhysicsModuleClasses& p, const CoreModuleClasses& c)
{
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* v3 = VelmirClassGetType(c.vector3);
    const VelmirType* ray = VelmirClassGetType(c.ray);
    // Script signatures show the enum here, while the C++ functions take a plain int32_t; the
    // header declares the enum's values with that same underlying type.
    const VelmirType* trigger = VelmirClassGetType(p.queryTriggerInteraction);
    // The by-ref type pairs with the RaycastHit& parameter: the query writes into the caller's own
    // struct instead of returning a copy.
    const VelmirType* hitRef = VelmirClassGetByRefType(p.raycastHit);
    // A one-dimensional RaycastHit[]. The same type serves as the return type of RaycastAll and as
    // the parameter type of RaycastNonAlloc's results.
    const VelmirType* hits = VelmirClassGetType(VelmirArrayClassGet(p.raycastHit, 1));

    using TestV5 = bool (*)(Vector3, Vector3, float, int32_t, int32_t);
    using TestV4 = bool (*)(Vector3, Vector3, float, int32_t);
    using TestV3 = bool (*)(Vector3, Vector3, float);
    using TestV2 = bool (*)(Vector3, Vector3);
    using HitV6 = bool (*)(Vector3, Vector3, RaycastHit&, float, int32_t, int32_t);
    using HitV5 = bool (*)(Vector3, Vector3, RaycastHit&, float, int32_t);
    using HitV4 = bool (*)(Vector3, Vector3, RaycastHit&, float);
    using HitV3 = bool (*)(Vector3, Vector3, RaycastHit&);
    using TestR4 = bool (*)(Ray, float, int32_t, int32_t);
    using TestR3 = bool (*)(Ray, float, int32_t);
    using TestR2 = bool (*)(Ray, float);
    using TestR1 = bool (*)(Ray);
    using HitR5 = bool (*)(Ray, RaycastHit&, float, int32_t, int32_t);
    using HitR4 = bool (*)(Ray, RaycastHit&, float, int32_t);
    using HitR3 = bool (*)(Ray, RaycastHit&, float);
    using HitR2 = bool (*)(Ray, RaycastHit&);
    using AllV5 = VelmirArray* (*)(Vector3, Vector3, float, int32_t, int32_t);
    using AllV4 = VelmirArray* (*)(Vector3, Vector3, float, int32_t);
    using AllV3 = VelmirArray* (*)(Vector3, Vector3, float);
    using AllV2 = VelmirArray* (*)(Vector3, Vector3);
    using AllR4 = VelmirArray* (*)(Ray, float, int32_t, int32_t);
    using AllR3 = VelmirArray* (*)(Ray, float, int32_t);
    using AllR2 = VelmirArray* (*)(Ray, float);
    using AllR1 = VelmirArray* (*)(Ray);
    using IntoR5 = int32_t (*)(Ray, VelmirArray*, float, int32_t, int32_t);
    using IntoR4 = int32_t (*)(Ray, VelmirArray*, float, int32_t);
    using IntoR3 = int32_t (*)(Ray, VelmirArray*, float);
    using IntoR2 = int32_t (*)(Ray, VelmirArray*);
    // One definition per parameter, shared by all the overloads so that a name and its type stay
    // the same across the families. The digit in each alias above is its parameter count, which
    // helps when matching lists: HitV6 is origin, direction, hitInfo, maxDistance, layerMask and
    // interaction.
    const VelmirParameterDefinition origin{v3, "origin"}, direction{v3, "direction"}, hitInfo{hitRef, "hitInfo"},
        maxDistance{floatType, "maxDistance"}, layerMask{int32Type, "layerMask"}, interaction{trigger, "queryTriggerInteraction"},
        rayParameter{ray, "ray"}, results{hits, "results"};
    // The cast is needed because Raycast has 16 overloads and RaycastAll eight, so the bare name
    // does not identify one function. The list beside each cast must describe that same overload
    // in the same order: HitR3 takes (Ray, RaycastHit&, float), hence rayParameter, hitInfo,
    // maxDistance. The shorter forms are registered as methods of their own, not as optional
    // parameters, so a new overload needs an alias, a cast and a list.
    VelmirClassBuilder(p.physics)
        .Method<static_cast<TestV5>(&Physics::Raycast)>("Raycast", boolType,
                                                        {origin, direction, maxDistance, layerMask, interaction})
        .Method<static_cast<TestV4>(&Physics::Raycast)>("Raycast", boolType, {origin, direction, maxDistance, layerMask})
        .Method<static_cast<TestV3>(&Physics::Raycast)>("Raycast", boolType, {origin, direction, maxDistance})
        .Method<static_cast<TestV2>(&Physics::Raycast)>("Raycast", boolType, {origin, direction})
        .Method<static_cast<HitV6>(&Physics::Raycast)>("Raycast", boolType,
                                                       {origin, direction, hitInfo, maxDistance, layerMask, interaction})
        .Method<static_cast<HitV5>(&Physics::Raycast)>("Raycast", boolType, {origin, direction, hitInfo, maxDistance, layerMask})
        .Method<static_cast<HitV4>(&Physics::Raycast)>("Raycast", boolType, {origin, direction, hitInfo, maxDistance})
        .Method<static_cast<HitV3>(&Physics::Raycast)>("Raycast", boolType, {origin, direction, hitInfo})
        .Method<static_cast<TestR4>(&Physics::Raycast)>("Raycast", boolType, {rayParameter, maxDistance, layerMask, interaction})
        .Method<static_cast<TestR3>(&Physics::Raycast)>("Raycast", boolType, {rayParameter, maxDistance, layerMask})
        .Method<static_cast<TestR2>(&Physics::Raycast)>("Raycast", boolType, {rayParameter, maxDistance})
        .Method<static_cast<TestR1>(&Physics::Raycast)>("Raycast", boolType, {rayParameter})
        .Method<static_cast<HitR5>(&Physics::Raycast)>("Raycast", boolType,
                                                       {rayParameter, hitInfo, maxDistance, layerMask, interaction})
        .Method<static_cast<HitR4>(&Physics::Raycast)>("Raycast", boolType, {rayParameter, hitInfo, maxDistance, layerMask})
        .Method<static_cast<HitR3>(&Physics::Raycast)>("Raycast", boolType, {rayParameter, hitInfo, maxDistance})
        .Method<static_cast<HitR2>(&Physics::Raycast)>("Raycast", boolType, {rayParameter, hitInfo})
        .Method<static_cast<AllV5>(&Physics::RaycastAll)>("RaycastAll", hits,
                                                          {origin, direction, maxDistance, layerMask, interaction})
        .Method<static_cast<AllV4>(&Physics::RaycastAll)>("RaycastAll", hits, {origin, direction, maxDistance, layerMask})
        .Method<static_cast<AllV3>(&Physics::RaycastAll)>("RaycastAll", hits, {origin, direction, maxDistance})
        .Method<static_cast<AllV2>(&Physics::RaycastAll)>("RaycastAll", hits, {origin, direction})
        .Method<static_cast<AllR4>(&Physics::RaycastAll)>("RaycastAll", hits, {rayParameter, maxDistance, layerMask, interaction})
        .Method<static_cast<AllR3>(&Physics::RaycastAll)>("RaycastAll", hits, {rayParameter, maxDistance, layerMask})
        .Method<static_cast<AllR2>(&Physics::RaycastAll)>("RaycastAll", hits, {rayParameter, maxDistance})
        .Method<static_cast<AllR1>(&Physics::RaycastAll)>("RaycastAll", hits, {rayParameter})
        .Method<static_cast<IntoR5>(&Physics::RaycastNonAlloc)>("RaycastNonAlloc", int32Type,
                                                                {rayParameter, results, maxDistance, layerMask, interaction})
        .Method<static_cast<IntoR4>(&Physics::RaycastNonAlloc)>("RaycastNonAlloc", int32Type,
                                                                {rayParameter, results, maxDistance, layerMask})
        .Method<static_cast<IntoR3>(&Physics::RaycastNonAlloc)>("RaycastNonAlloc", int32Type,
                                                                {rayParameter, results, maxDistance})
        .Method<static_cast<IntoR2>(&Physics::RaycastNonAlloc)>("RaycastNonAlloc", int32Type, {rayParameter, results});
}

// Defines the whole assembly on the given image. The order matters throughout, because a type can
// be taken only from a class that already exists. Collider and Rigidbody are therefore created
// early without members, as the hit and collision types refer to them, and receive their methods
// further down.
void LoadPhysicsModule(VelmirImage* image)
{
    // Clears what an earlier load left, so no pointer to a class of the previous image survives.
    // The assignment happens in place, which keeps references from GetPhysicsModuleClasses valid
    // across a reload.
    s_PhysicsModuleClasses = PhysicsModuleClasses{};
    PhysicsModuleClasses& p = s_PhysicsModuleClasses;
    p.image = image;
    // The classes below derive from and use the core module's.
    VelmirDomainAssemblyOpen(VelmirDomainGet(), kCoreModuleAssembly);
    // Fetched after the open above, because the lines that follow take types and parent classes
    // from this table.
    const CoreModuleClasses& c = GetCoreModuleClasses();

    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* v2 = VelmirClassGetType(c.vector2);
    const VelmirType* v3 = VelmirClassGetType(c.vector3);
    const VelmirType* quaternion = VelmirClassGetType(c.quaternion);
    const VelmirType* bounds = VelmirClassGetType(c.bounds);
    // GameObject is looked up by name in the core image. If it is not found, the core Object type
    // stands in, so Collision's gameObject property still has a return type, only a less specific
    // one.
    VelmirClass* gameObjectClass = VelmirClassFromName(c.image, "KorvaEngine", "GameObject");
    const VelmirType* gameObject = VelmirClassGetType(gameObjectClass != nullptr ? gameObjectClass : c.object);

    // Both enums precede the methods that name them: this one goes into the ray query signatures,
    // ForceMode into AddForce and AddTorque, whose C++ side takes the mode as int32_t.
    p.queryTriggerInteraction =
        VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "QueryTriggerInteraction", .kind = kVelmirClassKindEnum});
    p.forceMode = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "ForceMode", .kind = kVelmirClassKindEnum});
    const VelmirType* forceMode = VelmirClassGetType(p.forceMode);

    // Only the bare class for now; bounds is attached later. Its size equals that of Object, which
    // the header asserts, so the script class adds no instance data to the engine object.
    p.collider = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "Collider", .parent = c.component, .size = sizeof(Collider)});
    const VelmirType* collider = VelmirClassGetType(p.collider);
    p.rigidbody = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "Rigidbody", .parent = c.component, .size = sizeof(Rigidbody)});
    const VelmirType* rigidbody = VelmirClassGetType(p.rigidbody);
    // Used where this assembly has no narrower class to offer: the collider of a 2D hit and the
    // shared mesh of a mesh collider.
    const VelmirType* objectType = VelmirClassGetType(c.object);

    // Member pointers tie each script field to its C++ counterpart, giving offsets 0, 12, 24, 28,
    // 32 and 40 within the 44 bytes. The collider field is an int32 instance ID, while the
    // collider property is typed Collider: the getter turns the ID into an object when it is read.
    // The properties have no setter, and m_FaceID and m_UV are registered as fields without a
    // property.
    p.raycastHit = AddValueType(image, "RaycastHit", sizeof(RaycastHit));
    VelmirClassBuilder(p.raycastHit)
        .Field("m_Point", v3, &RaycastHit::m_Point, kVelmirFieldAttributePrivate)
        .Field("m_Normal", v3, &RaycastHit::m_Normal, kVelmirFieldAttributePrivate)
        .Field("m_FaceID", int32Type, &RaycastHit::m_FaceID, kVelmirFieldAttributePrivate)
        .Field("m_Distance", floatType, &RaycastHit::m_Distance, kVelmirFieldAttributePrivate)
        .Field("m_UV", v2, &RaycastHit::m_UV, kVelmirFieldAttributePrivate)
        .Field("m_Collider", int32Type, &RaycastHit::m_Collider, kVelmirFieldAttributePrivate)
        .Method<&RaycastHit::get_point>("get_point", v3, {}, kCoreSpecialMethod)
        .Method<&RaycastHit::get_normal>("get_normal", v3, {}, kCoreSpecialMethod)
        .Method<&RaycastHit::get_distance>("get_distance", floatType, {}, kCoreSpecialMethod)
        .Method<&RaycastHit::get_collider>("get_collider", collider, {}, kCoreSpecialMethod)
        .Property("point", "get_point", nullptr)
        .Property("normal", "get_normal", nullptr)
        .Property("distance", "get_distance", nullptr)
        .Property("collider", "get_collider", nullptr);

    // Three Vector2, two floats and the ID make 24 + 8 + 4 = 36 bytes. The collider property is
    // typed as the core Object because this assembly defines no 2D collider class. Centroid and
    // fraction are registered as fields only.
    p.raycastHit2D = AddValueType(image, "RaycastHit2D", sizeof(RaycastHit2D));
    VelmirClassBuilder(p.raycastHit2D)
        .Field("m_Centroid", v2, &RaycastHit2D::m_Centroid, kVelmirFieldAttributePrivate)
        .Field("m_Point", v2, &RaycastHit2D::m_Point, kVelmirFieldAttributePrivate)
        .Field("m_Normal", v2, &RaycastHit2D::m_Normal, kVelmirFieldAttributePrivate)
        .Field("m_Distance", floatType, &RaycastHit2D::m_Distance, kVelmirFieldAttributePrivate)
        .Field("m_Fraction", floatType, &RaycastHit2D::m_Fraction, kVelmirFieldAttributePrivate)
        .Field("m_Collider", int32Type, &RaycastHit2D::m_Collider, kVelmirFieldAttributePrivate)
        .Method<&RaycastHit2D::get_point>("get_point", v2, {}, kCoreSpecialMethod)
        .Method<&RaycastHit2D::get_normal>("get_normal", v2, {}, kCoreSpecialMethod)
        .Method<&RaycastHit2D::get_distance>("get_distance", floatType, {}, kCoreSpecialMethod)
        .Method<&RaycastHit2D::get_collider>("get_collider", objectType, {}, kCoreSpecialMethod)
        .Property("point", "get_point", nullptr)
        .Property("normal", "get_normal", nullptr)
        .Property("distance", "get_distance", nullptr)
        .Property("collider", "get_collider", nullptr);

    // Must exist before the array type below can be taken from it. The layout is 12 + 12 + 4 + 4 +
    // 4 = 36 bytes, the element size the engine uses when it writes contacts. Only thisCollider
    // becomes a property; the other values are plain private fields.
    p.contactPoint = AddValueType(image, "ContactPoint", sizeof(ContactPoint));
    VelmirClassBuilder(p.contactPoint)
        .Field("m_Point", v3, &ContactPoint::m_Point, kVelmirFieldAttributePrivate)
        .Field("m_Normal", v3, &ContactPoint::m_Normal, kVelmirFieldAttributePrivate)
        .Field("m_ThisColliderInstanceID", int32Type, &ContactPoint::m_ThisColliderInstanceID, kVelmirFieldAttributePrivate)
        .Field("m_OtherColliderInstanceID", int32Type, &ContactPoint::m_OtherColliderInstanceID, kVelmirFieldAttributePrivate)
        .Field("m_Separation", floatType, &ContactPoint::m_Separation, kVelmirFieldAttributePrivate)
        .Method<&ContactPoint::get_thisCollider>("get_thisCollider", collider, {}, kCoreSpecialMethod)
        .Property("thisCollider", "get_thisCollider", nullptr);
    // ContactPoint[], used for both the m_Contacts field and its getter, so the two always agree.
    const VelmirType* contacts = VelmirClassGetType(VelmirArrayClassGet(p.contactPoint, 1));

    // A reference class, unlike the hit types: its size covers the object header from
    // VelmirObject, and the fields lie behind it. The field strings must keep matching the names
    // the engine looks up, so renaming a C++ member does not by itself call for a new string here.
    // m_Rigidbody has no property of its own.
    p.collision = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "Collision", .size = sizeof(Collision)});
    VelmirClassBuilder(p.collision)
        .Field("m_Impulse", v3, &Collision::m_Impulse, kVelmirFieldAttributePrivate)
        .Field("m_RelativeVelocity", v3, &Collision::m_RelativeVelocity, kVelmirFieldAttributePrivate)
        .Field("m_Rigidbody", rigidbody, &Collision::m_Rigidbody, kVelmirFieldAttributePrivate)
        .Field("m_Collider", collider, &Collision::m_Collider, kVelmirFieldAttributePrivate)
        .Field("m_Contacts", contacts, &Collision::m_Contacts, kVelmirFieldAttributePrivate)
        .Method<&Collision::get_collider>("get_collider", collider, {}, kCoreSpecialMethod)
        .Method<&Collision::get_contacts>("get_contacts", contacts, {}, kCoreSpecialMethod)
        .Method<&Collision::get_gameObject>("get_gameObject", gameObject, {}, kCoreSpecialMethod)
        .Property("collider", "get_collider", nullptr)
        .Property("contacts", "get_contacts", nullptr)
        .Property("gameObject", "get_gameObject", nullptr);

    // Completes the class created near the top, which had to exist earlier as a type for the hit
    // and collision records.
    VelmirClassBuilder(p.collider)
        .Method<&Collider::get_bounds>("get_bounds", bounds, {}, kCoreSpecialMethod)
        .Property("bounds", "get_bounds", nullptr);

    // The primitive colliders carry no script members of their own here; their classes give the engine's
    // colliders their script type.
    for (const char* name : {"BoxCollider", "SphereCollider", "CapsuleCollider"})
        VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = name, .parent = p.collider, .size = sizeof(Collider)});
    // Handed to OnControllerColliderHit; no component in this build owns a character controller.
    VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "ControllerColliderHit", .size = kVelmirObjectHeaderSize});

    // The script side knows no mesh class: the mesh travels as the engine object it is.
    p.meshCollider = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "MeshCollider", .parent = p.collider, .size = sizeof(MeshCollider)});
    // The mesh getter and setter both use the core Object type, in line with the Object* of the
    // C++ accessors.
    VelmirClassBuilder(p.meshCollider)
        .Method<&MeshCollider::get_sharedMesh>("get_sharedMesh", objectType, {}, kCoreSpecialMethod)
        .Method<&MeshCollider::set_sharedMesh>("set_sharedMesh", voidType, {{objectType, "value"}}, kCoreSpecialMethod)
        .Method<&MeshCollider::get_convex>("get_convex", boolType, {}, kCoreSpecialMethod)
        .Method<&MeshCollider::set_convex>("set_convex", voidType, {{boolType, "value"}}, kCoreSpecialMethod)
        .Property("sharedMesh", "get_sharedMesh", "set_sharedMesh")
        .Property("convex", "get_convex", "set_convex");

    // Drag, angular drag and the kinematic switch are write-only for scripts: their getter name is
    // null, since Rigidbody declares only setters for them. AddForce and AddTorque leave out the
    // special-method flag given to the accessors, because no property refers to them.
    VelmirClassBuilder(p.rigidbody)
        .Method<&Rigidbody::get_velocity>("get_velocity", v3, {}, kCoreSpecialMethod)
        .Method<&Rigidbody::set_velocity>("set_velocity", voidType, {{v3, "value"}}, kCoreSpecialMethod)
        .Method<&Rigidbody::get_angularVelocity>("get_angularVelocity", v3, {}, kCoreSpecialMethod)
        .Method<&Rigidbody::set_angularVelocity>("set_angularVelocity", voidType, {{v3, "value"}}, kCoreSpecialMethod)
        .Method<&Rigidbody::set_drag>("set_drag", voidType, {{floatType, "value"}}, kCoreSpecialMethod)
        .Method<&Rigidbody::set_angularDrag>("set_angularDrag", voidType, {{floatType, "value"}}, kCoreSpecialMethod)
        .Method<&Rigidbody::set_isKinematic>("set_isKinematic", voidType, {{boolType, "value"}}, kCoreSpecialMethod)
        .Method<&Rigidbody::get_position>("get_position", v3, {}, kCoreSpecialMethod)
        .Method<&Rigidbody::set_position>("set_position", voidType, {{v3, "value"}}, kCoreSpecialMethod)
        .Method<&Rigidbody::get_rotation>("get_rotation", quaternion, {}, kCoreSpecialMethod)
        .Method<&Rigidbody::set_rotation>("set_rotation", voidType, {{quaternion, "value"}}, kCoreSpecialMethod)
        .Method<&Rigidbody::AddForce>("AddForce", voidType, {{v3, "force"}, {forceMode, "mode"}})
        .Method<&Rigidbody::AddTorque>("AddTorque", voidType, {{v3, "torque"}, {forceMode, "mode"}})
        .Property("velocity", "get_velocity", "set_velocity")
        .Property("angularVelocity", "get_angularVelocity", "set_angularVelocity")
        .Property("drag", nullptr, "set_drag")
        .Property("angularDrag", nullptr, "set_angularDrag")
        .Property("isKinematic", nullptr, "set_isKinematic")
        .Property("position", "get_position", "set_position")
        .Property("rotation", "get_rotation", "set_rotation");

    // The size is just an object header, as the class has no instance fields. It has to be stored
    // in the table before the next call, which attaches the queries through p.physics.
    p.physics = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "Physics", .size = kVelmirObjectHeaderSize, .flags = kStaticClassFlags});
    RegisterRaycastFamilies(p, c);
    // The lookup covers the core image only and may give null, so users of collider2D have to
    // check it before use.
    p.collider2D = VelmirClassFromName(c.image, "KorvaEngine", "Collider2D");
}
} // namespace

// Passes on only the assembly name and the loader. No class is built by the loader until the
// assembly is opened, so the table is still null after the first registration.
void RegisterPhysicsModuleAssembly()
{
    RegisterModuleAssemblyOnce(kPhysicsModuleAssembly, &LoadPhysicsModule);
}

// The reference stays valid for the life of the program, but the pointers in it change with a new
// load. Callers should read them through this function again instead of keeping copies across a
// reload.
const PhysicsModuleClasses& GetPhysicsModuleClasses()
{
    return s_PhysicsModuleClasses;
}
} // namespace KorvaEngine
