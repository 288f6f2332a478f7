// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/AnimationBindingCache.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Kinora/HumanCurveNames.h"
#include "Runtime/Animation/PropertyLayout.h"
#include "Runtime/Animation/ScriptFieldBinding.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/EngineCallbacks.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
// Curve descriptions made by CreateGenericBinding are later resolved by BindCurve or
// BindPPtrCurve. A non-zero customType leads to a custom binding; otherwise BindCurve answers
// GameObject and Animator curves itself, and what remains goes to a script field or a component
// field. The two field routes share property layouts built on demand, kept per runtime type index
// for native classes and per managed class for scripts. Start-up creates the cache before
// publishing the registrar, and clean-up withdraws the registrar before deleting the cache, so
// registrations find a live cache in between.
constexpr int32_t kBindingCacheTransformClassID = 4;

AnimationBindingCache* s_AnimationBindingCache = nullptr;

void BindingCacheRegister(const Type* type, int32_t bindingType, IAnimationBinding* binding)
{
    // A registration that arrives while no cache exists is dropped without a message.
    if (s_AnimationBindingCache != nullptr)
        s_AnimationBindingCache->RegisterBinding(type, bindingType, binding);
}

const AnimationBindingRegistrar kBindingCacheRegistrar = {&BindingCacheRegister};

// Created before the classes initialise, so that classes registering custom bindings find the registrar.
void BindingCacheInitialize(void*)
{
    s_AnimationBindingCache = KORVA_NEW(AnimationBindingCache, kMemAnimation)();
    SetAnimationBindingRegistrar(&kBindingCacheRegistrar);
}

void BindingCacheCleanup(void*)
{
    SetAnimationBindingRegistrar(nullptr);
    KORVA_DELETE(s_AnimationBindingCache, kMemAnimation);
    s_AnimationBindingCache = nullptr;
}

RuntimeInitCleanupNode s_BindingCacheNode;
// The lambda runs as this file's static data is initialised; the bool exists to give it something
// to initialise. The node is passed by address, so it needs static storage as well.
[[maybe_unused]] const bool s_BindingCacheRegistered = []
{
    RegisterRuntimeInitCleanup(&s_BindingCacheNode, &BindingCacheInitialize, &BindingCacheCleanup, -1, nullptr);
    return true;
}();

// The first component of `type` (or a subclass) on the target's game object.
Component* BindingCacheFindComponent(Transform& target, const Type* type)
{
    GameObject& gameObject = target.GetGameObject();
    // The lowest component index wins when several match. Slots may be null, hence the test before
    // GetType.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentAtIndex(i);
        if (component != nullptr && component->GetType()->IsDerivedFrom(type))
            return component;
    }
    return nullptr;
}

// Adapts the member call to a plain function with a user pointer. Register and Unregister must be
// given this same function and the same cache.
void BindingCacheReleaseScriptLayouts(void* cache)
{
    static_cast<AnimationBindingCache*>(cache)->ReleaseScriptLayouts();
}
} // namespace

uint32_t AnimationBindingHash(const core::string& text)
{
    return CRCDone(CRCFeed(CRCBegin(), text.c_str(), text.size()));
}

AnimationBindingCache* GetAnimationBindingCache()
{
    return s_AnimationBindingCache;
}

// The hash of "m_IsActive" is computed once here, so BindCurve compares two numbers for each
// GameObject curve.
AnimationBindingCache::AnimationBindingCache()
    : m_Registry(kMemAnimation), m_IsActiveHash(AnimationBindingHash("m_IsActive")), m_NativeLayouts(kMemAnimation),
      m_ScriptLayouts(kMemAnimation)
{
    // Script layouts name managed classes and offsets: they go with the scripting domain.
    EngineCallbacks::Get().beforeScriptingDomainUnload.Register(nullptr, &BindingCacheReleaseScriptLayouts, this);
}

AnimationBindingCache::~AnimationBindingCache()
{
    // Unregistering comes first, so a later domain unload cannot call into a destroyed cache.
    EngineCallbacks::Get().beforeScriptingDomainUnload.Unregister(&BindingCacheReleaseScriptLayouts, this);
    ReleaseScriptLayouts();
    // The list can hold null entries, because BindComponent pads it up to the index it needs.
    for (PropertyLayout* layout : m_NativeLayouts)
        FreePropertyLayout(layout);
}

