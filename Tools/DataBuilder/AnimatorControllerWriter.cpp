// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tools/DataBuilder/AnimatorControllerWriter.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "Managed/Game/Jumper.h"
#include "Managed/Game/JumperRules.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Kinora/ControllerConstant.h"
#include "Runtime/Animation/Kinora/StateMachine.h"
#include "Runtime/Utilities/CRC32.h"
#include "Tools/DataBuilder/AnimationClipWriter.h"

namespace
{
// Turns the text statements of an animator controller into the controller's constant, and writes
// the jumper's controller as such text. Parsing only collects names and numbers in a description;
// building then resolves the names, so a transition may name a state that a later line declares.
// In the built records, clips and destination states become indices, while parameters are tied
// together by the CRC of their name, and a table from hash to text goes to the controller beside
// the constant. The constant is handed to the controller only once it has passed a consistency
// check, and a failed build leaves the controller released.
uint32_t ControllerWriterHash(const std::string& text)
{
    return CRCDone(CRCFeed(CRCBegin(), text.c_str(), text.size()));
}

bool ControllerWriterNumber(const std::string& word, float& value)
{
    char* end = nullptr;
    value = std::strtof(word.c_str(), &end);
    // The number must fill the whole word: "0.5" passes, while "0.5s" stops at the "s" and is
    // refused. The value is overwritten even on refusal, which does no harm because the callers
    // then drop the record they were filling.
    return !word.empty() && end == word.c_str() + word.size();
}

// Reads option words until the line ends, in whatever order they come. A repeated duration
// replaces the earlier one, while conditions add up: "duration 0.1 if A ifnot B" gives one
// duration and two conditions. On failure the transition is half filled and must be dropped.
// Whether a parameter exists and suits the test is left to MakeTransition.
bool ControllerWriterTransitionOptions(std::istringstream& words, SceneControllerTransition& transition, std::string& reason)
{
    std::string option;
    while (words >> option)
    {
        std::string a;
        std::string b;
        float number = 0;
        if (option == "duration" || option == "offset" || option == "exit")
        {
            if (!(words >> a) || !ControllerWriterNumber(a, number))
            {
                reason = option + " needs a number";
                return false;
            }
            if (option == "duration")
                transition.duration = number;
            else if (option == "offset")
                transition.offset = number;
            else
            {
                // A flag of its own is needed because 0 is a valid exit time and cannot stand for
                // "none".
                transition.hasExitTime = true;
                transition.exitTime = number;
            }
        }
        else if (option == "fixed")
            transition.fixedDuration = true;
        else if (option == "if" || option == "ifnot")
        {
            if (!(words >> a))
            {
                reason = option + " needs a parameter";
                return false;
            }
            // These two tests compare with no number, so the threshold is filled with 0.
            transition.conditions.push_back({option, a, 0});
        }
        else if (option == "greater" || option == "less" || option == "equals" || option == "notequal")
        {
            if (!(words >> a >> b) || !ControllerWriterNumber(b, number))
            {
                reason = option + " needs a parameter and a number";
                return false;
            }
            transition.conditions.push_back({option, a, number});
        }
        else
        {
            reason = "'" + option + "' is no transition option";
            return false;
        }
    }
    return true;
}

/// The records of one constant, requested from the controller's allocator.
class ControllerWriterBuild
{
public:
    // Keeps references to the description and the asset map, so both must outlive the object. The
    // string table grows with every name, so one object serves one build.
    ControllerWriterBuild(AnimatorController& controller, const SceneControllerDescription& description,
                          const std::map<std::string, Object*>& assets)
        : m_Allocator(controller.GetAllocator()), m_Description(description), m_Assets(assets)
    {
    }

