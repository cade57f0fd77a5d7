#pragma once
// The control interface for other processes, under "/_control/" (never logged):
//   GET  /_control/info           {"baseURL": ..., "tlsBaseURL": ...}
//   GET  /_control/log            the request log: [{"method", "path", "query", "headers", "body", "tls"}]
//   POST /_control/log/clear
//   POST /_control/fault          {"path": "/x", "delay": s, "status": n, "malformedBody": b,
//                                  "dropAfterBytes": n, "dripBytes": n, "dripInterval": s,
//                                  "neverAnswer": b, "padBodyTo": n (at most 256 MiB), "times": n}
//   POST /_control/faults/clear   every fault, or {"path": "/x"} for one

#include "devserver/DevServer.h"

namespace devserver {

void handleControlRequest(DevServer& server, const Request& request, Response& response);

}  // namespace devserver
