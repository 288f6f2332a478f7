// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Shader tags: texts such as "LIGHTMODE" or "Opaque" interned case-insensitively into small dense ids by one
// process-wide registry. Ids 0..27 are fixed by the start-up vocabulary. Any thread once initialised.
#pragma once

#include <cstdint>
#include <map>

#include "Runtime/Utilities/BasicString.h"

struct ShaderTagID
{
    int32_t id = 0; // 0: no tag (the empty text and "<invalid>")

    /// Interns a text (case-insensitive); the empty text answers 0 without touching the registry.
    static ShaderTagID Init(const core::string& text);
    static ShaderTagID Init(const char* text);
    /// The registry's spelling of an id; "" for 0, "<unknown tag>" for an id never handed out.
    static core::string GetName(ShaderTagID tag);

    bool operator==(const ShaderTagID& other) const { return id == other.id; }
    bool operator!=(const ShaderTagID& other) const { return id != other.id; }
    bool operator<(const ShaderTagID& other) const { return id < other.id; }
};

/// Tags of a shader, subshader or pass: tag-name id to tag-value id.
using ShaderTagMap = std::map<ShaderTagID, ShaderTagID>;

enum ShaderLightMode : int
{
    kShaderLightModeAlways = 0,
    kShaderLightModeVertex = 1,
    kShaderLightModeVertexLM = 2,
    kShaderLightModeVertexLMRGBM = 3,
    kShaderLightModeForwardBase = 4,
    kShaderLightModeForwardAdd = 5,
    kShaderLightModePrepassBase = 6,
    kShaderLightModePrepassFinal = 7,
    kShaderLightModeShadowCaster = 8,
    kShaderLightModeShadowCollector = 9,
    kShaderLightModeDeferred = 10,
    kShaderLightModeMeta = 11,
    kShaderLightModeMotionVectors = 12,
    kShaderLightModeNeverExecuted = 13,
    kShaderLightModeSRPDefaultUnlit = 14,
    kShaderLightModeCount = 15,
};

// The fixed vocabulary; 0 until InitShaderTagIDs ran.
extern ShaderTagID kShaderTagLightMode;            // 1 "LIGHTMODE"
extern ShaderTagID kShaderTagShadowCaster;         // 2
extern ShaderTagID kShaderTagShadowCollector;      // 3
extern ShaderTagID kShaderTagVertex;               // 4
extern ShaderTagID kShaderTagVertexLM;             // 5
extern ShaderTagID kShaderTagVertexLMRGBM;         // 6
extern ShaderTagID kShaderTagTrue;                 // 7 "true"
extern ShaderTagID kShaderTagQueue;                // 8 "QUEUE"
extern ShaderTagID kShaderTagRequireOptions;       // 9
extern ShaderTagID kShaderTagForceNoShadowCasting; // 10
extern ShaderTagID kShaderTagIgnoreProjector;      // 11
extern ShaderTagID kShaderTagShadowSupport;        // 12
extern ShaderTagID kShaderTagPassFlags;            // 13
extern ShaderTagID kShaderTagRenderType;           // 14
extern ShaderTagID kShaderTagDisableBatching;      // 15
extern ShaderTagID kShaderTagLodFading;            // 16
extern ShaderTagID kShaderTagRenderPipeline;       // 17
/// The tag id of each light mode's name, indexed by light-mode code.
extern ShaderTagID kShaderTagLightModeNames[kShaderLightModeCount];

/// Creates the registry and interns the fixed vocabulary; start-up, once.
void InitShaderTagIDs();
/// Frees the registry (shutdown); the named ids keep their values.
void CleanupShaderTagIDs();
/// Entries the registry holds (28 after start-up).
int GetShaderTagCount();

/// The light mode named by the "LIGHTMODE" tag: `defaultMode` without one, 13 (never executed) for an unknown value.
int GetLightModeFromTags(int defaultMode, const ShaderTagMap& tags);