    bool Build(kinora::ControllerConstant*& outConstant, dynamic_array<PPtr<AnimationClip>>& outClips, std::string& reason);
    // Not const, so that the caller can move the table out after a successful build.
    std::map<uint32_t, core::string>& Strings() { return m_Strings; }

private:
    template <class Record> Record* New() { return kinora::NewControllerRecord<Record>(m_Allocator); }
    // Callers pass the count and array fields of the owning record, so that both are set in one
    // call, and fill the elements through the returned pointer.
    template <class T> T* Array(uint32_t count, uint32_t& outCount, OffsetPtr<T>& outArray)
    {
        return kinora::NewControllerArray(m_Allocator, count, outCount, outArray);
    }
    uint32_t Name(const std::string& text)
    {
        const uint32_t hash = ControllerWriterHash(text);
        // emplace keeps the entry that is already there, so using a name again changes nothing and
        // gives the same hash. That is how a condition or a blend tree refers to a parameter that
        // FillValues has entered.
        m_Strings.emplace(hash, core::string(text.c_str()));
        return hash;
    }
    bool ClipIndex(const std::string& name, uint32_t& outIndex, std::string& reason) const;
    bool Parameter(const std::string& name, const SceneControllerParameter*& outParameter, std::string& reason) const;
    bool FillValues(kinora::ControllerConstant& constant);
    bool FillState(const SceneControllerLayer& layer, const SceneControllerState& description, kinora::StateConstant& state,
                   std::string& reason);
    kinora::TransitionConstant* MakeTransition(const SceneControllerLayer& layer, const SceneControllerTransition& description,
                                               std::string& reason);

    RuntimeBaseAllocator& m_Allocator;
    const SceneControllerDescription& m_Description;
    const std::map<std::string, Object*>& m_Assets;
    std::map<uint32_t, core::string> m_Strings;
};

// The index is the name's position in the clip list. Build adds one clip per listed name in the
// same order, so it is valid for the controller's clip array too: with "Rest, Jump" in the list,
// "Jump" is 1. A name listed twice gives its first position.
bool ControllerWriterBuild::ClipIndex(const std::string& name, uint32_t& outIndex, std::string& reason) const
{
    const auto found = std::find(m_Description.clips.begin(), m_Description.clips.end(), name);
    if (found == m_Description.clips.end())
    {
        reason = "the clip '" + name + "' is not in the clip list";
        return false;
    }
    outIndex = static_cast<uint32_t>(found - m_Description.clips.begin());
    return true;
}

// The returned pointer refers into the description, which must not change while it is in use.
bool ControllerWriterBuild::Parameter(const std::string& name, const SceneControllerParameter*& outParameter,
                                      std::string& reason) const
{
    for (const SceneControllerParameter& parameter : m_Description.parameters)
        if (parameter.name == name)
        {
            outParameter = &parameter;
            return true;
        }
    reason = "the parameter '" + name + "' is not declared";
    return false;
}

// Stores the parameters in two forms: one entry per parameter in description order, and the
// defaults in a separate array for each value type. An entry's index counts within its own type's
// array: for int, bool, float, trigger the indices are 0, 0, 0 and 1, since triggers share the
// bool array. False means a record could not be allocated, which Build reports as lack of memory.
bool ControllerWriterBuild::FillValues(kinora::ControllerConstant& constant)
{
    kinora::ValueArrayConstant* values = New<kinora::ValueArrayConstant>();
    kinora::ValueArray* defaults = New<kinora::ValueArray>();
    if (values == nullptr || defaults == nullptr)
        return false;
    constant.m_Values.Set(values);
    constant.m_DefaultValues.Set(defaults);
    const uint32_t count = static_cast<uint32_t>(m_Description.parameters.size());
    kinora::ValueConstant* entries = Array(count, values->m_Count, values->m_ValueArray);
    uint32_t floats = 0, ints = 0, bools = 0;
    // Whatever is neither float nor int counts as bool, just as in the last branch of the filling
    // loop; the two must agree or an array would have the wrong length.
    for (const SceneControllerParameter& parameter : m_Description.parameters)
        (parameter.kind == "float" ? floats : parameter.kind == "int" ? ints : bools)++;
    float* floatValues = Array(floats, defaults->m_FloatCount, defaults->m_FloatValues);
    int32_t* intValues = Array(ints, defaults->m_IntCount, defaults->m_IntValues);
    uint8_t* boolValues = Array(bools, defaults->m_BoolCount, defaults->m_BoolValues);
    // The counters start over as the next free position in each array.
    floats = ints = bools = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const SceneControllerParameter& parameter = m_Description.parameters[i];
        kinora::ValueConstant& entry = entries[i];
        entry.m_ID = Name(parameter.name);
        if (parameter.kind == "float")
        {
            entry.m_Type = kinora::kKindFloat;
            entry.m_Index = floats;
            floatValues[floats++] = parameter.value;
        }
        else if (parameter.kind == "int")
        {
            entry.m_Type = kinora::kKindInt;
            entry.m_Index = ints;
            // The default was parsed as a float, and the cast cuts off its fraction: 2.7 becomes
            // 2.
            intValues[ints++] = static_cast<int32_t>(parameter.value);
        }
        else
        {
            entry.m_Type = parameter.kind == "trigger" ? kinora::kKindTrigger : kinora::kKindBool;
            entry.m_Index = bools;
            boolValues[bools++] = parameter.value != 0 ? 1 : 0;
        }
    }
    return true;
}

