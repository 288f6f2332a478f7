// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/CloudWebServices/Public/DispatchBackoff.h"

namespace CloudWebService
{
static constexpr uint32_t kDispatchDefaultDelay = 60;

bool IsBatchDelivered(uint32_t responseCode, bool transferFailed)
{
    if (responseCode == 408 || responseCode == 429)
        return false;
    if (responseCode >= 400 && responseCode <= 499)
        return true;
    return !transferFailed && responseCode < 500;
}

uint32_t DispatchBackoff::OnFailure(const dynamic_array<int32_t>& delays, uint32_t nowSeconds)
{
    uint64_t index = m_Index.load();
    if (index + 1 < delays.size())
        ++index;
    m_Index.store(index);
    const uint32_t delay = delays.empty() ? kDispatchDefaultDelay : static_cast<uint32_t>(delays[index]);
    Wait(delay, nowSeconds);
    return delay;
}

void DispatchBackoff::OnDelivered()
{
    m_Delay.store(0);
    m_Index.store(0);
}

void DispatchBackoff::Reset(const dynamic_array<int32_t>& delays)
{
    m_Index.store(0);
    if (m_Delay.load() != 0)
        m_Delay.store(delays.empty() ? kDispatchDefaultDelay : static_cast<uint32_t>(delays[0]));
}

bool DispatchBackoff::TakeDue(uint32_t nowSeconds)
{
    const uint32_t delay = m_Delay.load();
    if (delay == 0 || static_cast<int32_t>(nowSeconds - m_FailureTime.load()) < static_cast<int32_t>(delay))
        return false;
    m_Delay.store(0);
    return true;
}

void DispatchBackoff::Wait(uint32_t seconds, uint32_t nowSeconds)
{
    m_FailureTime.store(nowSeconds);
    m_Delay.store(seconds);
}
} // namespace CloudWebService
