#pragma once
// The development key pair of the request blob, generated at build time. Only the public half
// is in the binary: the PKCS #1 DER public key as Base64 text, and the five identifying bytes
// (the first five of its SHA-1 digest), kept as two pieces that the defaults assemble.

#include <cstdint>

const char* GADDevelopmentBlobPublicKeyBase64();
uint16_t GADDevelopmentBlobKeyHashPieceA();  // bytes 0-1, big-endian
uint32_t GADDevelopmentBlobKeyHashPieceB();  // bytes 2-4, big-endian in the low 24 bits
