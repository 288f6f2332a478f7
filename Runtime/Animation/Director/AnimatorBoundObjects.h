// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// AnimatorBoundObjects: what is bound to an Animator from outside its clips: stream bindings (Transforms and
// properties inside its hierarchy, addressed by path and resolved to value indices of its value layout), scene
// Transforms (whose storage the evaluation reads and writes directly) and scene properties (read before and written
// after each evaluation). So that stream bindings get value slots, the set builds a private placeholder clip with
// one curve per stream binding, which the Animator adds to the clips it binds. The scripting layer adds the
// entries; the set keeps them valid while their objects are destroyed (it listens to them).
// Ownership: one per Animator, which calls Init and Destroy. Main thread.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/AnimationBinding.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"

class AnimationClip;
class Object;
class Transform;
struct AnimatorEvaluationContext;

struct AnimatorStreamBinding
{
    GenericBinding binding;
    core::string path;
    core::string attribute;
    int32_t kind = 0;        // a bound value kind
    int32_t valueIndex = -1; // -1: unresolved
    int32_t skeletonNode = -1;
};

struct AnimatorSceneTransform
{
    Transform* transform = nullptr;
    TransformAccess access{nullptr, 0};
};

struct AnimatorSceneProperty
{
    GenericBinding binding;
    BoundCurve bound;
    Transform* transform = nullptr; // where the property was bound
    union
    {
        float floatValue;
        int32_t intValue;
    };
    bool dirty = false;

    AnimatorSceneProperty() : floatValue(0.0f) {}
};

class AnimatorBoundObjects
{
public:
    AnimatorBoundObjects() = default;
    AnimatorBoundObjects(const AnimatorBoundObjects&) = delete;
    AnimatorBoundObjects& operator=(const AnimatorBoundObjects&) = delete;

    /// Everything empty.
    void Init();
    /// Destroys the placeholder clip and removes the set's listeners from every object it listens to.
    void Destroy();
    /// The placeholder clip, rebuilt first when stream bindings changed; null without stream bindings.
    AnimationClip* GetClip();
    /// Resolves every stream binding against the Animator's bound context, then binds the scene objects.
    void Resolve(const AnimatorEvaluationContext& context);
    /// Refreshes the scene Transforms' accesses and binds every scene property at its Transform.
    void BindSceneObjects();
    void RefreshTransformAccess();
    /// The scene properties' current values (before an evaluation).
    void ReadSceneProperties();
    /// The changed scene properties' values, then the scene Transforms' hierarchies are queued (after the writes).
    void WriteSceneProperties();

    // Entries, as the scripting layer adds them.
    void AddStreamBinding(const AnimatorStreamBinding& binding);
    /// Listens to the Transform's destruction.
    void AddSceneTransform(Transform& transform);
    /// Listens to the Transform's destruction; the property is bound at the next BindSceneObjects.
    void AddSceneProperty(const GenericBinding& binding, Transform& transform);

    dynamic_array<AnimatorStreamBinding>& GetStreamBindings() { return m_StreamBindings; }
    dynamic_array<AnimatorSceneTransform>& GetSceneTransforms() { return m_SceneTransforms; }
    dynamic_array<AnimatorSceneProperty>& GetSceneProperties() { return m_SceneProperties; }

private:
    void RebuildClip();
    void ResolveStreamBinding(AnimatorStreamBinding& binding, const AnimatorEvaluationContext& context);
    static void OnObjectEvent(void* userData, Object* object, int eventCode);

    dynamic_array<AnimatorStreamBinding> m_StreamBindings{kMemAnimation};
    dynamic_array<AnimatorSceneTransform> m_SceneTransforms{kMemAnimation};
    dynamic_array<AnimatorSceneProperty> m_SceneProperties{kMemAnimation};
    AnimationClip* m_Clip = nullptr;
    bool m_ClipDirty = false;
};
