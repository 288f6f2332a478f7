// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Input/InputAxis.h"

#include <algorithm>

#include "Runtime/Input/InputManager.h"

namespace
{
// Turns input state into axis values. Update first undoes last frame's inversion, then moves the
// value according to the axis type and inverts again; key axes ramp from their previous value,
// while mouse and joystick axes are computed afresh each frame. SetName keeps the name and its
// hash together, so a lookup can compare hashes first.
constexpr uint32_t kFnvOffsetBasis = 0x811C9DC5u;
constexpr uint32_t kFnvPrime = 16777619u;
} // namespace

uint32_t HashAxisName(const char* text, size_t length)
{
    uint32_t hash = kFnvOffsetBasis;
    // The cast keeps bytes from 0x80 up from being sign-extended, which would disturb the upper
    // bits of the hash.
    for (size_t i = 0; i < length; ++i)
        hash = (hash ^ static_cast<uint8_t>(text[i])) * kFnvPrime;
    return hash;
}

InputAxis::InputAxis()
    : descriptiveName(kMemInput), descriptiveNegativeName(kMemInput), positiveKey(0), negativeKey(0), altPositiveKey(0),
      altNegativeKey(0), joyNum(0), type(kAxisTypeKeyOrButton), axis(0), gravity(0.0f), dead(0.001f), sensitivity(0.1f),
      snap(false), invert(false), m_Name(kMemInput), m_NameHash(HashAxisName("", 0)), m_Value(0.0f), m_RawValue(0.0f)
{
}

InputAxis::InputAxis(const char* name) : InputAxis()
{
    SetName(name);
}

void InputAxis::SetName(const char* name)
{
    // Transfer reads straight into m_Name and then passes that string's own buffer here; the test
    // avoids assigning the string from itself, while the hash is still recomputed.
    if (name != m_Name.c_str())
        m_Name.assign(name);
    m_NameHash = HashAxisName(m_Name.c_str(), m_Name.size());
}

void InputAxis::ApplyGravity(float deltaTime)
{
    // Clamping at 0 stops an overshoot: 0.05 with gravity 3 and 0.02 s would reach -0.01 and
    // becomes 0.
    if (gravity != 0.0f && m_Value > 0.0f)
        m_Value = std::max(m_Value - gravity * deltaTime, 0.0f);
    if (m_Value < 0.0f)
        m_Value = std::min(m_Value + gravity * deltaTime, 0.0f);
}

void InputAxis::Update(const InputManager& input, float deltaTime)
{
    // The stored value is the inverted one; undo last frame's inversion before moving it.
    if (invert)
        m_Value = -m_Value;

    switch (type)
    {
    case kAxisTypeJoystickAxis:
    {
        m_RawValue = input.GetJoystickAxis(joyNum, axis);
        // Past the dead zone the remaining range is stretched to 0..1, so the value leaves 0
        // without a jump: with dead 0.19, x = 0.595 gives 0.405 / 0.81 = 0.5.
        const float x = m_RawValue * sensitivity;
        if (x > 1.0f)
            m_Value = 1.0f;
        else if (x < -1.0f)
            m_Value = -1.0f;
        else if (-dead < x && x < dead)
            m_Value = 0.0f;
        else if (x > 0.0f)
            m_Value = (x - dead) / (1.0f - dead);
        else
            m_Value = -((-x - dead) / (1.0f - dead));
        break;
    }
    case kAxisTypeMouseMovement:
        switch (axis)
        {
        case kMouseAxisDeltaX:
            m_RawValue = input.GetMouseDelta().x;
            break;
        case kMouseAxisDeltaY:
            m_RawValue = input.GetMouseDelta().y;
            break;
        case kMouseAxisScrollX:
            m_RawValue = input.GetScrollDelta().x;
            break;
        default:
            m_RawValue = input.GetScrollDelta().y;
            break;
        }
        // The deltas are already per-frame amounts, so neither deltaTime nor a clamp is applied.
        m_Value = m_RawValue * sensitivity;
        break;
    case kAxisTypeKeyOrButton:
    {
        const bool positive = input.IsKeyPressedThisFrame(positiveKey) || input.IsKeyPressedThisFrame(altPositiveKey);
        const bool negative = input.IsKeyPressedThisFrame(negativeKey) || input.IsKeyPressedThisFrame(altNegativeKey);
        m_RawValue = 0.0f;
        if (positive && negative)
            break; // opposing keys hold the value where it is
        if (positive)
        {
            // The snap uses up this frame; the value starts rising from 0 on the next one.
            if (snap && m_Value < 0.0f)
                m_Value = 0.0f;
            else
            {
                // While the value is still negative gravity helps: from -0.5, with both rates 3
                // and 0.02 s, it moves to -0.44 and then to -0.38.
                m_Value += deltaTime * sensitivity;
                if (m_Value < 0.0f)
                    m_Value += deltaTime * gravity;
            }
            m_Value = std::min(m_Value, 1.0f);
            m_RawValue = 1.0f;
        }
        else if (negative)
        {
            if (snap && m_Value > 0.0f)
                m_Value = 0.0f;
            else
            {
                m_Value -= deltaTime * sensitivity;
                if (m_Value > 0.0f)
                    m_Value -= deltaTime * gravity;
            }
            m_Value = std::max(m_Value, -1.0f);
            m_RawValue = -1.0f;
        }
        else
            ApplyGravity(deltaTime);
        break;
    }
    default:
        break;
    }

    if (invert)
    {
        m_Value = -m_Value;
        m_RawValue = -m_RawValue;
    }
}
