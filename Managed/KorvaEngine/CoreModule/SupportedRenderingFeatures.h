// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.Experimental.Rendering.SupportedRenderingFeatures: the lighting features the active render pipeline
// supports. The engine's lighting code asks it through the "...ByRef" methods (found by name in the core class
// table), each of which writes its answer through an address the engine passes: whether realtime GI may run, which
// mixed lighting modes and lightmaps modes are allowed, and the mixed mode to fall back to. Script code may replace
// the active description (`set_active`); a null one reads as a new default description. Main thread.
#pragma once

#include <cstdint>

#include "Platform/Velmir/VelmirObject.h"

struct VelmirImage;

namespace KorvaEngine
{
struct CoreModuleClasses;

struct SupportedRenderingFeatures : VelmirObject
{
    int32_t m_ReservedWord;                // kept for the engine; no managed code reads it
    int32_t m_DefaultMixedLightingMode;    // the preferred mixed mode as a flag (1, 2 or 4); 0 = none
    int32_t m_SupportedMixedLightingModes; // bit m = mixed lighting mode m supported
    int32_t m_SupportedLightmapBakeTypes;  // lightmap bake types as bits (1, 2, 4)
    int32_t m_SupportedLightmapsModes;     // lightmaps modes as bits
    bool m_ReservedSwitches[4];            // further switches kept for the engine, all true

    /// The defaults: no preferred mixed mode, mixed modes 0..2 and bake types 1, 2 and 4 supported, lightmaps
    /// mode 1 only, the switches on.
    void Construct();
    static SupportedRenderingFeatures* New();

    int32_t get_defaultMixedLightingMode() { return m_DefaultMixedLightingMode; }
    int32_t get_supportedMixedLightingModes() { return m_SupportedMixedLightingModes; }
    int32_t get_supportedLightmapBakeTypes() { return m_SupportedLightmapBakeTypes; }
    int32_t get_supportedLightmapsModes() { return m_SupportedLightmapsModes; }

    /// The active description, made with the defaults when none is set.
    static SupportedRenderingFeatures* get_active();
    static void set_active(SupportedRenderingFeatures* value) { s_Active = value; }

    /// Type 1 (mixed) needs bake type 2 and some supported mixed mode; then every bit of the type must be
    /// supported.
    static void IsLightmapBakeTypeSupportedByRef(int32_t bakeType, void* isSupportedPtr);
    /// Needs bake type 1; modes 0..2 answer their bit, other modes false.
    static void IsMixedLightingModeSupportedByRef(int32_t mixedMode, void* isSupportedPtr);
    /// Every bit of the mode must be supported.
    static void IsLightmapsModeSupportedByRef(int32_t mode, void* isSupportedPtr);
    /// The supported preferred mode (flag 4 → 2, 2 → 1, else 0), otherwise the highest supported of 2 and 1, else
    /// 0; written as a 32-bit int.
    static void FallbackMixedLightingModeByRef(void* fallbackModePtr);
    /// The managed forms of the two questions.
    static bool IsLightmapBakeTypeSupported(int32_t bakeType);
    static bool IsMixedLightingModeSupported(int32_t mixedMode);

    static SupportedRenderingFeatures* s_Active;
    /// The class's static constructor: a new default description becomes active.
    static void Reset();
};
VELMIR_ASSERT_OFFSET(SupportedRenderingFeatures, m_ReservedWord, 16)
VELMIR_ASSERT_OFFSET(SupportedRenderingFeatures, m_ReservedSwitches, 36)

/// Registers the class in "KorvaEngine.Experimental.Rendering" and runs its static constructor.
void RegisterCoreRenderPipelineClasses(VelmirImage* image, CoreModuleClasses& classes);
} // namespace KorvaEngine
