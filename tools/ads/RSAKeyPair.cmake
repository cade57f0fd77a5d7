# Shared by the build-time key generators: makes the private key (once; it survives rebuilds) and
# writes its public half as PKCS #1 DER.
#
# generate_rsa_key_pair(<private pem> <public der> <bits> [extra genpkey options...])
function(generate_rsa_key_pair priv der bits)
  if(NOT EXISTS ${priv})
    execute_process(COMMAND ${OPENSSL} genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:${bits} ${ARGN}
                            -out ${priv}.tmp
                    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "openssl genpkey failed: ${err}")
    endif()
    file(RENAME ${priv}.tmp ${priv})
  endif()
  execute_process(COMMAND ${OPENSSL} rsa -in ${priv} -RSAPublicKey_out -outform DER -out ${der}
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "openssl rsa failed: ${err}")
  endif()
endfunction()
