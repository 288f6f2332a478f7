# The animation assets (korva_animation_assets): Motion, RuntimeAnimatorController and the animation clip.
list(APPEND KORVA_ANIMATION_ASSETS_SOURCES
  Animation/AnimatedValueWriters.cpp
  Animation/AnimationBindingCache.cpp
  Animation/AnimationClip.cpp
  Animation/AnimationClipBuild.cpp
  Animation/AnimationClipEvents.cpp
  Animation/AnimationSetBindings.cpp
  Animation/AnimatorController.cpp
  Animation/AnimatorTransformBindings.cpp
  Animation/Avatar.cpp
  Animation/Motion.cpp
  Animation/PropertyLayout.cpp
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
  Animation/Tests/AvatarTests.cpp
  Animation/Kinora/Tests/ControllerTestConstants.cpp
  Animation/Tests/MotionTests.cpp
  Animation/Tests/MuscleClipTransferTests.cpp
  Animation/Tests/PropertyLayoutTests.cpp
)
