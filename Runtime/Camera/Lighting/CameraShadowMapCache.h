// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The shadow maps of one camera render, by light: every pass that samples a light's shadows looks the light up
// here before a map is rendered, so a map is rendered once per camera render however many passes read it. The
// entries own their textures (from the temporary render-texture pool) until Clear gives them back, once each, when
// the render ends. A stereo render keeps one cache for both eyes, so that the second eye uses the maps the first
// rendered, and clears it after the last eye. Main thread.
#pragma once

#include <cstddef>
#include <map>

#include "Runtime/Camera/Lighting/ShadowMapRendering.h"
#include "Runtime/Utilities/InstanceID.h"

class CameraShadowMapCache
{
public:
    CameraShadowMapCache() = default;
    /// Gives the textures back (Clear).
    ~CameraShadowMapCache();
    CameraShadowMapCache(const CameraShadowMapCache&) = delete;
    CameraShadowMapCache& operator=(const CameraShadowMapCache&) = delete;

    /// The entry of the light (its instance ID); null when none was inserted in this render.
    const CameraShadowMap* Find(InstanceID light) const;
    CameraShadowMap* Find(InstanceID light);
    /// Copies `map` in under the light's ID; a light already cached keeps its first entry (false, and `map`'s
    /// texture stays the caller's).
    bool Insert(const CameraShadowMap& map, InstanceID light);
    /// Gives the light's entry back to the pool now (its texture, and a kept stereo map) and forgets it: a pass that
    /// rendered a map for itself alone. Nothing when the light has no entry.
    void Release(InstanceID light);
    /// Gives every entry's texture back to the temporary pool in key order, each once (entries without one
    /// release nothing; a kept stereo map goes back too), and forgets the entries.
    void Clear();
    /// The end of one stereo eye's render: gives back the screen-space masks of the entries that keep their map
    /// for the next eye and puts the map in their place, so that the next eye collects its own mask from it.
    void ReleaseEyeMasks();
    bool empty() const { return m_Maps.empty(); }
    size_t size() const { return m_Maps.size(); }

private:
    std::map<InstanceID, CameraShadowMap> m_Maps;
};
