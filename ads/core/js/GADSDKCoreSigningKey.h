#pragma once
// The only key the signed SDK Core page is accepted under: the PKCS #1 DER RSA public key
// (3072 bits) as padded Base64 text. Development builds generate the pair at build time and
// compile in only the public half.

const char* GADSDKCoreSigningPublicKeyBase64();
