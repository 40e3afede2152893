#pragma once
// Real zip archives made at test time with libzip's writing side or with the
// archivers people use (Info-ZIP's zip, 7-Zip), and a temporary folder to
// extract them into.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <zip.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Velmora::Testing {

namespace fs = std::filesystem;

enum class Encryption { None, Traditional, Aes128, Aes256 };

class ZipTestArchive {
 public:
  ZipTestArchive& Folder(std::string name) {
    entries_.push_back({std::move(name), {}, true, Encryption::None, {}, false});
    return *this;
  }
  // `stored`: no compression, so the content can be found in the archive's bytes.
  ZipTestArchive& File(std::string name, std::string content, Encryption encryption = Encryption::None,
                       std::string password = {}, bool stored = false) {
    entries_.push_back({std::move(name), std::move(content), false, encryption, std::move(password), stored});
    return *this;
  }

  void Write(const fs::path& path) const {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr) << "libzip error " << error;
    for (const Entry& entry : entries_) {
      zip_int64_t index;
      if (entry.folder) {
        // zip_dir_add appends its own "/".
        std::string name = entry.name;
        if (!name.empty() && name.back() == '/') name.pop_back();
        index = zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8);
      } else {
        zip_source_t* source = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
        index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index >= 0 && entry.stored) zip_set_file_compression(archive, index, ZIP_CM_STORE, 0);
        if (index >= 0 && entry.encryption != Encryption::None) {
          ASSERT_EQ(0, zip_file_set_encryption(archive, index, Method(entry.encryption), entry.password.c_str()))
              << zip_strerror(archive);
        }
      }
      ASSERT_GE(index, 0) << entry.name << ": " << zip_strerror(archive);
    }
    ASSERT_EQ(0, zip_close(archive)) << zip_strerror(archive);
  }

 private:
  struct Entry {
    std::string name;
    std::string content;
    bool folder;
    Encryption encryption = Encryption::None;
    std::string password;
    bool stored = false;
  };
  static uint16_t Method(Encryption encryption) {
    switch (encryption) {
      case Encryption::Traditional: return ZIP_EM_TRAD_PKWARE;
      case Encryption::Aes128: return ZIP_EM_AES_128;
      case Encryption::Aes256: return ZIP_EM_AES_256;
      case Encryption::None: break;
    }
    return ZIP_EM_NONE;
  }
  std::deque<Entry> entries_;  // a deque: libzip reads the contents in place at zip_close
};

// A fresh temporary folder per test, with `archive` beside an `out` folder not
// yet made. A mix-in for fixtures, so that it can join the engine's fixture.
class ZipFolder {
 protected:
  ZipFolder() {
    std::string pattern = (fs::temp_directory_path() / "velmora-zip-XXXXXX").string();
    if (::mkdtemp(pattern.data())) root = pattern;
    archive = (root / "test.zip").string();
    out = (root / "out").string();
  }
  ~ZipFolder() {
    if (!root.empty()) fs::remove_all(root);
  }

  // Writes `files` (name to content, "/" making folders) into a fresh folder and
  // packs them into `archive` with a real archiver: `command` runs in that
  // folder with the archive's path and "." appended, e.g. "zip -qr -D".
  void Pack(const std::map<std::string, std::string>& files, const std::string& command) {
    const fs::path source = root / "packed";
    fs::remove_all(source);
    fs::remove(archive);
    for (const auto& [name, content] : files) {
      fs::create_directories((source / name).parent_path());
      WriteBytes(source / name, content);
    }
    const std::string line = "cd '" + source.string() + "' && " + command + " '" + archive + "' . >/dev/null 2>&1";
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
    fs::remove_all(source);
  }

  static std::string Content(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  // Every path under `folder`, relative and "/"-separated, folders ending in "/".
  static std::set<std::string> Tree(const fs::path& folder) {
    std::set<std::string> tree;
    if (!fs::exists(folder)) return tree;
    for (const auto& item : fs::recursive_directory_iterator(folder))
      tree.insert(item.path().lexically_relative(folder).string() + (item.is_directory() ? "/" : ""));
    return tree;
  }
  // Text of numbered words: it compresses some ten times, like real data.
  static std::string Words(size_t size, uint32_t seed) {
    std::string text;
    while (text.size() < size) {
      seed = seed * 1664525u + 1013904223u;
      text += "word" + std::to_string(seed >> 20) + (seed & 64 ? "\n" : " ");
    }
    text.resize(size);
    return text;
  }
  // Bytes that do not compress much and differ from file to file.
  static std::string Noise(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    for (char& c : bytes) {
      seed = seed * 1664525u + 1013904223u;
      c = char(seed >> 24);
    }
    return bytes;
  }

  fs::path root;
  std::string archive;
  std::string out;
};

}  // namespace Velmora::Testing
