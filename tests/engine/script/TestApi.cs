// The API assembly of the script host's tests: what Velmora.dll is to a game's
// scripts. Its extern members are internal calls that the tests bind to C++.
using System.Runtime.CompilerServices;

namespace Velmora.Tests {
  public static class Host {
    // Bound with ScriptDomain::AddInternalCall.
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern int Scale(int value);
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern string Greet(string name);
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool IsEven(int value);
    // Bound with ScriptDomain::AddRawInternalCall.
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern int AddRaw(int a, int b);
    // Never bound: calling it must fail as a script error.
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern int Unbound();
  }
}
