# Sourced by the scripts that build in the AddressSanitizer tree: one tree, configured one way, so that CI's tests
# (scripts/run-tests.sh) and the fuzz harnesses (scripts/run-fuzz.sh) share build/tests-asan. It compiles with clang,
# which compiles the sanitized batches in one half to two thirds of GCC's time, and, like the test executables, the
# libraries in batches of files (KORVA_JUMBO, cmake/KorvaJumbo.cmake). Clang with these sanitizers also builds the
# fuzz harnesses, on demand (Tools/Fuzz).
asan_tree=build/tests-asan

# Configures build/tests-asan; extra arguments go to cmake.
asan_configure() {
  cmake -S . -B "$asan_tree" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
    -DKORVA_SANITIZE=address,undefined -DKORVA_BUILD_TESTS=ON -DKORVA_BUILD_BENCHMARKS=ON -DKORVA_JUMBO=ON "$@"
}
