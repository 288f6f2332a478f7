// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The process-wide keyword registry: each keyword name gets a dense index 0..255, given in registration order;
// the 33 built-in keywords hold indices 0..32. Names compare byte-wise. Any thread once initialised.
#pragma once

#include "Runtime/GfxDevice/ShaderKeywordSet.h"
#include "Runtime/Utilities/BasicString.h"

#include <vector>

/// The index answered for a new name once 256 names are registered; sets ignore it.
inline constexpr int kInvalidShaderKeyword = -1;

// Built-in keyword indices the engine uses as constants.
enum BuiltinShaderKeyword : int
{
    kShaderKeywordSpot = 0,
    kShaderKeywordDirectional = 1,
    kShaderKeywordFogExp = 18,
    kShaderKeywordInstancingOn = 25,
    kShaderKeywordProceduralInstancingOn = 26,
    kShaderKeywordSinglePassStereo = 27,
    kShaderKeywordStereoInstancingOn = 29,
    kShaderKeywordStereoMultiviewOn = 30,
    kShaderKeywordBuiltinCount = 33,
};

namespace ShaderKeywordMap
{
/// Creates the registry with the built-in keywords; start-up, before the tag vocabulary.
void Initialize();
/// Frees every name and the registry; shutdown.
void Cleanup();
/// The index of `name`, registering it when new. With 256 names registered a new name is not registered: the
/// error is logged once per distinct text and kInvalidShaderKeyword is answered.
int Create(const char* name);
/// The name holding `index`; "" when none does. Valid until shutdown.
const char* GetKeywordName(int index);
/// Names registered.
int GetKeywordCount();
} // namespace ShaderKeywordMap

/// The set named by a space-separated string; every piece is registered.
void ParseKeywordString(const core::string& text, ShaderKeywordSet& out);
/// The names of a set's keywords, sorted byte-wise.
void GetKeywordNames(const ShaderKeywordSet& set, std::vector<core::string>& out);
/// The names joined by single spaces.
void JoinKeywordNames(const std::vector<core::string>& names, core::string& out);
/// The textual form of a set: its names sorted and joined ("" for the empty set).
core::string KeywordSetToString(const ShaderKeywordSet& set);
