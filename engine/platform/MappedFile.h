#pragma once
// A whole file mapped read-only into memory: its bytes without a copy.
//
// Reading a large file into a fresh buffer costs a page fault and a copy per
// page before any work starts; a mapping shares the system's file cache pages
// and reads ahead sequentially. Use it for large files that are read once
// (digests of downloads, data files). The bytes stay valid while the object
// lives; the file must not be truncated meanwhile.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace Engine {

class MappedFile {
 public:
  // nullopt when the file does not exist or cannot be mapped. An empty file maps to no bytes.
  static std::optional<MappedFile> Open(const std::filesystem::path& path);

  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  std::span<const uint8_t> bytes() const { return {data_, size_}; }
  size_t size() const { return size_; }

 private:
  MappedFile(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace Engine
