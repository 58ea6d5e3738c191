// Whether this is AddressSanitizer's build (GCC names it one way, clang
// another): PELLAVO_TEST_ASAN for the preprocessor, kAddressSanitizer for
// code. Its allocator pads every block and keeps freed ones in quarantine.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define PELLAVO_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PELLAVO_TEST_ASAN 1
#endif
#endif
#ifndef PELLAVO_TEST_ASAN
#define PELLAVO_TEST_ASAN 0
#endif

namespace pellavo::test {
inline constexpr bool kAddressSanitizer = PELLAVO_TEST_ASAN != 0;
}  // namespace pellavo::test