// Fills one state and its blend tree. A plain state gets a tree with a single leaf for its clip; a
// blend state gets a root driven by a float parameter and one leaf for each clip. On failure the
// state stays half filled, and the whole build is given up.
bool ControllerWriterBuild::FillState(const SceneControllerLayer& layer, const SceneControllerState& description,
                                      kinora::StateConstant& state, std::string& reason)
{
    state.m_NameID = Name(description.name);
    // The path puts the layer before the state, so "Rest" in the layer "Base" is hashed as
    // "Base.Rest", and equal state names in two layers stay apart.
    state.m_PathID = state.m_FullPathID = Name(layer.name + "." + description.name);
    state.m_Loop = description.loop;
    state.m_IKOnFeet = description.footIK;
    state.m_Speed = description.speed;
    // Each state has just one blend tree, at index 0, to go with the synchronized layer count of 1
    // that Build gives each state machine.
    Array(1, state.m_BlendTreeConstantIndexCount, state.m_BlendTreeConstantIndexArray)[0] = 0;
    OffsetPtr<kinora::BlendTreeConstant>* trees = Array(1, state.m_BlendTreeConstantCount, state.m_BlendTreeConstantArray);
    kinora::BlendTreeConstant* tree = New<kinora::BlendTreeConstant>();
    trees[0].Set(tree);
    if (description.blendParameter.empty())
    {
        OffsetPtr<kinora::BlendTreeNodeConstant>* nodes = Array(1, tree->m_NodeCount, tree->m_NodeArray);
        kinora::BlendTreeNodeConstant* leaf = New<kinora::BlendTreeNodeConstant>();
        nodes[0].Set(leaf);
        leaf->m_Duration = 1.0f;
        return ClipIndex(description.clip, leaf->m_ClipID, reason);
    }
    const SceneControllerParameter* parameter = nullptr;
    if (!Parameter(description.blendParameter, parameter, reason))
        return false;
    // The parameter's kind is known only here, because the parser accepts a blend state without
    // looking at its parameter.
    if (parameter->kind != "float")
    {
        reason = "the blend parameter '" + parameter->name + "' is not a float";
        return false;
    }
    const uint32_t children = static_cast<uint32_t>(description.blendClips.size());
    // The tree is a flat array with the root at 0 and child i at i + 1: three clips make four
    // nodes, and the root's child indices are 1, 2 and 3.
    OffsetPtr<kinora::BlendTreeNodeConstant>* nodes = Array(children + 1, tree->m_NodeCount, tree->m_NodeArray);
    kinora::BlendTreeNodeConstant* root = New<kinora::BlendTreeNodeConstant>();
    nodes[0].Set(root);
    root->m_BlendEventID = Name(parameter->name);
    uint32_t* childIndices = Array(children, root->m_ChildCount, root->m_ChildIndices);
    kinora::Blend1dDataConstant* data = New<kinora::Blend1dDataConstant>();
    root->m_Blend1dData.Set(data);
    float* thresholds = Array(children, data->m_ChildCount, data->m_ChildThresholdArray);
    for (uint32_t i = 0; i < children; ++i)
    {
        kinora::BlendTreeNodeConstant* leaf = New<kinora::BlendTreeNodeConstant>();
        nodes[i + 1].Set(leaf);
        childIndices[i] = i + 1;
        // The parser adds a threshold with every clip and refuses descending ones. A description
        // filled by other means must keep both rules, since this loop reads the two lists side by
        // side.
        thresholds[i] = description.blendThresholds[i];
        leaf->m_Duration = 1.0f;
        if (!ClipIndex(description.blendClips[i], leaf->m_ClipID, reason))
            return false;
    }
    return true;
}

