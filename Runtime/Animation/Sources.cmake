# The animation assets (korva_animation_assets): Motion, RuntimeAnimatorController and the animation clip.
list(APPEND KORVA_ANIMATION_ASSETS_SOURCES
  Animation/AnimationBindingCache.cpp
  Animation/AnimationClip.cpp
  Animation/AnimationClipBuild.cpp
  Animation/AnimationClipEvents.cpp
  Animation/AnimationEventDispatch.cpp
  Animation/AnimationSetBindings.cpp
  Animation/AnimatorController.cpp
  Animation/AnimatorOverrideController.cpp
  Animation/ConstraintComponents.cpp
  Animation/ConstraintManager.cpp
  Animation/ConstraintSolve.cpp
  Animation/Avatar.cpp
  Animation/Motion.cpp
  Animation/PropertyLayout.cpp
  Animation/ScriptFieldBinding.cpp
)
list(APPEND KORVA_ANIMATION_ASSETS_TEST_SOURCES
  Animation/Tests/AnimationAssetTestWorld.cpp
  Animation/Tests/AnimationBindingCacheTests.cpp
  Animation/Tests/AnimationClipBuildTests.cpp
  Animation/Tests/AnimationClipEventsTests.cpp
  Animation/Tests/AnimationClipRecordsTests.cpp
  Animation/Tests/AnimationClipTests.cpp
  Animation/Tests/AnimationClipTransferTests.cpp
  Animation/Tests/AnimationSetBindingsTests.cpp
  Animation/Tests/AnimatorControllerTests.cpp
  Animation/Tests/AnimatorOverrideControllerTests.cpp
  Animation/Tests/ConstraintComponentsTests.cpp
  Animation/Tests/ConstraintManagerTests.cpp
  Animation/Tests/ConstraintSolveTests.cpp
  Animation/Tests/AvatarTests.cpp
  Animation/Kinora/Tests/ControllerTestConstants.cpp
  Animation/Tests/MotionTests.cpp
  Animation/Tests/MuscleClipTransferTests.cpp
  Animation/Tests/PropertyLayoutTests.cpp
)
