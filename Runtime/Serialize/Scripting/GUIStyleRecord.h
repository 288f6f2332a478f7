// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native records behind the managed GUIStyle and RectOffset: plain values that serialization copies into
// and out of the record a managed wrapper points to (its first field after the object header), and their
// serialized layout. The immediate-mode GUI draws with the same records.
//
// Serialized GUIStyle order: "m_Name", the eight states, the four offsets, "m_Font", "m_FontSize",
// "m_FontStyle", "m_Alignment", "m_WordWrap", "m_RichText", pad, "m_TextClipping", "m_ImagePosition",
// "m_ContentOffset", "m_FixedWidth", "m_FixedHeight", "m_StretchWidth", "m_StretchHeight", pad. Memory order
// differs (see the record), and the record's two unserialized floats are never written.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/InstanceID.h"

/// Four integer sides: left, right, top, bottom.
struct RectOffset
{
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;

    bool operator==(const RectOffset&) const = default;

    static const char* GetTypeString() { return "RectOffset"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(left, "m_Left");
        transfer.Transfer(right, "m_Right");
        transfer.Transfer(top, "m_Top");
        transfer.Transfer(bottom, "m_Bottom");
    }
};

/// A style's reference to a texture or a font: an instance ID in the form of a reference pair. JSON has the raw
/// instance ID instead, as {"instanceID": N}, whatever the transfer flags say (a present object without the
/// member reads as 0).
struct GUIStyleObjectReference
{
    InstanceID instanceID = kInstanceIDNone;

    bool operator==(const GUIStyleObjectReference&) const = default;

    static const char* GetTypeString() { return "PPtr<Object>"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        if constexpr (TransferFunction::IsJson())
        {
            InstanceID id = TransferFunction::IsReading() ? kInstanceIDNone : instanceID;
            transfer.Transfer(id, "instanceID");
            instanceID = id;
        }
        else
        {
            TransferReferencePair(instanceID, transfer, kReferenceFieldMetaFlags);
        }
    }
};

/// An engine-object reference of a script field: the reference pair in every kind (JSON included).
struct ScriptObjectReference
{
    InstanceID instanceID = kInstanceIDNone;

    static const char* GetTypeString() { return "PPtr<$>"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferReferencePair(instanceID, transfer, kReferenceFieldMetaFlags);
    }
};

struct GUIStyleState
{
    GUIStyleObjectReference background; // a Texture2D
    ColorRGBAf textColor{0.0f, 0.0f, 0.0f, 1.0f};

    bool operator==(const GUIStyleState&) const = default;

    static const char* GetTypeString() { return "GUIStyleState"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(background, "m_Background", "PPtr<Texture2D>");
        transfer.Transfer(textColor, "m_TextColor");
    }
};

struct GUIStyle
{
    static constexpr int kStateCount = 8;
    static constexpr int kOffsetCount = 4;

    core::string name;
    GUIStyleState states[kStateCount]; // normal, hover, active, focused, on-normal, on-hover, on-active, on-focused
    RectOffset offsets[kOffsetCount];  // border, margin, padding, overflow
    GUIStyleObjectReference font;      // a Font
    float unserialized[2] = {};
    int32_t alignment = 0;
    bool wordWrap = false;
    bool richText = false;
    int32_t textClipping = 0;
    int32_t imagePosition = 0;
    Vector2f contentOffset{0.0f, 0.0f};
    float fixedWidth = 0.0f;
    float fixedHeight = 0.0f;
    int32_t fontSize = 0;
    int32_t fontStyle = 0;
    bool stretchWidth = false;
    bool stretchHeight = false;

    static const char* GetTypeString() { return "GUIStyle"; }
    static constexpr const char* kStateNames[kStateCount] = {"m_Normal",   "m_Hover",   "m_Active",   "m_Focused",
                                                             "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"};
    static constexpr const char* kOffsetNames[kOffsetCount] = {"m_Border", "m_Margin", "m_Padding", "m_Overflow"};

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Align();
        for (int i = 0; i < kStateCount; ++i)
            transfer.Transfer(states[i], kStateNames[i]);
        for (int i = 0; i < kOffsetCount; ++i)
            transfer.Transfer(offsets[i], kOffsetNames[i]);
        transfer.TransferWithTypeString(font, "m_Font", "PPtr<Font>");
        transfer.Transfer(fontSize, "m_FontSize");
        transfer.Transfer(fontStyle, "m_FontStyle");
        transfer.Transfer(alignment, "m_Alignment");
        transfer.Transfer(wordWrap, "m_WordWrap");
        transfer.Transfer(richText, "m_RichText");
        transfer.Align();
        transfer.Transfer(textClipping, "m_TextClipping");
        transfer.Transfer(imagePosition, "m_ImagePosition");
        transfer.Transfer(contentOffset, "m_ContentOffset");
        transfer.Transfer(fixedWidth, "m_FixedWidth");
        transfer.Transfer(fixedHeight, "m_FixedHeight");
        transfer.Transfer(stretchWidth, "m_StretchWidth");
        transfer.Transfer(stretchHeight, "m_StretchHeight");
        transfer.Align();
    }

    /// The nine references in remapping order: the eight state backgrounds, then the font.
    template <class Visit> void ForEachReference(Visit&& visit)
    {
        for (GUIStyleState& state : states)
            visit(state.background.instanceID);
        visit(font.instanceID);
    }
};
