# Makes the development bundle: a copy of the application bundle that also trusts the
# development certificate authority (certs/dev-ca.pem, listed in Info.plist under
# DevelopmentTrustedCertificates) and loads the adapters the build made (the folder ADAPTERS,
# named in Info.plist under MediationAdaptersFolder). The shipped bundle names neither.
# Run as: cmake -DSOURCE=<bundle folder> -DAUTHORITY=<dev-ca.pem> -DADAPTERS=<folder> -DOUT=<folder>
#         -P MakeDevelopmentBundle.cmake
file(REMOVE_RECURSE ${OUT})
file(COPY ${SOURCE}/ DESTINATION ${OUT})
file(MAKE_DIRECTORY ${OUT}/certs)
file(COPY_FILE ${AUTHORITY} ${OUT}/certs/dev-ca.pem)
file(READ ${OUT}/Info.plist info)
string(JSON info SET "${info}" DevelopmentTrustedCertificates "[\"certs/dev-ca.pem\"]")
string(JSON info SET "${info}" MediationAdaptersFolder "\"${ADAPTERS}\"")
file(WRITE ${OUT}/Info.plist "${info}\n")
