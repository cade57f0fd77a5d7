# Makes the development certificate authority and the devserver's certificate signed by it.
# Run as: cmake -DOPENSSL=<openssl> -DOUT=<dir> -P GenerateCertificates.cmake
# The authority's key lies unencrypted in the build folder, so the authority may only vouch for
# the loopback names the devserver answers on: a bundle that trusts it trusts nothing else.
file(MAKE_DIRECTORY ${OUT})
file(WRITE ${OUT}/ca.cnf "[req]
distinguished_name = dn
prompt = no
x509_extensions = v3_ca
[dn]
CN = Sonvale Development CA
O = Sonvale Development
[v3_ca]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
nameConstraints = critical,permitted;DNS:localhost,permitted;IP:127.0.0.1/255.255.255.255,permitted;IP:::1/ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
")
file(WRITE ${OUT}/server.cnf "[req]
distinguished_name = dn
prompt = no
[dn]
CN = 127.0.0.1
O = Sonvale Development
[v3_server]
basicConstraints = critical,CA:FALSE
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1,DNS:localhost
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid,issuer
")
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "openssl failed: ${err}")
  endif()
endfunction()
run(${OPENSSL} req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 -config ${OUT}/ca.cnf
    -keyout ${OUT}/dev-ca.key -out ${OUT}/dev-ca.pem)
run(${OPENSSL} req -new -newkey rsa:2048 -nodes -sha256 -config ${OUT}/server.cnf
    -keyout ${OUT}/server.key -out ${OUT}/server.csr)
string(RANDOM LENGTH 16 ALPHABET 0123456789ABCDEF serial)
run(${OPENSSL} x509 -req -in ${OUT}/server.csr -CA ${OUT}/dev-ca.pem -CAkey ${OUT}/dev-ca.key
    -set_serial 0x${serial} -days 825 -sha256 -extfile ${OUT}/server.cnf -extensions v3_server
    -out ${OUT}/server.pem)
