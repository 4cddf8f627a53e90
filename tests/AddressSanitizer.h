// Whether AddressSanitizer builds this: it reserves terabytes of shadow
// memory, so nothing it builds runs under an address-space limit.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define BUMPWELD_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BUMPWELD_ADDRESS_SANITIZER 1
#endif
#endif
