#pragma once

// Whether this build runs under AddressSanitizer or ThreadSanitizer, whose runtimes allocate,
// lock and make system calls of their own: gcc says so with macros, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define VELMORA_SANITIZER_BUILD 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define VELMORA_SANITIZER_BUILD 1
 #endif
#endif

#ifndef VELMORA_SANITIZER_BUILD
 #define VELMORA_SANITIZER_BUILD 0
#endif
