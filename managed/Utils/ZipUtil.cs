// Zip archives unpacked from a local file into a folder: all at once
// (ZipUtil.UnzipFile) or one entry per step (UnzipEnumerator), so that a script
// can spread the work over frames and show progress.
//
//   var unzip = new UnzipEnumerator { filename = path, output = folder, outputFiles = new List<string>() };
//   // in Update: if (unzip.MoveNext()) ShowProgress(unzip.Index); else Done(unzip.IsCompleted);
//
// The first MoveNext opens the archive and extracts nothing; each later one
// handles one whole entry; the one that finds no further entry closes the
// archive and returns false. Unsafe entry names (absolute, "..") are skipped,
// never written. An archive file that cannot be opened is logged and MoveNext
// returns false. A damaged archive, a wrong password or a file-system failure
// throws IOException from MoveNext; the files written before stay.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using Velmora.Engine;

namespace Velmora.Utils {
  public static class ZipUtil {
    // Extracts the whole archive: true when it was walked to its end; false for
    // an empty name or an archive that cannot be opened. Throws as MoveNext does.
    public static bool UnzipFile(string filename, string output, string password = "", List<string> outputFiles = null) {
      using (var unzip = new UnzipEnumerator { filename = filename, output = output, password = password,
                                               outputFiles = outputFiles }) {
        while (unzip.MoveNext()) {}
        return unzip.IsCompleted;
      }
    }
  }

  // Set the fields before the first MoveNext. Dispose closes an archive left
  // open part-way.
  public sealed class UnzipEnumerator : HostObject, IEnumerator {
    public string filename = "";
    public string output = "";    // created with its parents when missing
    public string password = "";  // for encrypted entries; empty: none
    // When set, receives the archive name of every file written, in archive order.
    public List<string> outputFiles;

    // True once the end of the archive was reached.
    public bool IsCompleted { get; private set; }
    // Entry steps taken so far (skipped entries and the final step included).
    public int Index { get; private set; }
    // 0 once the archive is opened.
    public int Count { get; private set; }

    public bool MoveNext() {
      if (handle == 0) handle = Create(this);
      string written = null;
      int index = Index, count = Count;
      bool completed = IsCompleted;
      try {
        return Step(handle, filename ?? "", output ?? "", password ?? "", out written, out index, out count, out completed);
      } finally {  // a step that throws has still been taken
        Index = index;
        Count = count;
        IsCompleted = completed;
        if (written != null && outputFiles != null) outputFiles.Add(written);
      }
    }
    // Always null: a step asks for nothing more than the next frame.
    public object Current { get { return null; } }
    // Does nothing; a finished walk starts again at the next MoveNext.
    public void Reset() {}

    [MethodImpl(MethodImplOptions.InternalCall)] static extern int Create(UnzipEnumerator owner);
    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern bool Step(int handle, string filename, string output, string password, out string written,
                            out int index, out int count, out bool completed);
  }
}
