// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/BaseClasses/RootMotionMessages.h"

#include "Runtime/BaseClasses/TypeRegistry.h"

// Defines the two root motion messages; the built-in one declares an argument type, while the
// other carries the script-related options instead.
MessageDescriptor kOnAnimatorMoveBuiltin("OnAnimatorMoveBuiltin", kMessageOptionNone, TypeOf<NonObjectType::RootMotionData>());
MessageDescriptor kOnAnimatorMove("OnAnimatorMove", kMessageSendToScripts | kMessageScriptsOnlyWhenEnabled | kMessageHasMaskBit);
