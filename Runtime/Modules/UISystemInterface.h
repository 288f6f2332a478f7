// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The canvas UI system as the engine below it sees it: one process-wide slot (SetUISystemInterface) that the
// canvas manager fills when it is created. Not copyable. Main thread.
#pragma once

class IUISystem
{
public:
    IUISystem() = default;
    IUISystem(const IUISystem&) = delete;
    IUISystem& operator=(const IUISystem&) = delete;
    /// The system itself; does no work.
    virtual IUISystem* GetUISystem() { return this; }
    virtual ~IUISystem() = default;
};
