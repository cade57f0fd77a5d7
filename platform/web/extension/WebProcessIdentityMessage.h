#pragma once
// The message by which a web process tells a view its process identifier (an int32), shared by
// the extension that sends it and the view that receives it.

namespace platform::web {

inline constexpr const char* kWebProcessIdentityMessage = "sonvale-web-process-identity";

}  // namespace platform::web