void AnimationBindingCache::ReleaseScriptLayouts()
{
    for (PropertyLayout* layout : m_ScriptLayouts)
        FreePropertyLayout(layout);
    // Without the clear, the next BindScript would compare against freed layouts and the
    // destructor would free them twice. Emptied, the list is refilled as scripts are bound again.
    m_ScriptLayouts.clear();
}

const Type* AnimationBindingCache::BindScript(const GenericBinding& binding, Transform& target, BoundCurve& out) const
{
    // Reset before any lookup, so an early failure leaves an empty result. BindCustom differs: it
    // leaves the caller's value alone on failure.
    out = BoundCurve();
    ScriptingObjectPtr instance = nullptr;
    Object* behaviour = FindScriptBindingTarget(binding.script, target, instance);
    if (behaviour == nullptr)
        return nullptr;
    // The key is the class of the instance found, not the script named in the binding. A subclass
    // instance therefore gets its own layout, with its own fields and offsets.
    ScriptingClassPtr instanceClass = ScriptInstanceClass(instance);
    PropertyLayout* layout = nullptr;
    // The scan runs to the end, but a layout is added only when no entry matches, so a class has
    // at most one.
    for (PropertyLayout* each : m_ScriptLayouts)
        if (each->scriptClass == instanceClass)
            layout = each;
    if (layout == nullptr)
    {
        layout = BuildPropertyLayout(*behaviour, instance, instanceClass);
        // A failed build is not remembered; the next bind of this class tries again.
        if (layout == nullptr)
            return nullptr;
        m_ScriptLayouts.push_back(layout);
    }
    return BindFromLayout(*layout, binding, *behaviour, instance, out);
}

const Type* AnimationBindingCache::BindComponent(const GenericBinding& binding, Transform& target, BoundCurve& out) const
{
    const Type* type = GetTypeRegistry().FindTypeByPersistentID(binding.typeID);
    Component* component = type != nullptr ? BindingCacheFindComponent(target, type) : nullptr;
    if (component == nullptr)
        return nullptr;
    // This is the index of the component's actual class. A curve that names a base class but finds
    // a derived component uses the derived layout.
    const RuntimeTypeIndex index = component->GetType()->runtimeTypeIndex;
    // Grows the list so that the index is valid: with 5 entries and index 12 it becomes 13 long,
    // and slots 5 to 12 start as null, meaning not built yet.
    if (index >= m_NativeLayouts.size())
        m_NativeLayouts.resize_initialized(index + 1, nullptr);
    if (m_NativeLayouts[index] == nullptr)
        m_NativeLayouts[index] = BuildPropertyLayout(*component);
    if (m_NativeLayouts[index] == nullptr)
        return nullptr;
    return BindFromLayout(*m_NativeLayouts[index], binding, *component, component, out);
}

void AnimationBindingCache::RegisterBinding(const Type* type, int32_t index, IAnimationBinding* binding)
{
    KORVA_FAIL_COND(index < 0 || index >= kCustomBindingTableSize,
                    "Animation binding index %d for '%s' is outside the binding table (0 to %d); it is not registered", index,
                    type != nullptr ? type->className : "null", kCustomBindingTableSize - 1);
    // Several classes may share one index, since the registry keeps a class and index pair per
    // call. The table has one slot per index, so registering an index again replaces the binding
    // for its earlier classes too.
    m_Registry.push_back({type, index});
    m_Bindings[index] = binding;
}

