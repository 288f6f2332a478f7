// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Controller constants assembled by hand for the tests of the constant's transfers, blend trees and state
// machines, and their binary write and read.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "Runtime/Animation/Kinora/ControllerConstant.h"
#include "Runtime/Animation/Kinora/RuntimeAllocator.h"

namespace KinoraTests
{
/// Record building over one allocator.
class ControllerMaker
{
public:
    explicit ControllerMaker(RuntimeBaseAllocator& allocator) : m_Allocator(allocator) {}

    template <class Record> Record* New() { return kinora::NewControllerRecord<Record>(m_Allocator); }
    template <class T> T* Array(uint32_t count, uint32_t& outCount, OffsetPtr<T>& outArray)
    {
        return kinora::NewControllerArray(m_Allocator, count, outCount, outArray);
    }
    /// Slots filled with new default records.
    template <class Record> OffsetPtr<Record>* Records(uint32_t count, uint32_t& outCount, OffsetPtr<OffsetPtr<Record>>& outArray)
    {
        OffsetPtr<Record>* slots = Array(count, outCount, outArray);
        for (uint32_t i = 0; i < outCount; ++i)
            slots[i].Set(New<Record>());
        return slots;
    }

    kinora::ConditionConstant* Condition(uint32_t mode, uint32_t eventID, float threshold);
    /// A transition with the given conditions (mode, id, threshold triples).
    kinora::TransitionConstant* Transition(uint32_t destination, std::initializer_list<kinora::ConditionConstant> conditions);
    void SetTransitions(kinora::StateConstant& state, std::initializer_list<kinora::TransitionConstant*> transitions);
    void SetAnyStateTransitions(kinora::StateMachineConstant& stateMachine,
                                std::initializer_list<kinora::TransitionConstant*> transitions);
    /// A state playing one leaf of clip `clip` (duration 1) on each of `layers` synchronized layers.
    kinora::StateConstant* ClipState(uint32_t nameID, uint32_t clip, uint32_t layers = 1);
    /// A state machine owning `states`, default state 0, one synchronized layer.
    kinora::StateMachineConstant* StateMachine(std::initializer_list<kinora::StateConstant*> states,
                                               uint32_t synchronizedLayers = 1);
    /// Parameters (ID, kind) laid out by kind in declaration order; defaults 0 / false.
    void SetParameters(kinora::ControllerConstant& constant, std::initializer_list<kinora::ValueConstant> parameters);
    /// One layer per state machine, in order.
    kinora::ControllerConstant* Controller(std::initializer_list<kinora::StateMachineConstant*> stateMachines);

    RuntimeBaseAllocator& Allocator() { return m_Allocator; }

private:
    RuntimeBaseAllocator& m_Allocator;
};

/// A constant of two layers (two state machines) with parameters of every kind, three positions, an entry
/// selector, any-state transitions, and 1D, 2D (freeform) and direct blend trees; clips 0..3.
kinora::ControllerConstant* MakeRichController(RuntimeBaseAllocator& allocator);

std::vector<uint8_t> WriteController(kinora::ControllerConstant& constant, RuntimeBaseAllocator& allocator);
/// A new constant read from `bytes` (after a reserve of `reserve` bytes when not 0).
kinora::ControllerConstant* ReadController(const std::vector<uint8_t>& bytes, kinora::memory::ChainedAllocator& allocator,
                                           uint32_t reserve = 0);
} // namespace KinoraTests
