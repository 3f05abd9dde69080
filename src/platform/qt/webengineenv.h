#pragma once

namespace velmora {

// Before the first web view: the browser engine refuses to start its sandbox as root, so only
// then (effective user 0) is it told to run without one. Every other user keeps the sandbox.
void PrepareWebEngineEnvironment();

}  // namespace velmora
