# Build-time generator of the development key pair of the request blob: a 1024-bit RSA key with
# public exponent 3. The public half (PKCS #1 DER, Base64) and the five identifying bytes (the
# first five bytes of the SHA-1 of that DER) go into a C++ source; the private half stays in the
# build tree for the tests and the devserver.
#
# cmake -DOPENSSL=... -DOUT_DIR=... -DOUT_CPP=... -P GenerateBlobKey.cmake

set(priv ${OUT_DIR}/dev_blob_private_key.pem)
set(der ${OUT_DIR}/dev_blob_public_key.der)
set(b64 ${OUT_DIR}/dev_blob_public_key.b64)
set(sha ${OUT_DIR}/dev_blob_public_key.sha1)
file(MAKE_DIRECTORY ${OUT_DIR})

include(${CMAKE_CURRENT_LIST_DIR}/RSAKeyPair.cmake)
generate_rsa_key_pair(${priv} ${der} 1024 -pkeyopt rsa_keygen_pubexp:3)
execute_process(COMMAND ${OPENSSL} base64 -A -in ${der} -out ${b64} RESULT_VARIABLE rc)
execute_process(COMMAND ${OPENSSL} dgst -sha1 -binary -out ${sha} ${der} RESULT_VARIABLE rc2)
if(NOT rc EQUAL 0 OR NOT rc2 EQUAL 0)
  message(FATAL_ERROR "openssl base64/dgst failed")
endif()
file(READ ${b64} key_base64)
string(STRIP "${key_base64}" key_base64)
file(READ ${sha} digest HEX)
string(SUBSTRING "${digest}" 0 4 piece_a)
string(SUBSTRING "${digest}" 4 6 piece_b)

file(WRITE ${OUT_CPP}.tmp
"// Generated at build time by tools/ads/GenerateBlobKey.cmake. Do not edit.
#include \"ads/core/settings/GADDevelopmentBlobKey.h\"

const char* GADDevelopmentBlobPublicKeyBase64() { return \"${key_base64}\"; }
uint16_t GADDevelopmentBlobKeyHashPieceA() { return 0x${piece_a}; }
uint32_t GADDevelopmentBlobKeyHashPieceB() { return 0x${piece_b}; }
")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUT_CPP}.tmp ${OUT_CPP})
file(REMOVE ${OUT_CPP}.tmp)
