// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The common base of game objects, components and named assets; adds nothing to Object.
#pragma once

#include "Runtime/BaseClasses/Object.h"

class EditorExtension : public Object
{
public:
    explicit EditorExtension(MemLabelId label) : Object(label) {}
    ~EditorExtension() override = default;

    const Type* GetType() const override { return TypeOf<EditorExtension>(); }

    /// Adds no fields to Object's.
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { Object::Transfer(transfer); }
};
