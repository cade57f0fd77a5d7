#pragma once
// Connects the request pieces that cannot see each other: client-side request building gets the
// rule cache and the SDK Core page, and the SDK Core's constants request gets a real signal
// collection; click protection reports blocked opens to the SDK Core page, and click URLs carry
// the touch signals. The SDK start calls it; the server request calls it too before its first build, so
// a load made before the start is wired the same way. Only the first call installs anything.

void GADInstallRequestServices();