// Resolves one transition within its own layer. Returns null with the reason when a state or a
// parameter is unknown or a test does not suit the parameter's kind. The record is not linked to
// its source here; Build does that once it has all transitions of the layer.
kinora::TransitionConstant* ControllerWriterBuild::MakeTransition(const SceneControllerLayer& layer,
                                                                  const SceneControllerTransition& description,
                                                                  std::string& reason)
{
    const auto stateIndex = [&layer](const std::string& name)
    {
        for (size_t i = 0; i < layer.states.size(); ++i)
            if (layer.states[i].name == name)
                return static_cast<int32_t>(i);
        // -1 stands for a name the layer does not have, which is why the index is signed until it
        // has been checked.
        return -1;
    };
    const int32_t destination = stateIndex(description.to);
    // An empty source means any state, so only a source that was given is looked up.
    if (destination < 0 || (!description.from.empty() && stateIndex(description.from) < 0))
    {
        reason = "the transition from '" + (description.from.empty() ? std::string("any state") : description.from) + "' to '" +
                 description.to + "' names a state the layer '" + layer.name + "' does not have";
        return nullptr;
    }
    kinora::TransitionConstant* transition = New<kinora::TransitionConstant>();
    transition->m_DestinationState = static_cast<uint32_t>(destination);
    // For a transition from "Rest" to "Landing" in the layer "Base" the hashed text is "Base.Rest
    // -> Landing"; without a source, "AnyState" takes the place of "Rest".
    transition->m_FullPathID = transition->m_ID = Name(
        layer.name + "." + (description.from.empty() ? std::string("AnyState") : description.from) + " -> " + description.to);
    transition->m_TransitionDuration = description.duration;
    transition->m_TransitionOffset = description.offset;
    transition->m_HasExitTime = description.hasExitTime;
    // Without an exit time the field keeps the value the new record came with.
    if (description.hasExitTime)
        transition->m_ExitTime = description.exitTime;
    transition->m_HasFixedDuration = description.fixedDuration;
    const uint32_t count = static_cast<uint32_t>(description.conditions.size());
    OffsetPtr<kinora::ConditionConstant>* conditions =
        Array(count, transition->m_ConditionConstantCount, transition->m_ConditionConstantArray);
    for (uint32_t i = 0; i < count; ++i)
    {
        const SceneControllerCondition& condition = description.conditions[i];
        const SceneControllerParameter* parameter = nullptr;
        if (!Parameter(condition.parameter, parameter, reason))
            return nullptr;
        const std::string& kind = parameter->kind;
        const bool boolean = kind == "bool" || kind == "trigger";
        // A bool takes if and ifnot, a trigger only if, a float greater and less, and an int
        // greater, less, equals and notequal. So "equals Speed 1" is refused when Speed is a
        // float.
        const bool fits = ((condition.test == "if") && boolean) || (condition.test == "ifnot" && kind == "bool") ||
                          ((condition.test == "greater" || condition.test == "less") && (kind == "float" || kind == "int")) ||
                          ((condition.test == "equals" || condition.test == "notequal") && kind == "int");
        if (!fits)
        {
            reason =
                "the condition '" + condition.test + "' does not apply to the " + kind + " parameter '" + parameter->name + "'";
            return nullptr;
        }
        kinora::ConditionConstant* made = New<kinora::ConditionConstant>();
        // The check above has let through only the six known tests, so the last branch can only be
        // notequal.
        made->m_ConditionMode = condition.test == "if"        ? kinora::kTestIf
                                : condition.test == "ifnot"   ? kinora::kTestIfNot
                                : condition.test == "greater" ? kinora::kTestGreater
                                : condition.test == "less"    ? kinora::kTestLess
                                : condition.test == "equals"  ? kinora::kTestEquals
                                                              : kinora::kTestNotEqual;
        // The same hash that FillValues stored as the parameter's ID; it is what ties the
        // condition to the value.
        made->m_EventID = Name(parameter->name);
        made->m_EventThreshold = condition.threshold;
        conditions[i].Set(made);
    }
    return transition;
}

