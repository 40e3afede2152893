#pragma once
// The player's preference store: text values by key that persist across runs.
//
// The store lives in one JSON file holding one object of string -> string. Every
// change is written through at once with WriteFileAtomically, so a crash at any
// instant leaves the file holding either the store before the change or after it,
// never a mix.
//
// Opening removes the temporary files that a process killed while saving left
// beside the file (FileSystem.h), and only those. Opening is forgiving: a
// missing file is an empty store; a damaged one (not JSON, not an object, a
// value that is not a string, unreadable) gives one warning naming the file,
// is moved aside as "<file>.damaged" (or "<file>.damaged.1", ".2", ... when
// that name is taken) and the store starts empty. A damaged file is never
// overwritten; if it cannot be moved aside the store stays in memory only and
// says so in one error line.
//
// Before Open (and after Close) the store works in memory only, for tests and
// tools. A failed write logs an error line and keeps the change in memory; the
// next change or Save() tries again. Nothing here throws.
//
// Meant for small stores (options, progress flags): every change rewrites the
// whole file. Keys and values are UTF-8 text; invalid byte sequences are replaced by U+FFFD
// (with a warning) so that the file can always be written.
// Main thread only.

#include <filesystem>
#include <string>
#include <string_view>

namespace Engine {

class Preferences {
 public:
  // Replaces the store with the content of `path` and writes every later change there.
  // An empty path is the same as Close().
  static void Open(const std::filesystem::path& path);
  // Back to an empty store in memory only; the file is left as it is.
  static void Close();

  static std::string GetString(std::string_view key, std::string_view defaultValue = "");
  static void SetString(std::string_view key, std::string_view value);
  static bool HasKey(std::string_view key);
  static void DeleteKey(std::string_view key);
  static void DeleteAll();

  // Writes the store now. True when the file holds the store afterwards; false when
  // the write failed (logged) or the store is in memory only.
  static bool Save();

  // The file given to Open; empty while the store is in memory only since start or Close.
  static const std::filesystem::path& path();
};

}  // namespace Engine
