#pragma once
// Connects client-side request building to the SDK's rule cache and SDK Core page. The SDK start
// calls it; the server request calls it too before its first build, so a load made before the
// start still builds against the real rules. Only the first call installs anything.

void GADInstallClientSideRequestServices();
