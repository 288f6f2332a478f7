// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The flare asset (class ID 2241, Korva's own): a texture cut into cells by a layout and a list of elements,
// each one quad of the lens flare a light carries. Saved as "m_FlareTexture", "m_TextureLayout", "m_Elements"
// and "m_UseFog" after the name. Main thread.
#pragma once

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Flares.h"

class Texture;

// A class ID of our own: no other class claims it.
inline constexpr int kFlareClassID = 2241;
inline constexpr int32_t kFlareTextureLayoutCount = 6;

// The stored form of one element: the fields of FlareElement under their saved names.
struct FlareElementRecord
{
    static const char* GetTypeString() { return "FlareElement"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    FlareElement element;
};

class Flare : public NamedObject
{
public:
    explicit Flare(MemLabelId label);
    ~Flare() override;

    const Type* GetType() const override { return TypeOf<Flare>(); }
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    /// Layouts outside 0 to 5 become 0 and negative image indices 0, with one error naming the asset.
    void CheckConsistency() override;

    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    Texture* GetTexture() const;
    void SetTexture(Texture* texture) { m_FlareTexture = texture; }
    int32_t GetTextureLayout() const { return m_TextureLayout; }
    void SetTextureLayout(int32_t layout);
    bool GetUseFog() const { return m_UseFog; }
    void SetUseFog(bool useFog) { m_UseFog = useFog; }
    const dynamic_array<FlareElementRecord>& GetElements() const { return m_Elements; }
    void SetElements(const FlareElement* elements, size_t count);

private:
    PPtr<Texture> m_FlareTexture;
    int32_t m_TextureLayout = 0;
    dynamic_array<FlareElementRecord> m_Elements{kMemRenderer};
    bool m_UseFog = true;
};
static_assert(sizeof(FlareElementRecord) == sizeof(FlareElement));

/// Registers Flare with the type registry. Main thread, before the type registry's numbering.
void RegisterFlareClass();
