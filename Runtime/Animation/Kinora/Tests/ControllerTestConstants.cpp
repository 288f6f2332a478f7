// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Kinora/Tests/ControllerTestConstants.h"

#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/Tests/TransferTestSupport.h"

namespace KinoraTests
{
using namespace kinora;

// Builds controller constants by hand out of records from one allocator, and carries a finished
// constant through binary write and read. Records are linked from the leaves up: conditions into
// transitions, transitions and blend trees into states, states into state machines, and Controller
// lays one layer over each machine. The builder functions return raw pointers that stay without a
// parent until stored in some slot. SetParameters needs the constant from Controller and must run
// before anything touches its default values. MakeRichController follows this whole path, and
// WriteController and ReadController use the same Transfer in opposite directions.
ConditionConstant* ControllerMaker::Condition(uint32_t mode, uint32_t eventID, float threshold)
{
    ConditionConstant* condition = New<ConditionConstant>();
    condition->m_ConditionMode = mode;
    condition->m_EventID = eventID;
    condition->m_EventThreshold = threshold;
    return condition;
}

// The conditions passed in are only templates. Each one is copied field by field into a new record
// from the allocator, because the list's temporaries end with the caller's expression while the
// transition lives on.
TransitionConstant* ControllerMaker::Transition(uint32_t destination, std::initializer_list<ConditionConstant> conditions)
{
    TransitionConstant* transition = New<TransitionConstant>();
    transition->m_DestinationState = destination;
    // Array stores the count and the array in the two fields passed by reference and returns the
    // first slot, so the loop below only has to fill the slots.
    OffsetPtr<ConditionConstant>* slots = Array(static_cast<uint32_t>(conditions.size()), transition->m_ConditionConstantCount,
                                                transition->m_ConditionConstantArray);
    uint32_t i = 0;
    for (const ConditionConstant& c : conditions)
        slots[i++].Set(Condition(c.m_ConditionMode, c.m_EventID, c.m_EventThreshold));
    return transition;
}

// Links the given records themselves and copies nothing, unlike the conditions in Transition. List
// order becomes array order, which MakeRichController relies on when it reaches back for
// transition 0 of the idle state.
void ControllerMaker::SetTransitions(StateConstant& state, std::initializer_list<TransitionConstant*> transitions)
{
    OffsetPtr<TransitionConstant>* slots =
        Array(static_cast<uint32_t>(transitions.size()), state.m_TransitionConstantCount, state.m_TransitionConstantArray);
    uint32_t i = 0;
    for (TransitionConstant* t : transitions)
        slots[i++].Set(t);
}

// Works like SetTransitions, but the records hang on the state machine instead of on one state, so
// their destination is the only state they name.
void ControllerMaker::SetAnyStateTransitions(StateMachineConstant& stateMachine,
                                             std::initializer_list<TransitionConstant*> transitions)
{
    OffsetPtr<TransitionConstant>* slots =
        Array(static_cast<uint32_t>(transitions.size()), stateMachine.m_AnyStateTransitionConstantCount,
              stateMachine.m_AnyStateTransitionConstantArray);
    uint32_t i = 0;
    for (TransitionConstant* t : transitions)
        slots[i++].Set(t);
}

// The three IDs are consecutive numbers from nameID on: 100 gives 100, 101 and 102. Name IDs of
// states in one controller therefore have to be at least 3 apart to keep all IDs distinct.
StateConstant* ControllerMaker::ClipState(uint32_t nameID, uint32_t clip, uint32_t layers)
{
    StateConstant* state = New<StateConstant>();
    state->m_NameID = nameID;
    state->m_PathID = nameID + 1;
    state->m_FullPathID = nameID + 2;
    int32_t* indices = Array(layers, state->m_BlendTreeConstantIndexCount, state->m_BlendTreeConstantIndexArray);
    OffsetPtr<BlendTreeConstant>* trees = Records(1, state->m_BlendTreeConstantCount, state->m_BlendTreeConstantArray);
    // The index array has one entry per synchronized layer, but only one tree is made, so each
    // layer points at tree 0. With two layers the indices are {0, 0}.
    for (uint32_t i = 0; i < layers; ++i)
        indices[i] = 0;
    BlendTreeConstant& tree = *trees[0];
    // The tree has a single node that is root and leaf at once. Callers wanting a blend replace
    // this node array, as MakeRichController does.
    OffsetPtr<BlendTreeNodeConstant>* nodes = Records(1, tree.m_NodeCount, tree.m_NodeArray);
    nodes[0]->m_ClipID = clip;
    nodes[0]->m_Duration = 1.0f;
    return state;
}

StateMachineConstant* ControllerMaker::StateMachine(std::initializer_list<StateConstant*> states, uint32_t synchronizedLayers)
{
    StateMachineConstant* stateMachine = New<StateMachineConstant>();
    OffsetPtr<StateConstant>* slots =
        Array(static_cast<uint32_t>(states.size()), stateMachine->m_StateConstantCount, stateMachine->m_StateConstantArray);
    uint32_t i = 0;
    for (StateConstant* s : states)
        slots[i++].Set(s);
    // The count is stored as given. The states' index arrays get their size separately, from the
    // layers argument of ClipState.
    stateMachine->m_SynchronizedLayerCount = synchronizedLayers;
    return stateMachine;
}

// Gives each parameter an index within the value array of its kind, ignoring any m_Index passed
// in. For the kinds float, float, trigger, int, bool, the indices are 0, 1, 0, 0, 1, since trigger
// and bool count together. The defaults get one array per counter, so an index here is valid in
// the matching array there.
void ControllerMaker::SetParameters(ControllerConstant& constant, std::initializer_list<ValueConstant> parameters)
{
    ValueArrayConstant* values = New<ValueArrayConstant>();
    ValueArray* defaults = New<ValueArray>();
    ValueConstant* entries = Array(static_cast<uint32_t>(parameters.size()), values->m_Count, values->m_ValueArray);
    uint32_t floats = 0, ints = 0, bools = 0, positions = 0;
    uint32_t i = 0;
    for (const ValueConstant& p : parameters)
    {
        ValueConstant& e = entries[i++];
        e.m_ID = p.m_ID;
        e.m_Type = p.m_Type;
        switch (p.m_Type)
        {
        case kKindFloat:
            e.m_Index = floats++;
            break;
        case kKindInt:
            e.m_Index = ints++;
            break;
        case kKindPosition:
            e.m_Index = positions++;
            break;
        // Bools and triggers both end up here and share one counter and one value array.
        default:
            e.m_Index = bools++;
            break;
        }
    }
    // The arrays can only be made after the loop, when the running indices have become the totals
    // for each kind.
    Array(floats, defaults->m_FloatCount, defaults->m_FloatValues);
    Array(ints, defaults->m_IntCount, defaults->m_IntValues);
    Array(bools, defaults->m_BoolCount, defaults->m_BoolValues);
    Array(positions, defaults->m_PositionCount, defaults->m_PositionValues);
    constant.m_Values.Set(values);
    constant.m_DefaultValues.Set(defaults);
}

// Layer i always refers to machine i, with full weight. The parameters are not set here; that is
// left to SetParameters.
ControllerConstant* ControllerMaker::Controller(std::initializer_list<StateMachineConstant*> stateMachines)
{
    ControllerConstant* constant = AllocControllerConstant(m_Allocator);
    const uint32_t count = static_cast<uint32_t>(stateMachines.size());
    OffsetPtr<StateMachineConstant>* machines = Array(count, constant->m_StateMachineCount, constant->m_StateMachineArray);
    OffsetPtr<LayerConstant>* layers = Records(count, constant->m_LayerCount, constant->m_LayerArray);
    uint32_t i = 0;
    for (StateMachineConstant* s : stateMachines)
    {
        machines[i].Set(s);
        layers[i]->m_StateMachineIndex = i;
        layers[i]->m_DefaultWeight = 1.0f;
        ++i;
    }
    return constant;
}

// Each state starts as a one-leaf state from ClipState. Three of them then get a new array of
// three nodes, in which node 0 is the root and nodes 1 and 2 are its leaves.
ControllerConstant* MakeRichController(RuntimeBaseAllocator& allocator)
{
    ControllerMaker make(allocator);
    StateConstant* idle = make.ClipState(100, 0);
    StateConstant* blend1d = make.ClipState(200, 1);
    StateConstant* blend2d = make.ClipState(300, 2);
    StateConstant* direct = make.ClipState(400, 3);
    idle->m_Loop = true;
    idle->m_Speed = 1.5f;

    // A 1D node over clips 0 and 1 at thresholds 0 and 1 of parameter 11.
    BlendTreeConstant& tree1 = *blend1d->m_BlendTreeConstantArray[0];
    OffsetPtr<BlendTreeNodeConstant>* nodes1 = make.Records(3, tree1.m_NodeCount, tree1.m_NodeArray);
    nodes1[0]->m_BlendEventID = 11;
    // Child indices are positions in this tree's node array, not clip numbers, so the root's
    // children are nodes 1 and 2.
    uint32_t* children1 = make.Array(2, nodes1[0]->m_ChildCount, nodes1[0]->m_ChildIndices);
    children1[0] = 1;
    children1[1] = 2;
    Blend1dDataConstant* data1 = make.New<Blend1dDataConstant>();
    float* thresholds = make.Array(2, data1->m_ChildCount, data1->m_ChildThresholdArray);
    // Only the second threshold is written. The first relies on Array handing out zeroed elements.
    thresholds[1] = 1.0f;
    nodes1[0]->m_Blend1dData.Set(data1);
    nodes1[1]->m_ClipID = 0;
    nodes1[1]->m_Duration = 1.0f;
    nodes1[2]->m_ClipID = 1;
    nodes1[2]->m_Duration = -2.0f;
    nodes1[2]->m_Mirror = true;

    // A freeform 2D node over two children with neighbour lists.
    BlendTreeConstant& tree2 = *blend2d->m_BlendTreeConstantArray[0];
    OffsetPtr<BlendTreeNodeConstant>* nodes2 = make.Records(3, tree2.m_NodeCount, tree2.m_NodeArray);
    nodes2[0]->m_BlendType = 2;
    nodes2[0]->m_BlendEventID = 11;
    nodes2[0]->m_BlendEventYID = 12;
    uint32_t* children2 = make.Array(2, nodes2[0]->m_ChildCount, nodes2[0]->m_ChildIndices);
    children2[0] = 1;
    children2[1] = 2;
    Blend2dDataConstant* data2 = make.New<Blend2dDataConstant>();
    Vector2f* positions = make.Array(2, data2->m_ChildCount, data2->m_ChildPositionArray);
    positions[0] = Vector2f(1.0f, 0.0f);
    positions[1] = Vector2f(0.0f, 1.0f);
    // The magnitudes are the lengths of the child positions; (1, 0) and (0, 1) both have length 1.
    float* magnitudes = make.Array(2, data2->m_ChildMagnitudeCount, data2->m_ChildMagnitudeArray);
    magnitudes[0] = magnitudes[1] = 1.0f;
    // The pair tables have one entry for each ordered pair of children, 2 x 2 = 4. Entries 1 and 2
    // are the same pair in its two orders, hence the opposite angles of a quarter turn; entries 0
    // and 3 pair a child with itself and stay zero.
    Vector2f* pairs = make.Array(4, data2->m_ChildPairVectorCount, data2->m_ChildPairVectorArray);
    pairs[1] = Vector2f(-1.5707964f, 0.0f); // child 1 against child 0: the angle from one to the other
    pairs[2] = Vector2f(1.5707964f, 0.0f);
    float* inverses = make.Array(4, data2->m_ChildPairAvgMagInvCount, data2->m_ChildPairAvgMagInvArray);
    // The average magnitude of the pair is (1 + 1) / 2 = 1, and so is its inverse. It does not
    // depend on the order, so both entries are equal.
    inverses[1] = inverses[2] = 1.0f;
    // Neighbours are numbered as children, from 0, and not as nodes: child 0 has child 1 as its
    // only neighbour and the other way round.
    MotionNeighborList* lists = make.Array(2, data2->m_ChildNeighborListCount, data2->m_ChildNeighborListArray);
    make.Array(1, lists[0].m_Count, lists[0].m_NeighborArray)[0] = 1;
    make.Array(1, lists[1].m_Count, lists[1].m_NeighborArray)[0] = 0;
    nodes2[0]->m_Blend2dData.Set(data2);
    nodes2[1]->m_ClipID = 2;
    nodes2[2]->m_ClipID = 3;
    nodes2[1]->m_Duration = nodes2[2]->m_Duration = 1.0f;

    // A direct node over two children by parameters 11 and 12, normalised.
    BlendTreeConstant& tree3 = *direct->m_BlendTreeConstantArray[0];
    OffsetPtr<BlendTreeNodeConstant>* nodes3 = make.Records(3, tree3.m_NodeCount, tree3.m_NodeArray);
    nodes3[0]->m_BlendType = 4;
    uint32_t* children3 = make.Array(2, nodes3[0]->m_ChildCount, nodes3[0]->m_ChildIndices);
    children3[0] = 1;
    children3[1] = 2;
    BlendDirectDataConstant* data3 = make.New<BlendDirectDataConstant>();
    // Entry k names the parameter that weights child k, so this array must be as long as the
    // root's child list.
    uint32_t* ids = make.Array(2, data3->m_ChildCount, data3->m_ChildBlendEventIDArray);
    ids[0] = 11;
    ids[1] = 12;
    data3->m_NormalizedBlendValues = true;
    nodes3[0]->m_BlendDirectData.Set(data3);
    nodes3[1]->m_ClipID = 0;
    nodes3[2]->m_ClipID = 3;
    nodes3[1]->m_Duration = nodes3[2]->m_Duration = 1.0f;

    // The first destination is selector 0 of the machine, marked by the encoding offset, while the
    // second is the plain state index 3, the direct state. Each condition triple is mode,
    // parameter ID and threshold.
    make.SetTransitions(*idle, {make.Transition(kSelectorStateEncoding + 0, {{3, 11, 0.5f}}), make.Transition(3, {{1, 13, 0}})});
    // Transition takes only a destination and conditions, so other fields are set afterwards
    // through the state's array.
    idle->m_TransitionConstantArray[0]->m_HasExitTime = true;
    idle->m_TransitionConstantArray[0]->m_InterruptionSource = 3;
    StateMachineConstant* base = make.StateMachine({idle, blend1d, blend2d, direct});
    make.SetAnyStateTransitions(*base, {make.Transition(0, {{6, 14, 3.0f}})});
    // This machine needs a selector at index 0, because the first transition out of idle leads to
    // it.
    OffsetPtr<SelectorStateConstant>* selectors =
        make.Records(1, base->m_SelectorStateConstantCount, base->m_SelectorStateConstantArray);
    selectors[0]->m_IsEntry = true;
    selectors[0]->m_FullPathID = 77;
    OffsetPtr<SelectorTransitionConstant>* choices =
        make.Records(2, selectors[0]->m_TransitionConstantCount, selectors[0]->m_TransitionConstantArray);
    choices[0]->m_Destination = 1;
    // Array returns the slots, so the single slot can be filled in place. The second choice gets
    // no condition.
    make.Array(1, choices[0]->m_ConditionConstantCount, choices[0]->m_ConditionConstantArray)[0].Set(make.Condition(4, 12, 0.0f));
    choices[1]->m_Destination = 2;

    StateMachineConstant* upper = make.StateMachine({make.ClipState(500, 2)});
    ControllerConstant* constant = make.Controller({base, upper});
    // Layer 1 belongs to the upper machine, because Controller numbers layers in the order of its
    // list.
    LayerConstant& layer1 = *constant->m_LayerArray[1];
    layer1.m_LayerBlendingMode = 1;
    layer1.m_BodyMask.m_Words[0] = 1;
    layer1.m_BodyMask.m_Words[2] = 3;
    layer1.m_IKPass = false;
    SkeletonMask* mask = make.New<SkeletonMask>();
    SkeletonMaskElement* elements = make.Array(2, mask->m_Count, mask->m_Data);
    elements[0] = {123, 0.5f};
    elements[1] = {456, 1.0f};
    layer1.m_SkeletonMask.Set(mask);

    make.SetParameters(*constant, {{11, kKindFloat, 0},
                                   {12, kKindFloat, 0},
                                   {13, kKindTrigger, 0},
                                   {14, kKindInt, 0},
                                   {15, kKindBool, 0},
                                   {16, kKindPosition, 0},
                                   {17, kKindPosition, 0},
                                   {18, kKindPosition, 0}});
    // The indices here are those SetParameters gave out. Float 0 is parameter 11 and int 0 is
    // parameter 14, but bool 1 is parameter 15, because trigger 13 came first and took slot 0.
    ValueArray& defaults = *constant->m_DefaultValues;
    defaults.m_FloatValues[0] = 0.25f;
    defaults.m_IntValues[0] = 7;
    defaults.m_BoolValues[1] = 1;
    // The bound must match the three position parameters above. They become (0, 2, 3), (1, 2, 3)
    // and (2, 2, 3).
    for (uint32_t i = 0; i < 3; ++i)
        defaults.m_PositionValues[i] = float4(static_cast<float>(i), 2.0f, 3.0f, 0.0f);
    return constant;
}

// The constant is not const because Transfer is the same function that fills a constant when
// reading.
std::vector<uint8_t> WriteController(ControllerConstant& constant, RuntimeBaseAllocator& allocator)
{
    BlockMemoryCacheWriter memory(kMemSerialization);
    BinaryWriteTransfer writer;
    writer.SetUserAllocator(&allocator);
    writer.GetStream().Init(memory);
    constant.Transfer(writer);
    // The stream is finished before the bytes are collected, so that they cover the whole write.
    writer.GetStream().Finish();
    return WrittenBytes(memory);
}

// The result and what it points to come from the allocator, which therefore has to outlive it. The
// reserve comes before the first allocation so that it covers the root record too.
ControllerConstant* ReadController(const std::vector<uint8_t>& bytes, memory::ChainedAllocator& allocator, uint32_t reserve)
{
    if (reserve != 0)
        allocator.Reserve(reserve);
    ControllerConstant* constant = AllocControllerConstant(allocator);
    // The source has to live until the reader's stream has ended, since the stream takes its data
    // from the provider.
    BlockedBytes source(bytes, 256);
    BinaryReadTransfer reader;
    reader.SetUserAllocator(&allocator);
    reader.GetStream().Init(source.Provider(), 0, bytes.size());
    constant->Transfer(reader);
    reader.GetStream().End();
    return constant;
}
} // namespace KinoraTests
