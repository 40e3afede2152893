// A hidden easter egg: `requestClick` quick clicks on its object, each at most
// `requestInterval` seconds after the one before (the first of a burst only
// starts the count), log "bingo!" and show Stamp's picture in a new object
// "egg" under the root of the egg's hierarchy.
using System.Runtime.CompilerServices;
using Velmora.Engine;

namespace Velmora.Support {
  [NativeClass("Velmora::Support::Egg", "support/Egg.h")]
  public sealed class Egg : Behaviour {
    internal Egg() {}

    public extern int requestClick { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    public extern float requestInterval { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
  }
}
