// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Shared by the input field's files only: the managed methods the field calls, the managed classes of its
// events and validator (found at registration), and conversions between managed and UTF-16 text.
#pragma once

#include <string>

struct VelmirClass;
struct VelmirMethod;
struct VelmirString;

namespace KorvaUI
{
struct InputSource;

struct InputFieldMethods
{
    const VelmirMethod* refreshLabel = nullptr;
    const VelmirMethod* queueCursorRebuild = nullptr;
    const VelmirMethod* refreshCursorMaterial = nullptr;
    const VelmirMethod* appendChar = nullptr;
    const VelmirMethod* appendText = nullptr;
    const VelmirMethod* handleDeselect = nullptr;
    const VelmirMethod* labelSetContent = nullptr;
    const VelmirMethod* handleSelect = nullptr;
};
extern InputFieldMethods s_InputFieldMethods;
extern VelmirClass* s_InputFieldValidatorClass;
extern VelmirClass* s_InputFieldEditEndClass;
extern VelmirClass* s_InputFieldValueChangedClass;

/// The characters of a managed string; empty for null.
std::u16string InputFieldText(const VelmirString* text);
/// A new managed string of `text`.
VelmirString* InputFieldString(const std::u16string& text);
/// The input source of the current event system's active module; null without one.
InputSource* InputFieldSource();
} // namespace KorvaUI
