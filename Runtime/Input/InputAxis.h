// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// One named input axis: keys or buttons that push its value towards +1 or -1 and gravity that pulls it back,
// a mouse quantity, or a joystick axis with a dead zone. Scripts read axes by name through the input manager,
// which owns them and updates each once per frame. Main thread.
#pragma once

#include <cstdint>

#include "Runtime/Input/KeyNameTable.h"
#include "Runtime/Utilities/BasicString.h"

class InputManager;

enum InputAxisType : int32_t
{
    kAxisTypeKeyOrButton = 0,
    kAxisTypeMouseMovement = 1,
    kAxisTypeJoystickAxis = 2,
};

// Which mouse quantity a mouse-movement axis follows (its `axis` field).
enum MouseAxis : int32_t
{
    kMouseAxisDeltaX = 0,
    kMouseAxisDeltaY = 1,
    kMouseAxisScrollY = 2, // also every value not listed here
    kMouseAxisScrollX = 3,
};

class InputAxis
{
public:
    static constexpr int kSerializeVersion = 3;

    /// A key axis without keys: gravity 0, dead 0.001, sensitivity 0.1, no snap or inversion.
    InputAxis();
    explicit InputAxis(const char* name);

    /// Sets the name and its hash.
    void SetName(const char* name);
    const core::string& GetName() const { return m_Name; }
    /// FNV-1a of the name's bytes, kept in step with the name.
    uint32_t GetNameHash() const { return m_NameHash; }

    /// Advances the axis by one frame of `deltaTime` seconds from the manager's key, mouse and joystick state.
    void Update(const InputManager& input, float deltaTime);
    /// Moves a positive value down and a negative one up by gravity x `deltaTime`, stopping at 0.
    void ApplyGravity(float deltaTime);
    /// Value and raw value := 0.
    void ResetValues() { m_Value = m_RawValue = 0.0f; }

    float GetValue() const { return m_Value; }
    float GetRawValue() const { return m_RawValue; }

    /// The serialized axis: keys as names, then the tuning, 4-byte alignment, then type, axis and joystick.
    static const char* GetTypeString() { return "InputAxis"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    core::string descriptiveName;
    core::string descriptiveNegativeName;
    int32_t positiveKey;
    int32_t negativeKey;
    int32_t altPositiveKey;
    int32_t altNegativeKey;
    int32_t joyNum; // 0 any joystick, 1..16 that joystick
    int32_t type;   // InputAxisType
    int32_t axis;   // which mouse quantity (MouseAxis) or joystick axis
    float gravity;
    float dead;
    float sensitivity;
    bool snap;   // pushing against the value's sign jumps it to 0 first
    bool invert; // the value is negated after each update

private:
    template <class TransferFunction> void TransferKey(TransferFunction& transfer, int32_t& key, const char* name);

    core::string m_Name;
    uint32_t m_NameHash;
    float m_Value;
    float m_RawValue;
};

/// FNV-1a, 32 bits, over the bytes of `text`.
uint32_t HashAxisName(const char* text, size_t length);

// Keys are stored by name, so that data keeps its meaning if codes move; unknown names read as no key.
template <class TransferFunction> void InputAxis::TransferKey(TransferFunction& transfer, int32_t& key, const char* name)
{
    core::string keyName(KeyToString(key), kMemInput);
    transfer.Transfer(keyName, name);
    if constexpr (TransferFunction::IsReading())
        key = StringToKey(keyName);
}

template <class TransferFunction> void InputAxis::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kSerializeVersion);
    transfer.Transfer(m_Name, "m_Name");
    if constexpr (TransferFunction::IsReading())
        SetName(m_Name.c_str());
    transfer.Transfer(descriptiveName, "descriptiveName");
    transfer.Transfer(descriptiveNegativeName, "descriptiveNegativeName");
    TransferKey(transfer, negativeKey, "negativeButton");
    TransferKey(transfer, positiveKey, "positiveButton");
    TransferKey(transfer, altNegativeKey, "altNegativeButton");
    TransferKey(transfer, altPositiveKey, "altPositiveButton");
    transfer.Transfer(gravity, "gravity");
    transfer.Transfer(dead, "dead");
    transfer.Transfer(sensitivity, "sensitivity");
    transfer.Transfer(snap, "snap");
    transfer.Transfer(invert, "invert");
    transfer.Align();
    transfer.Transfer(type, "type");
    transfer.Transfer(axis, "axis");
    transfer.Transfer(joyNum, "joyNum");
}
