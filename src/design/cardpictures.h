#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/appdir.h"
#include "core/writeresult.h"

namespace velmora {

// Status texts of the card's animated picture.
namespace picturetext {
inline constexpr const char* kRecording = "正在录制贺卡动画…";
inline constexpr const char* kRecorded = "贺卡动画已录制，将随邮件发送";
// Followed by why the card cannot be played.
inline constexpr const char* kCannotPlay = "贺卡无法播放，邮件中不附贺卡动画：";
inline constexpr const char* kTooLarge = "贺卡动画太大，邮件中不附贺卡动画";
inline constexpr const char* kNotSaved = "无法保存贺卡动画：";
// The design dialog's check box.
inline constexpr const char* kAttachBox = "在邮件中附上贺卡动画";
}  // namespace picturetext

// The pictures of the data folder, one per card address (PicturePath), reused by every card with
// that address.
class CardPictures {
  public:
    explicit CardPictures(const AppDir& dir) : m_dir(dir) {}

    // The picture of a card address; nothing when there is none, or what is there is no GIF
    // within the size limit.
    std::optional<std::string> Find(std::string_view movie) const;
    bool Has(std::string_view movie) const { return Find(movie).has_value(); }
    // Written whole or not at all.
    WriteResult Save(std::string_view movie, std::string_view gif) const;
    // Removes the pictures of every address not among `inUse`; gives how many went.
    size_t RemoveUnused(const std::vector<std::string>& inUse) const;

  private:
    const AppDir& m_dir;
};

}  // namespace velmora