// Works from the outside in: clips, parameters, then for each layer its states and their
// transitions. outConstant is set only on success, while outClips may already hold entries after a
// failure. Records made before a failure are not undone here; the caller releases the controller.
bool ControllerWriterBuild::Build(kinora::ControllerConstant*& outConstant, dynamic_array<PPtr<AnimationClip>>& outClips,
                                  std::string& reason)
{
    for (const std::string& name : m_Description.clips)
    {
        const auto found = m_Assets.find(name);
        // The map holds the file's objects of various types by name, so the type must be tested
        // before the cast below.
        if (found == m_Assets.end() || found->second == nullptr || !found->second->Is<AnimationClip>())
        {
            reason = "the clip '" + name + "' is not an animation clip of the file";
            return false;
        }
        outClips.push_back(PPtr<AnimationClip>(static_cast<AnimationClip*>(found->second)));
    }
    if (m_Description.layers.empty())
    {
        reason = "a controller needs a layer";
        return false;
    }
    kinora::ControllerConstant* constant = kinora::AllocControllerConstant(m_Allocator);
    if (constant == nullptr || !FillValues(*constant))
    {
        reason = "no memory for the controller constant";
        return false;
    }
    const uint32_t layerCount = static_cast<uint32_t>(m_Description.layers.size());
    // Layers and state machines are made in pairs, and layer l uses machine l.
    OffsetPtr<kinora::LayerConstant>* layers = Array(layerCount, constant->m_LayerCount, constant->m_LayerArray);
    OffsetPtr<kinora::StateMachineConstant>* machines =
        Array(layerCount, constant->m_StateMachineCount, constant->m_StateMachineArray);
    for (uint32_t l = 0; l < layerCount; ++l)
    {
        const SceneControllerLayer& description = m_Description.layers[l];
        if (description.states.empty())
        {
            reason = "the layer '" + description.name + "' has no state";
            return false;
        }
        kinora::LayerConstant* layer = New<kinora::LayerConstant>();
        layers[l].Set(layer);
        layer->m_StateMachineIndex = l;
        layer->m_Binding = Name(description.name);
        // The first layer has full weight, and each further one starts at 0.
        layer->m_DefaultWeight = l == 0 ? 1.0f : 0.0f;
        kinora::StateMachineConstant* machine = New<kinora::StateMachineConstant>();
        machines[l].Set(machine);
        machine->m_SynchronizedLayerCount = 1;
        const uint32_t stateCount = static_cast<uint32_t>(description.states.size());
        OffsetPtr<kinora::StateConstant>* states =
            Array(stateCount, machine->m_StateConstantCount, machine->m_StateConstantArray);
        // The state records must be complete before the transitions are linked, because the link
        // step writes into them.
        for (uint32_t s = 0; s < stateCount; ++s)
        {
            kinora::StateConstant* state = New<kinora::StateConstant>();
            states[s].Set(state);
            if (!FillState(description, description.states[s], *state, reason))
                return false;
        }
        // Transitions by their source, in description order; any-state transitions in their own list.
        std::vector<std::vector<kinora::TransitionConstant*>> bySource(stateCount);
        std::vector<kinora::TransitionConstant*> anyState;
        for (const SceneControllerTransition& transition : description.transitions)
        {
            kinora::TransitionConstant* made = MakeTransition(description, transition, reason);
            if (made == nullptr)
                return false;
            // The source is matched by name against the description, whose order is that of the
            // state records. The parser refuses a second state of the same name in a layer, so a
            // transition lands in one list.
            if (transition.from.empty())
                anyState.push_back(made);
            else
                for (uint32_t s = 0; s < stateCount; ++s)
                    if (description.states[s].name == transition.from)
                        bySource[s].push_back(made);
        }
        // An array is requested at its final length, and how many transitions leave a state is
        // known only after the whole layer has been read; hence the vectors first and the copy
        // here. A state without transitions gets a count of 0.
        const auto link = [this](const std::vector<kinora::TransitionConstant*>& list, uint32_t& count,
                                 OffsetPtr<OffsetPtr<kinora::TransitionConstant>>& array)
        {
            OffsetPtr<kinora::TransitionConstant>* slots = Array(static_cast<uint32_t>(list.size()), count, array);
            for (size_t i = 0; i < list.size(); ++i)
                slots[i].Set(list[i]);
        };
        for (uint32_t s = 0; s < stateCount; ++s)
            link(bySource[s], states[s]->m_TransitionConstantCount, states[s]->m_TransitionConstantArray);
        link(anyState, machine->m_AnyStateTransitionConstantCount, machine->m_AnyStateTransitionConstantArray);
    }
    const char* inconsistency = nullptr;
    // The number of clips is passed along so that the clip references of the constant can be
    // checked against the list that will go with it.
    if (!kinora::IsControllerConstantConsistent(*constant, static_cast<uint32_t>(outClips.size()), &inconsistency))
    {
        reason = std::string("the built constant is not consistent: ") + inconsistency;
        return false;
    }
    outConstant = constant;
    return true;
}
} // namespace

