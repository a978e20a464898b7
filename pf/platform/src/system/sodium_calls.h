// Protected data's libsodium calls, through a table filled at the first seal
// or unseal (machine/host_library.h): a program that seals nothing does not
// load libsodium.  Included by dpapi.cpp after sodium.h; sodium_init answers
// -1 when the library is missing, and every other call comes after a
// sodium_init that succeeded.
#pragma once

#include <sodium.h>

#include "machine/host_library.h"

#define PF_SODIUM_CALLS(X)                        \
    X(crypto_aead_xchacha20poly1305_ietf_decrypt) \
    X(crypto_aead_xchacha20poly1305_ietf_encrypt) \
    X(crypto_generichash)                         \
    X(randombytes_buf)                            \
    X(randombytes_uniform)                        \
    X(sodium_init)                                \
    X(sodium_memzero)

PF_HOST_TABLE(pf_sodium, KEL_SODIUM_SONAME, PF_SODIUM_CALLS)

#define sodium_init() (pf_sodium::Calls() != nullptr ? pf_sodium::Calls()->sodium_init() : -1)
#define crypto_aead_xchacha20poly1305_ietf_decrypt(...) \
    pf_sodium::Calls()->crypto_aead_xchacha20poly1305_ietf_decrypt(__VA_ARGS__)
#define crypto_aead_xchacha20poly1305_ietf_encrypt(...) \
    pf_sodium::Calls()->crypto_aead_xchacha20poly1305_ietf_encrypt(__VA_ARGS__)
#define crypto_generichash(...) pf_sodium::Calls()->crypto_generichash(__VA_ARGS__)
#define randombytes_buf(...) pf_sodium::Calls()->randombytes_buf(__VA_ARGS__)
#define randombytes_uniform(...) pf_sodium::Calls()->randombytes_uniform(__VA_ARGS__)
#define sodium_memzero(...) pf_sodium::Calls()->sodium_memzero(__VA_ARGS__)
