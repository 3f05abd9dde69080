#pragma once

#include "design/owncards.h"

namespace velmora {

// Photos read by Qt's image readers (JPEG, PNG, BMP, GIF's first frame, WebP where a plugin
// reads it), turned upright by their EXIF orientation. A file is refused before it is decoded
// when it claims more than kMaxPhotoPixels, and a large JPEG is decoded at a reduced scale, so a
// photo never costs much more memory than the stage it is scaled to.
class QtPhotoReader : public PhotoReader {
  public:
    std::optional<CardPhoto> Read(const std::string& file, int width, int height,
                                  std::string& error) override;
};

}  // namespace velmora
