// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/PlayerLifecycle/EngineClassRegistration.h"

#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/KorvaAnalytics/Public/KorvaAnalytics.h"
#include "Modules/PerformanceReporting/Public/PerformanceReporting.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Runtime/Animation/AnimatorTransformBindings.h"
#include "Runtime/Animation/Director/Animator.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/RenderClassRegistration.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/UnusedAssetFastPaths.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Misc/Shell/ShellEntryPoints.h"
#include "Runtime/Resources/ResourcesRegistration.h"
#include "Runtime/SceneManager/Loading/SceneLoadRegistration.h"
#include "Runtime/Scripting/ScriptingClassRegistration.h"
#include "Runtime/Scripting/UnusedAssetManagedTracer.h"
#include "Runtime/Serialize/Persistent/UnusedAssetCollector.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/UI/UIModule.h"

void RegisterEngineClasses()
{
    RegisterNonObjectTypes();
    RegisterObjectModelClasses();
    RegisterResourceClasses();
    RegisterSceneLoadClasses();
    RegisterScriptingClasses();
    RegisterPhysicsClasses();
    RegisterAudioClasses();
    RegisterAnimationClasses();
    RegisterAnimatorClass();
    RegisterTextureClasses();
    RegisterShaderClasses();
    RegisterRenderClasses();
    RegisterMeshClasses();
    // The optimized hierarchy binds a child through the root bone of its skinned mesh.
    SetSkinnedRootBoneLookup(&SkinnedMeshRootBoneNameHash);
    RegisterTextRenderingClasses();
    RegisterUIClasses();
    KorvaAnalyticsService::RegisterKorvaAnalyticsClasses();
    // The target frame rate scripts set; the device's draw call counts are not measured in this player.
    static const PerformanceReporting::PerformanceFrameSource kPerformanceFrameSource = {&GetTargetFrameRate, nullptr, nullptr};
    PerformanceReporting::RegisterPerformanceReportingClasses(&kPerformanceFrameSource);
    // Before the registry's numbering: the collector's class attribute kinds are filled then.
    InstallUnusedAssetCollector();
    InstallUnusedAssetFastPaths();
    InstallUnusedAssetManagedTracer();
}
