// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A processing unit made from a description: its process callback runs over the buffer of the channel group
// whose chain holds it (or, for PlayDSP, produces a channel's signal from silence). Owned by the system;
// Release frees it after taking it out of every chain.
#pragma once

#include "Platform/AudioKit/KitTypes.h"

namespace audiokit
{
class DSP
{
public:
    /// Takes the unit out of its chain and frees it; a channel playing it is stopped first. Main thread.
    Result Release();
    /// Takes the unit out of the chain it is in (nothing when it is in none).
    Result Remove();
    /// A bypassed unit passes its input on unchanged.
    Result SetBypass(bool bypass);
    Result GetBypass(bool* outBypass) const;
    /// An inactive unit is skipped entirely, as if bypassed.
    Result SetActive(bool active);
    Result GetActive(bool* outActive) const;
    /// The gain of the unit's input connection: what reaches the unit is its chain's signal times this (1 at first).
    Result SetInputMix(float gain);
    Result GetInputMix(float* outGain) const;
    /// A unit in a group's chain passes on wet x its output + dry x its input (1 and 0 at first): a wet/dry blend.
    Result SetWetDryMix(float wet, float dry);
    Result SetUserData(void* userData);
    Result GetUserData(void** outUserData) const;
    /// The description's name (at most 32 bytes with the terminator).
    Result GetInfo(char* outName) const;
    /// The description's reset and set-position calls.
    Result Reset();
    Result SetPosition(unsigned position);
    /// Parameter calls: kErrInvalidParam for an index outside the description's parameters, else the
    /// description's call (which may run on any thread the caller uses).
    Result GetNumParameters(int* outCount) const;
    Result GetParameterInfo(int index, DSPParameterDescription* outDescription) const;
    Result SetParameterFloat(int index, float value);
    Result GetParameterFloat(int index, float* outValue, char* outValueText);

private:
    friend class System;
    friend class ChannelGroup;
    friend class Channel;

    DSP(System* system, const DSPDescription& description) : m_System(system), m_Description(description) {}
    ~DSP() = default;

    System* m_System;
    DSPDescription m_Description;
    ChannelGroup* m_Group = nullptr;
    Channel* m_Channel = nullptr;
    bool m_Bypass = false;
    bool m_Active = true;
    float m_InputMix = 1.0f;
    float m_WetMix = 1.0f;
    float m_DryMix = 0.0f;
};
} // namespace audiokit
