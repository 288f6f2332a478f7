# The animation playables (korva_animation_director).
list(APPEND KORVA_ANIMATION_DIRECTOR_SOURCES
  Animation/Director/AnimationClipPlayable.cpp
  Animation/Director/AnimationLayerMixerPlayable.cpp
  Animation/Director/AnimationMixerPlayable.cpp
  Animation/Director/AnimationModule.cpp
  Animation/Director/AnimationPlayable.cpp
  Animation/Director/AnimationPlayableOutput.cpp
  Animation/Director/AnimationStateMachinePlayables.cpp
  Animation/Director/Animator.cpp
  Animation/Director/AnimatorBinding.cpp
  Animation/Director/AnimatorBoundObjects.cpp
  Animation/Director/AnimatorCulling.cpp
  Animation/Director/AnimatorEvaluation.cpp
  Animation/Director/AnimatorHumanEvaluation.cpp
  Animation/Director/AnimatorScriptMessages.cpp
  Animation/Director/AvatarPlayback.cpp
  Animation/Director/AnimatorBindings.cpp
  Animation/Director/AnimatorControllerPlayable.cpp
  Animation/Director/SkinMatrices.cpp
  Animation/Director/StateMachineBehaviourDispatcher.cpp
)
list(APPEND KORVA_ANIMATION_DIRECTOR_TEST_SOURCES
  Animation/Director/Tests/AnimationClipPlayableTests.cpp
  Animation/Director/Tests/AnimationDirectorTestWorld.cpp
  Animation/Director/Tests/AnimationLayerMixerPlayableTests.cpp
  Animation/Director/Tests/AnimationModuleTests.cpp
  Animation/Director/Tests/AnimationPlayableTests.cpp
  Animation/Director/Tests/AnimationStateMachinePlayablesTests.cpp
  Animation/Director/Tests/AnimatorBoundObjectsTests.cpp
  Animation/Director/Tests/AnimatorEvaluationTests.cpp
  Animation/Director/Tests/AnimatorTests.cpp
  Animation/Director/Tests/AnimatorTransformBindingsTests.cpp
  Animation/Director/Tests/AvatarPlaybackTests.cpp
  Animation/Director/Tests/AnimatorControllerPlayableTests.cpp
  Animation/Director/Tests/SkinMatricesTests.cpp
  Animation/Kinora/Tests/ControllerTestConstants.cpp
)
