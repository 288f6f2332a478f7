# The animation runtime's records and mathematics.
list(APPEND KORVA_ANIMATION_SOURCES
  Animation/Kinora/AnimatorMemory.cpp
  Animation/Kinora/AvatarConstant.cpp
  Animation/Kinora/ClipBinding.cpp
  Animation/Kinora/ClipMotion.cpp
  Animation/Kinora/ClipMuscleBuild.cpp
  Animation/Kinora/ClipMuscleConstantTransfer.cpp
  Animation/Kinora/ControllerConstant.cpp
  Animation/Kinora/Human.cpp
  Animation/Kinora/HumanCurveNames.cpp
  Animation/Kinora/HumanPose.cpp
  Animation/Kinora/MotionOutput.cpp
  Animation/Kinora/RuntimeAllocator.cpp
  Animation/Kinora/Skeleton.cpp
  Animation/Kinora/StreamedClip.cpp
  Animation/Kinora/ValueArray.cpp
  Animation/Kinora/ValueArrayBlend.cpp
)
list(APPEND KORVA_ANIMATION_TEST_SOURCES
  Animation/Kinora/Tests/AnimationPlayerLoopTests.cpp
  Animation/Kinora/Tests/AnimatorMemoryTests.cpp
  Animation/Kinora/Tests/AvatarConstantTests.cpp
  Animation/Kinora/Tests/ClipBindingTests.cpp
  Animation/Kinora/Tests/ClipMotionTests.cpp
  Animation/Kinora/Tests/ControllerConstantTests.cpp
  Animation/Kinora/Tests/ControllerTestConstants.cpp
  Animation/Kinora/Tests/HumanCurveNamesTests.cpp
  Animation/Kinora/Tests/HumanPoseTests.cpp
  Animation/Kinora/Tests/HumanTests.cpp
  Animation/Kinora/Tests/KinoraEvaluationTests.cpp
  Animation/Kinora/Tests/MotionOutputTests.cpp
  Animation/Kinora/Tests/RuntimeAllocatorTests.cpp
  Animation/Kinora/Tests/SkeletonTests.cpp
  Animation/Kinora/Tests/StreamedClipTests.cpp
  Animation/Kinora/Tests/ValueArrayBlendTests.cpp
  Animation/Kinora/Tests/ValueArrayTests.cpp
)
