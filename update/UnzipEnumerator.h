#pragma once
// Unpacks a zip archive from a local file into a folder, one archive entry per
// step, so that a caller can spread the work over frames.
//
//   auto unzip = std::make_shared<UnzipEnumerator>();
//   unzip->filename = "/data/patch.zip";
//   unzip->output = "/data/res";
//   behaviour.StartRoutine(UnzipEnumerator::Drive(unzip));   // one step a frame
//   ... unzip->Index(), unzip->IsCompleted()
//
// It is a step enumerator in the shape scripts know (MoveNext, Current, Reset),
// kept as a plain class rather than a routine so that its progress fields stay
// readable while it runs and a C# wrapper can step it; Drive turns it into a
// routine that takes one step per frame.
//
// The first MoveNext opens the archive and extracts nothing; each later one
// handles one whole entry (a folder entry makes the folder, a file entry writes
// the file through one reused 8192-byte buffer, creating the folders above it
// that the archive does not list, as archives written without folder entries
// need); the step that finds no further entry closes the archive and returns
// false. A MoveNext after completion opens the archive anew and walks it again.
//
// Entry names that are empty, absolute, hold a ".." segment or a backslash, or
// would land outside `output`, are skipped with a warning and never written.
// A file is written under a temporary name in its folder and renamed over its
// real name only once the entry was read whole, so a failed or interrupted
// extraction never leaves a partial file (nor an emptied old one) under a real
// name. The file is not flushed to the disk (like unzip), so this guards against
// an interrupted process, not against a power cut. The check is on the names
// only: a symbolic link already inside `output` is followed like any folder
// (the archive itself never creates links; a link entry is written as a file).
//
// Size limits (`limits`) keep a small archive from filling the disk: the walk
// may write at most UnzipLimits::Allowed bytes in all. The sizes the archive
// declares are checked when it is opened, so an archive that declares too much
// writes nothing; since a header may lie, the bytes actually written are counted
// too, and an entry that yields more than its declared size fails at once.
//
// Passwords are handed to the archive reader, which reads traditional PKWARE
// and AES (128/192/256) entries. AES entries written as AE-2 (7-Zip's, for one)
// store a CRC of 0, which the reader checks and rejects; for an AES entry whose
// stored CRC is 0 the entry's own authentication code is checked instead, so a
// wrong password or altered data still fails.
//
// Errors: an archive file that cannot be opened is logged and MoveNext returns
// false. A damaged archive, a missing or wrong password, an archive over the
// size limits or a write failure throws from MoveNext: ZipError for the
// archive's errors and the limits, std::system_error or
// std::filesystem::filesystem_error for the file system's (a file where a
// folder must be, for one). Files written before stay. Main thread only.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/scene/Routine.h"

struct zip;  // libzip's archive

namespace Velmora::Utils {

// An error of the archive reader: damaged data, a missing or wrong password,
// an unsupported compression or encryption method. what() names the archive,
// the entry when there is one, and the reader's message.
class ZipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How far one walk of an archive may expand. Either limit can be raised for an
// archive known to be safe.
struct UnzipLimits {
  uint64_t maxSize = uint64_t(1) << 30;  // bytes of all files written, whatever the archive's size (1 GiB)
  // Bytes written per byte of the archive file. Text and data rarely pack
  // smaller than a twentieth; a file of one repeated byte packs to a thousandth.
  uint32_t maxRatio = 200;

  // The bytes a walk may write for an archive file of `archiveSize` bytes: the
  // smaller of the two limits.
  uint64_t Allowed(uint64_t archiveSize) const;
};

class UnzipEnumerator {
 public:
  UnzipEnumerator();
  ~UnzipEnumerator();
  UnzipEnumerator(const UnzipEnumerator&) = delete;
  UnzipEnumerator& operator=(const UnzipEnumerator&) = delete;

  // Set these before the first MoveNext.
  std::string filename;  // path of the archive file
  std::string output;    // folder to extract into; created with its parents when missing
  std::string password;  // for encrypted entries; empty: none
  // Not owned. When set, receives the archive name (as the archive stores it,
  // "/"-separated) of every file written, in archive order; folders are not listed.
  std::vector<std::string>* outputFiles = nullptr;
  UnzipLimits limits;  // read when the archive is opened

  // Opens the archive (first call, or after completion) or takes one entry step.
  // True while there is more to do. Throws as described above.
  bool MoveNext();
  // Always empty: every step asks for nothing more than the next frame.
  std::nullptr_t Current() const { return nullptr; }
  // Does nothing; a finished enumerator starts again on its own at the next MoveNext.
  void Reset() {}

  bool IsCompleted() const { return isCompleted_; }  // the end of the archive was reached
  // Entry steps taken so far, skipped entries and the final step that finds the
  // end included; not reset when the archive is opened again.
  int32_t Index() const { return index_; }
  int32_t Count() const { return count_; }  // set to 0 when the archive is opened; never changed

  // A routine that calls MoveNext at once and then once per frame until it
  // returns false. An error thrown by a step ends the routine (the world logs it).
  static Engine::Routine Drive(std::shared_ptr<UnzipEnumerator> enumerator);

 private:
  struct ArchiveCloser {
    void operator()(zip* archive) const;
  };

  bool Open();
  bool Step();  // false once the end of the archive was reached
  void ExtractFile(uint64_t entry, const std::string& name, const std::filesystem::path& target);
  bool AesEntryAuthentic(uint64_t entry, uint16_t method);
  std::string LimitText() const;  // the limit in force, for error messages
  void Finish();
  [[noreturn]] void Fail(const std::string& entry, const std::string& message) const;

  std::unique_ptr<zip, ArchiveCloser> zipInputStream;  // the open archive; empty when closed
  std::vector<uint8_t> bytes;                          // copy buffer while open
  bool open_ = false;
  std::string openError_;  // the reader's complaint about the archive as a whole, raised by the next step
  uint64_t nextEntry_ = 0;
  uint64_t entryCount_ = 0;
  uint64_t archiveSize_ = 0;  // bytes of the archive file
  uint64_t allowed_ = 0;      // bytes this walk may write
  uint64_t written_ = 0;      // bytes this walk has written
  bool isCompleted_ = false;
  int32_t index_ = 0;
  int32_t count_ = 0;
};

}  // namespace Velmora::Utils
