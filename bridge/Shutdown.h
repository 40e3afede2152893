#pragma once
// The end of a process that ran the host: the one place that stops it, in one
// order. Call it once, on the main thread, after the last frame and before
// main returns (the `velmora` executable and programs that drive the host
// themselves, such as benchmarks).
//
// The order:
//   1. the world: every scene object and behaviour ends (OnDisable, OnDestroy;
//      the Game bridge calls the script's OnDestroy), while the script
//      runtime and every table the engine keeps for it still exist. Left to
//      the static destructors at exit, this ran after some of those tables
//      were gone, and the process could crash on its way out;
//   2. the host objects a script holds through handles (ScriptApi::Hold), with
//      the script delegates they keep;
//   3. last, the script runtime and the JVM: neither is stopped. Neither can
//      stop cleanly or start again (engine/script/ScriptDomain.h,
//      engine/platform/JavaBridge.h); after the steps above nothing of the
//      host calls into them, and they end with the process.
//
// Afterwards the world is a fresh empty one, so whatever still asks for it
// at exit finds nothing to tear down.

namespace Velmora {

void Shutdown();

}  // namespace Velmora
