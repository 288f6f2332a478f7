// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A node of the mix tree: channels and child groups are summed into the group's buffer, the group's DSP units
// run over it in order, then its volume applies and the result goes to its parent. The master group is the
// root and belongs to the system; created groups hang under the master until AddGroup moves them.
#pragma once

#include <string>
#include <vector>

#include "Platform/AudioKit/KitTypes.h"

namespace audiokit
{
class ChannelGroup
{
public:
    /// Frees a created group: its children and channels move to its parent. The master group refuses
    /// (kErrInvalidParam). Main thread.
    Result Release();
    Result SetVolume(float volume);
    Result GetVolume(float* outVolume) const;
    Result SetPaused(bool paused);
    Result GetPaused(bool* outPaused) const;
    Result SetMute(bool mute);
    /// A factor on the playback rate of every channel below the group (groups' pitches multiply down the tree).
    Result SetPitch(float pitch);
    Result GetPitch(float* outPitch) const;
    /// Moves `child` (with everything under it) below this group; a move that would make a cycle is refused.
    Result AddGroup(ChannelGroup* child);
    Result GetParentGroup(ChannelGroup** outParent) const;
    /// Appends the unit to this group's chain (removing it from any chain it was in); the connection out-value
    /// of other kits is not produced here and must be null.
    Result AddDSP(DSP* dsp, void* outConnection);
    /// Makes the kit's reverb unit (System::GetReverbUnit) join this group's mix, with its channels and child
    /// groups, so that it runs through the group's units and volume; it leaves the place it joined before. Only the
    /// master group takes it (it hears every channel's send there); anything else is kErrInvalidParam.
    Result AddInput(DSP* dsp);
    /// A weight the kit's virtual-voice ranking multiplies into the gain of the group's channels.
    Result SetAudibilityFactor(float factor);
    Result GetAudibilityFactor(float* outFactor) const;
    Result GetName(char* outName, int length) const;
    Result GetNumChannels(int* outCount) const;
    /// The channel in use at `index` among the group's own channels (kErrInvalidParam past them).
    Result GetChannel(int index, Channel** outChannel) const;
    /// The group's direct child groups.
    Result GetNumGroups(int* outCount) const;
    Result GetGroup(int index, ChannelGroup** outGroup) const;
    /// An inactive group is left out of the mix with everything below it: its channels do not advance and its
    /// units do not run (a mixer suspends an idle group this way). Active at first.
    Result SetActive(bool active);
    Result GetActive(bool* outActive) const;

private:
    friend class System;
    friend class Channel;
    friend class DSP;

    ChannelGroup(System* system, const char* name) : m_System(system), m_Name(name != nullptr ? name : "") {}
    ~ChannelGroup() = default;
    bool IsAncestorOf(const ChannelGroup* group) const;
    bool IsPausedInChain() const;
    /// The product of this group's pitch and its ancestors'.
    float PitchInChain() const;
    void Detach();

    System* m_System;
    std::string m_Name;
    ChannelGroup* m_Parent = nullptr;
    std::vector<ChannelGroup*> m_Children;
    std::vector<DSP*> m_DSPs;
    std::vector<Channel*> m_MixChannels; // the channels in use in this group, in the system's channel order
    float m_Volume = 1.0f;
    float m_Pitch = 1.0f;
    float m_Audibility = 1.0f;
    bool m_Paused = false;
    bool m_Mute = false;
    bool m_Active = true;
};
} // namespace audiokit
