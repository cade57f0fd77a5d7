# Build-time generator of the development signing key pair of the SDK Core page: a 3072-bit RSA
# key. The public half (PKCS #1 DER, Base64, 532 characters) goes into a C++ source in place of the
# signer's key; the private half stays in the build tree for the tests and the devserver.
#
# cmake -DOPENSSL=... -DOUT_DIR=... -DOUT_CPP=... -P GenerateSDKCoreKey.cmake

set(priv ${OUT_DIR}/dev_sdk_core_private_key.pem)
set(der ${OUT_DIR}/dev_sdk_core_public_key.der)
set(b64 ${OUT_DIR}/dev_sdk_core_public_key.b64)
file(MAKE_DIRECTORY ${OUT_DIR})

include(${CMAKE_CURRENT_LIST_DIR}/RSAKeyPair.cmake)
generate_rsa_key_pair(${priv} ${der} 3072)
execute_process(COMMAND ${OPENSSL} base64 -A -in ${der} -out ${b64} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "openssl base64 failed")
endif()
file(READ ${b64} key_base64)
string(STRIP "${key_base64}" key_base64)

file(WRITE ${OUT_CPP}.tmp
"// Generated at build time by tools/ads/GenerateSDKCoreKey.cmake. Do not edit.
#include \"ads/core/js/GADSDKCoreSigningKey.h\"

const char* GADSDKCoreSigningPublicKeyBase64() { return \"${key_base64}\"; }
")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUT_CPP}.tmp ${OUT_CPP})
file(REMOVE ${OUT_CPP}.tmp)
