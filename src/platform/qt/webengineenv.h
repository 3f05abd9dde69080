#pragma once

namespace velmora {

// Before the first web view: the browser engine refuses to start its sandbox as root, so only
// then (effective user 0) is it told to run without one. Every other user keeps the sandbox.
// A card's picture is recorded from a view nobody sees: the engine is told not to slow down
// pages it thinks are in the background, which on a busy machine starved the recording before
// it started. The player's WebAssembly is compiled once, by the quick compiler: the optimising
// one, run on every function as the card starts, held the first frame back by a fifth on two
// cores, and the cards play at the same cost without it. Flags the user set are left alone.
void PrepareWebEngineEnvironment();

}  // namespace velmora
