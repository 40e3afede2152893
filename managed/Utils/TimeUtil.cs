// Time stamps on the device's local wall clock, counted from 1970-01-01 00:00
// with no time zone: Unix time plus the device's current offset from UTC.
using System;
using System.Runtime.CompilerServices;

namespace Velmora.Utils {
  public static class TimeUtil {
    public static readonly DateTime StartDateTime = new DateTime(1970, 1, 1, 0, 0, 0, 0, DateTimeKind.Unspecified);

    // Milliseconds from StartDateTime to the local time now, rounded to the nearest.
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern long GetTimeStamp();
    // The same in whole seconds (64-bit: no end in 2038).
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern long GetSecond();
  }
}
