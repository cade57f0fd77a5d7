#pragma once
// Puts every mediation renderer class in the class registry under the name the renderer table
// gives it. Idempotent and thread-safe.

void GADRegisterMediationRenderers();