bool IsSceneControllerStatement(const std::string& keyword)
{
    // The parser treats a keyword it does not recognise as a transition, so words must pass this
    // test first, and a new statement has to be added in both places.
    return keyword == "parameter" || keyword == "clips" || keyword == "layer" || keyword == "state" || keyword == "transition" ||
           keyword == "anystate";
}

// Adds one statement to the description. Most statements fill a local record that is added only
// once it is valid, so a refused line leaves nothing behind; only "clips" adds its names one by
// one and may leave some of them. Names used by transitions and blend states are not looked up
// here.
bool ParseSceneControllerStatement(const std::string& keyword, const std::string& rest, SceneControllerDescription& controller,
                                   std::string& reason)
{
    std::istringstream words(rest);
    if (keyword == "parameter")
    {
        SceneControllerParameter parameter;
        std::string value;
        if (!(words >> parameter.name >> parameter.kind) ||
            (parameter.kind != "bool" && parameter.kind != "trigger" && parameter.kind != "int" && parameter.kind != "float"))
        {
            reason = "parameter needs a name and a kind (bool, trigger, int or float)";
            return false;
        }
        // The default may be left out, and the record then keeps its initial value. It must be a
        // number for every kind, so a bool is given as 1 and not as "true".
        if (words >> value && !ControllerWriterNumber(value, parameter.value))
        {
            reason = "the default of '" + parameter.name + "' is not a number";
            return false;
        }
        // Two parameters of one name would share one hash, and a condition could not tell them
        // apart.
        for (const SceneControllerParameter& other : controller.parameters)
            if (other.name == parameter.name)
            {
                reason = "the parameter '" + parameter.name + "' is declared twice";
                return false;
            }
        controller.parameters.push_back(parameter);
        return true;
    }
    if (keyword == "clips")
    {
        std::string name;
        std::istringstream parts(rest);
        while (std::getline(parts, name, ','))
        {
            // Reading the part as a word strips the blanks around it, so "Rest, Jump" gives "Rest"
            // and "Jump". A blank part, as in "Rest,,Jump", holds no word and is refused.
            std::istringstream trimmed(name);
            if (!(trimmed >> name))
            {
                reason = "clips needs names separated by commas";
                return false;
            }
            controller.clips.push_back(name);
        }
        // An empty line never enters the loop, so the list itself is checked. Several "clips"
        // lines add to one list.
        if (controller.clips.empty())
            reason = "clips needs names separated by commas";
        return !controller.clips.empty();
    }
    if (keyword == "layer")
    {
        SceneControllerLayer layer;
        if (!(words >> layer.name))
        {
            reason = "layer needs a name";
            return false;
        }
        controller.layers.push_back(layer);
        return true;
    }
    // States and transitions belong to the layer opened last, so a "layer" line must come before
    // them.
    if (controller.layers.empty())
    {
        reason = keyword + " needs a layer above it";
        return false;
    }
    SceneControllerLayer& layer = controller.layers.back();
    if (keyword == "state")
    {
        SceneControllerState state;
        std::string word;
        if (!(words >> state.name >> word))
        {
            reason = "state needs a name and a clip (or blend)";
            return false;
        }
        // Names must be unique within the layer only; another layer may use them again.
        for (const SceneControllerState& other : layer.states)
            if (other.name == state.name)
            {
                reason = "the state '" + state.name + "' is declared twice";
                return false;
            }
        // The word takes the place of a clip name, so a plain state cannot play a clip called
        // "blend". "state Move blend Speed Walk 0 Run 1" gives the clips Walk and Run with the
        // thresholds 0 and 1.
        if (word == "blend")
        {
            std::string clip, threshold;
            if (!(words >> state.blendParameter))
            {
                reason = "a blend state needs a parameter and clips with thresholds";
                return false;
            }
            // The rest of the line is read as pairs, so a blend state takes no options: a trailing
            // "loop" would count as a clip without a threshold and be refused. Equal thresholds
            // pass, since only a smaller one is an error.
            while (words >> clip)
            {
                float value = 0;
                if (!(words >> threshold) || !ControllerWriterNumber(threshold, value) ||
                    (!state.blendThresholds.empty() && value < state.blendThresholds.back()))
                {
                    reason = "a blend state needs clips with ascending thresholds";
                    return false;
                }
                state.blendClips.push_back(clip);
                state.blendThresholds.push_back(value);
            }
            if (state.blendClips.empty())
            {
                reason = "a blend state needs clips with ascending thresholds";
                return false;
            }
        }
        else
        {
            state.clip = word;
            std::string option;
            while (words >> option)
            {
                std::string value;
                if (option == "loop")
                    state.loop = true;
                else if (option == "nofootik")
                    state.footIK = false;
                else if (option == "speed" && words >> value && ControllerWriterNumber(value, state.speed))
                    continue;
                else
                {
                    reason = "a state takes 'loop', 'nofootik' and 'speed S'";
                    return false;
                }
            }
        }
        layer.states.push_back(state);
        return true;
    }
    SceneControllerTransition transition;
    const bool anyState = keyword == "anystate";
    // An any-state transition leaves its source empty, and that is the mark by which the build
    // recognises it.
    if (!(anyState ? static_cast<bool>(words >> transition.to) : static_cast<bool>(words >> transition.from >> transition.to)))
    {
        reason = anyState ? "anystate needs a destination state" : "transition needs a source and a destination state";
        return false;
    }
    if (!ControllerWriterTransitionOptions(words, transition, reason))
        return false;
    layer.transitions.push_back(transition);
    return true;
}

