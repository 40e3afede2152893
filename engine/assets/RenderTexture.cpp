#include "engine/assets/RenderTexture.h"

#include "engine/assets/StoredJson.h"
#include "engine/scene/Log.h"

namespace Engine {
namespace {

std::optional<std::string> Problem(int width, int height, int depth) {
  if (width < 1 || height < 1 || width > RenderTexture::kMaxSize || height > RenderTexture::kMaxSize)
    return "size " + std::to_string(width) + " x " + std::to_string(height) + " is out of 1.." +
           std::to_string(RenderTexture::kMaxSize);
  if (depth != 0 && depth != 16 && depth != 24 && depth != 32)
    return "depth " + std::to_string(depth) + " is not 0, 16, 24 or 32";
  return std::nullopt;
}

}  // namespace

std::shared_ptr<RenderTexture> RenderTexture::Create(int width, int height, int depth, std::string format,
                                                     std::string name) {
  if (auto problem = Problem(width, height, depth)) {
    Log::Error("RenderTexture '" + name + "': " + *problem);
    return nullptr;
  }
  std::shared_ptr<RenderTexture> texture(new RenderTexture());
  texture->name = std::move(name);
  texture->width_ = width;
  texture->height_ = height;
  texture->depth_ = depth;
  texture->format_ = std::move(format);
  return texture;
}

std::shared_ptr<RenderTexture> RenderTexture::FromJson(std::string_view json, std::string name, std::string& error) {
  auto document = StoredJson::ParseObject(json, error);
  if (!document) return nullptr;
  int64_t width = 0, height = 0, depth = 24;
  auto widthIt = document->find("width");
  auto heightIt = document->find("height");
  if (widthIt == document->end() || heightIt == document->end() ||
      !StoredJson::ToInt(*widthIt, 1, kMaxSize, width) || !StoredJson::ToInt(*heightIt, 1, kMaxSize, height)) {
    error = "\"width\" and \"height\" must be whole numbers in 1.." + std::to_string(kMaxSize);
    return nullptr;
  }
  if (auto depthIt = document->find("depth"); depthIt != document->end() && !StoredJson::ToInt(*depthIt, 0, 32, depth)) {
    error = "\"depth\" must be 0, 16, 24 or 32";
    return nullptr;
  }
  std::string format = "ARGB32";
  if (document->contains("format")) {
    const std::string* given = StoredJson::String(*document, "format");
    if (!given) {
      error = "\"format\" must be a text";
      return nullptr;
    }
    format = *given;
  }
  if (auto problem = Problem(static_cast<int>(width), static_cast<int>(height), static_cast<int>(depth))) {
    error = *problem;
    return nullptr;
  }
  std::shared_ptr<RenderTexture> texture(new RenderTexture());
  texture->name = std::move(name);
  texture->width_ = static_cast<int>(width);
  texture->height_ = static_cast<int>(height);
  texture->depth_ = static_cast<int>(depth);
  texture->format_ = std::move(format);
  return texture;
}

}  // namespace Engine
