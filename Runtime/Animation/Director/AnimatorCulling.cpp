// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The Animator's culling: it listens to the Renderers of its hierarchy and counts as visible while any of them is in
// the scene and seen by a camera (always with culling mode 0). Also the Renderers whose material properties it
// animates, whose animated properties it drops when disabled.
#include <algorithm>

#include "Runtime/Animation/AnimatorTransformBindings.h"
#include "Runtime/Animation/Director/Animator.h"
#include "Runtime/Animation/Director/AnimatorAvatarData.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Director/Core/PlayableOutput.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// The custom-binding index under which renderers serve their material properties to animation curves.
constexpr int32_t kAnimatorCullingMaterialBinding = 22;

// Walks depth first, parent before children. A GameObject adds at most one Renderer, and inactive
// children are visited too, since nothing here tests for activity.
void AnimatorCullingCollect(Transform& transform, dynamic_array<Renderer*>& renderers)
{
    if (auto* renderer = static_cast<Renderer*>(transform.GetGameObject().FindComponentOfType(TypeOf<Renderer>())))
        renderers.push_back(renderer);
    for (int32_t i = 0; i < transform.GetChildCount(); ++i)
        AnimatorCullingCollect(*transform.GetChild(i), renderers);
}
} // namespace

void Animator::ClearCulling()
{
    // The list holds instance IDs, not pointers, so a renderer that no longer resolves is skipped
    // instead of dereferenced.
    for (InstanceID id : m_CullingRenderers)
        if (Object* renderer = InstanceIDToObject(id); renderer != nullptr && renderer->HasEventListener(&OnRendererEvent, this))
            renderer->RemoveEventListener(&OnRendererEvent, this);
    m_CullingRenderers.clear();
}

void Animator::SetupCulling()
{
    // An inactive GameObject returns before anything is cleared, so the earlier listeners and
    // visibility stay as they were.
    const GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    // Drops the previous registrations first, so calling setup again does not list or subscribe a
    // renderer twice.
    ClearCulling();
    // In this mode the renderer list stays empty, so no renderer event can later hide the
    // Animator.
    if (m_CullingMode == kAnimatorAlwaysAnimate)
    {
        SetVisible(true);
        return;
    }
    dynamic_array<Renderer*> renderers(kMemTempAlloc);
    if (auto* transform = static_cast<Transform*>(gameObject->FindComponentOfType(TypeOf<Transform>())))
        AnimatorCullingCollect(*transform, renderers);
    for (Renderer* renderer : renderers)
    {
        m_CullingRenderers.push_back(renderer->GetInstanceID());
        renderer->AddEventListener(&OnRendererEvent, this);
    }
    // Events only report changes, so the starting state is read here. With no renderers in the
    // hierarchy the result is false.
    SetVisible(AnyRendererVisible());
}

bool Animator::AnyRendererVisible() const
{
    for (InstanceID id : m_CullingRenderers)
    {
        const Object* object = InstanceIDToObject(id);
        const auto* renderer = object != nullptr && object->Is<Renderer>() ? static_cast<const Renderer*>(object) : nullptr;
        if (renderer != nullptr && renderer->IsInScene() && renderer->IsVisibleInScene())
            return true;
    }
    return false;
}

void Animator::OnRendererEvent(void* userData, Object* renderer, int eventCode)
{
    auto* animator = static_cast<Animator*>(userData);
    // One visible renderer is enough, so this case needs no scan. Losing one does: with A and B
    // both seen, hiding A keeps the Animator visible through B, and hiding B as well makes it
    // invisible.
    if (eventCode == kRendererEventBecameVisible)
        animator->SetVisible(true);
    else if (eventCode == kRendererEventBecameInvisible)
        animator->SetVisible(animator->AnyRendererVisible());
    else if (eventCode == kObjectDestroyedEvent)
    {
        auto& list = animator->m_CullingRenderers;
        // The destroyed renderer leaves the list before the rescan, so it cannot count as visible.
        // The last entry fills its place, as order does not matter: removing a from [a, b, c]
        // gives [c, b].
        auto found = std::find(list.begin(), list.end(), renderer->GetInstanceID());
        if (found != list.end())
        {
            *found = list.back();
            list.pop_back();
        }
        animator->SetVisible(animator->AnyRendererVisible());
    }
}

void Animator::SetVisible(bool visible)
{
    // Must be computed before m_Visible is overwritten; a repeated true is then no transition and
    // triggers no catch-up.
    const bool becameVisible = visible && !m_Visible;
    m_Visible = visible;
    // While unregistered only the flag is stored; neither the outputs nor their sources are
    // touched.
    if (!IsRegistered())
        return;
    const PlayableGraph* graph = m_Graph.Resolve();
    // An unresolved graph counts as a zero delta, which skips the catch-up below.
    const float delta = graph != nullptr ? static_cast<float>(graph->m_LastDeltaTime) : 0.0f;
    if (becameVisible && delta != 0.0f && IsInitialized())
    {
        // Seen again: the pose catches up in this frame.
        const bool runFirst = m_CullingMode == kAnimatorCullCompletely || m_AvatarData->firstEval;
        // Set only after runFirst has read the old value; the other way round, runFirst would be
        // true in every culling mode.
        m_AvatarData->firstEval = true;
        m_AvatarData->skeletonPoseOutputReady = false;
        dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
        for (const AnimatorOutputEntry& entry : m_Outputs)
            if (PlayableOutput* output = entry.output.Resolve())
                outputs.push_back(output);
        UpdateAnimators(outputs, runFirst, true, true);
    }
    // Runs on every call, not just on a change, and after the catch-up update.
    RefreshSourcePlayState();
}

void Animator::RefreshSourcePlayState()
{
    // Both conditions are needed: a hidden Animator in another culling mode still has its sources
    // played.
    const bool paused = !m_Visible && m_CullingMode == kAnimatorCullCompletely;
    for (const AnimatorOutputEntry& entry : m_Outputs)
    {
        Playable* source = entry.source.Resolve();
        if (source == nullptr)
            continue;
        if (paused)
            source->Pause();
        else
            source->Play();
    }
}

void Animator::CollectRendererMaterials()
{
    // Cleared before the bindings check, so an Animator without controller bindings ends up with
    // an empty list.
    m_RendererMaterials.clear();
    const ControllerBindings* bindings = m_AvatarData->controllerBindings;
    if (bindings == nullptr)
        return;
    for (uint32_t i = 0; i < bindings->floatCurveCount; ++i)
    {
        const BoundCurve& curve = bindings->floatCurves[i];
        if (curve.kind != kAnimatorCullingMaterialBinding || curve.targetObject == nullptr)
            continue;
        const InstanceID renderer = curve.targetObject->GetInstanceID();
        // Compares with the last entry only, which merges neighbouring curves of one renderer: 7,
        // 7, 9 gives 7, 9, while 7, 9, 7 keeps all three. A repeated entry merely has its
        // properties reset twice.
        if (m_RendererMaterials.empty() || m_RendererMaterials.back() != renderer)
            m_RendererMaterials.push_back(renderer);
    }
}

void Animator::ReleaseRendererMaterials()
{
    for (InstanceID id : m_RendererMaterials)
        if (auto* renderer = dynamic_cast<Renderer*>(InstanceIDToObject(id)))
            renderer->SetCustomProperties(nullptr);
    // Emptying the list makes a second release do nothing until renderers are collected again.
    m_RendererMaterials.clear();
}