bool BuildSceneAnimatorController(AnimatorController& controller, const SceneControllerDescription& description,
                                  const std::map<std::string, Object*>& assets, std::string& reason)
{
    // Whatever the controller held is dropped before its allocator is used for the new records. A
    // failed build therefore leaves it empty and does not bring back its former content.
    controller.ReleaseController();
    ControllerWriterBuild build(controller, description, assets);
    kinora::ControllerConstant* constant = nullptr;
    dynamic_array<PPtr<AnimationClip>> clips(kMemDynamicArray);
    if (!build.Build(constant, clips, reason))
    {
        controller.ReleaseController();
        return false;
    }
    controller.SetControllerConstant(constant);
    // Moves the table out of the builder, so nothing may be built with it afterwards.
    controller.SetStrings(std::move(build.Strings()));
    controller.SetAnimationClips(clips);
    return true;
}

std::string GetJumperControllerDescription()
{
    // The jumper sets each phase's bool as the phase starts and clears none but the first trick's (when the second
    // trick takes over), so the states follow one another forward: the start, the catch or the circling, the release,
    // the tricks, the open-out; the landing is entered from any state.
    namespace Pose = KorvaGame::PoseParameters;
    // Each name serves as a parameter, a clip and a state at once. With eight phases and five
    // tricks that makes 13 parameters, and with the rest pose 14 clips and 14 states.
    const std::vector<std::string>& poses = GetJumperPoseClipNames();
    std::string text = std::string("asset AnimatorController ") + kJumperControllerName + "\n";
    for (const std::string& pose : poses)
        text += "parameter " + pose + " bool\n";
    text += std::string("clips ") + kJumperRestPose;
    for (const std::string& pose : poses)
        text += ", " + pose;
    // The rest pose comes first among the states and has no parameter, so no condition leads back
    // to it.
    text += std::string("\nlayer Base\nstate ") + kJumperRestPose + " " + kJumperRestPose + "\n";
    // Only the circling state loops, in line with the loop setting of its clip.
    for (const std::string& pose : poses)
        text += "state " + pose + " " + pose + (pose == Pose::kCircling ? " loop\n" : "\n");
    // Every transition written through this helper blends for 0.1 and takes its conditions as
    // ready text, for example "transition Rest X duration 0.1 if X".
    auto transition = [&text](const std::string& from, const std::string& to, const std::string& conditions)
    { text += "transition " + from + " " + to + " duration 0.1 " + conditions + "\n"; };
    transition(kJumperRestPose, Pose::kPivotStart, std::string("if ") + Pose::kPivotStart);
    // Circling may follow the start pose or come straight from rest, so it does not depend on the
    // start pose having been entered.
    for (const char* from : {kJumperRestPose, Pose::kPivotStart})
        transition(from, Pose::kCircling, std::string("if ") + Pose::kCircling);
    for (const char* from : {Pose::kPivotStart, Pose::kCircling})
        transition(from, Pose::kPivotRelease, std::string("if ") + Pose::kPivotRelease);
    // The mirrored catch has a state of its own, but both catches go on to the same release.
    for (const char* catchPose : {Pose::kBarCatch, Pose::kBarCatchMirrored})
    {
        transition(kJumperRestPose, catchPose, std::string("if ") + catchPose);
        transition(catchPose, Pose::kBarRelease, std::string("if ") + Pose::kBarRelease);
    }
    for (const char* trick : KorvaGame::kTrickNames)
    {
        for (const char* release : {Pose::kBarRelease, Pose::kPivotRelease})
            transition(release, trick, std::string("if ") + trick);
        // Links each trick to every other one, 5 x 4 = 20 transitions. The "ifnot" matters because
        // the bools stay set: with both tricks' bools on and no such condition, the two states
        // would keep switching to each other. As it is, the second trick starts only after the
        // first one's bool has been cleared.
        for (const char* first : KorvaGame::kTrickNames)
            if (std::string_view(first) != trick)
                transition(first, trick, std::string("if ") + trick + " ifnot " + first);
        transition(trick, Pose::kOpenOut, std::string("if ") + Pose::kOpenOut);
    }
    text += std::string("anystate ") + Pose::kLanding + " duration 0.1 if " + Pose::kLanding + "\n\n";
    return text;
}