void AnimationBindingCache::CreateGenericBinding(const core::string& path, const Type* type, InstanceID script,
                                                 const core::string& attribute, bool isPPtr, GenericBinding& out) const
{
    out = GenericBinding();
    out.path = AnimationBindingHash(path);
    out.attribute = AnimationBindingHash(attribute);
    out.typeID = type != nullptr ? type->persistentTypeID : -1;
    out.isPPtrCurve = isPPtr ? 1 : 0;
    out.script = script;
    // Without a class neither muscles nor custom bindings can be matched; the hashes, script and
    // typeID -1 are the whole result.
    if (type == nullptr)
        return;
    if (!isPPtr && type->persistentTypeID == kAnimatorClassID)
    {
        const int32_t muscle = kinora::HumanCurveIndexFromHash(out.attribute);
        if (muscle >= 0)
        {
            // The curve index replaces the name hash, so the name cannot be looked up from this
            // binding any more. Returning here also keeps custom bindings from claiming a muscle
            // name.
            out.attribute = static_cast<uint32_t>(muscle);
            out.customType = kBoundMuscle;
            return;
        }
    }
    for (const Registration& registration : m_Registry)
    {
        IAnimationBinding* binding = m_Bindings[registration.index];
        if (binding == nullptr || registration.type == nullptr || !type->IsDerivedFrom(registration.type))
            continue;
        // A binding may decline, and the next registration is then tried. The customType is
        // written after the call, so it names the accepting table slot whatever GenerateBinding
        // put in the output.
        if (binding->GenerateBinding(attribute.c_str(), isPPtr, out))
        {
            out.customType = static_cast<uint8_t>(registration.index);
            return;
        }
    }
}

const Type* AnimationBindingCache::BindCustom(const GenericBinding& binding, Transform& target, BoundCurve& out) const
{
    // A stored customType may be any byte: only table entries bind.
    if (binding.customType >= kCustomBindingTableSize || m_Bindings[binding.customType] == nullptr)
        return nullptr;
    const Type* type = GetTypeRegistry().FindTypeByPersistentID(binding.typeID);
    if (type == nullptr)
        return nullptr;
    // A script curve names its script: of several behaviours on the object, the one running that script is served.
    Object* owner = nullptr;
    if (type->IsDerivedFrom(TypeOf<ScriptBehaviour>()))
    {
        ScriptingObjectPtr instance = nullptr;
        owner = FindScriptBindingTarget(binding.script, target, instance);
    }
    else
    {
        owner = BindingCacheFindComponent(target, type);
    }
    if (owner == nullptr)
        return nullptr;
    // Built in a local copy, so the caller's output changes only once BindValue has accepted the
    // curve.
    BoundCurve prepared;
    prepared.kind = binding.customType;
    prepared.customBinding = m_Bindings[binding.customType];
    prepared.targetObject = owner;
    const Type* valueType = prepared.customBinding->BindValue(*owner, binding, prepared);
    if (valueType != nullptr)
        out = prepared;
    return valueType;
}

const Type* AnimationBindingCache::BindCurve(const GenericBinding& binding, Transform& target, BoundCurve& out) const
{
    // Tested before the class checks, so a custom binding on a GameObject or Animator curve takes
    // precedence over the built-in handling below.
    if (binding.customType != 0)
        return BindCustom(binding, target, out);
    if (binding.typeID == TypeOf<GameObject>()->persistentTypeID)
    {
        // The game object at the root of the binding walk is never switched off by its own curves.
        if (binding.attribute != m_IsActiveHash || binding.path == 0)
            return nullptr;
        out = BoundCurve();
        out.kind = kBoundGameObjectActive;
        out.targetObject = &target.GetGameObject();
        return TypeOf<NonObjectType::Bool>();
    }
    // Only the value type is reported for these curves; the output is left as the caller passed
    // it.
    if (binding.typeID == kAnimatorClassID)
        return TypeOf<NonObjectType::Float>();
    if (binding.script != 0)
        return BindScript(binding, target, out);
    return BindComponent(binding, target, out);
}

// Has no GameObject or Animator case: such a curve without customType or script goes through the
// component lookup.
const Type* AnimationBindingCache::BindPPtrCurve(const GenericBinding& binding, Transform& target, BoundCurve& out) const
{
    if (binding.customType != 0)
        return BindCustom(binding, target, out);
    if (binding.script != 0)
        return BindScript(binding, target, out);
    return BindComponent(binding, target, out);
}

void CreateTransformBinding(const core::string& path, TransformAttribute attribute, GenericBinding& out)
{
    out = GenericBinding();
    out.path = AnimationBindingHash(path);
    // Holds the small code itself, such as 1 for position, where other bindings hold a name hash.
    out.attribute = attribute;
    out.typeID = kBindingCacheTransformClassID;
}

bool IsMuscleBinding(const GenericBinding& binding)
{
    // Both tests are needed: customType 8 on another class is simply slot 8 of the custom table.
    return binding.typeID == kAnimatorClassID && binding.customType == kBoundMuscle;
}
