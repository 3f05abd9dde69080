/*
 * Holds the design dialog's player state in plain fields. SetMovie and a retrying Play start a new
 * numbered load. The drawing window reports success or failure against that number. State and
 * StatusText work out what to show from the address, the start flag and the last problem.
 */
#include "design/flashplayer.h"

#include "core/mailaccount.h"

namespace velmora {

// A new address is a new load and forgets the old outcome, but m_started stays as it was, so a
// started player reads Loading for the new movie.
void FlashPlayer::SetMovie(std::string movie) {
    m_movie = std::move(movie);
    ++m_load;
    m_playing = false;
    m_problem = PlayProblem::None;
    m_detail.clear();
}

void FlashPlayer::Play() {
    m_started = true;
    // Starting again after a failure tries the address once more.
    if (m_problem != PlayProblem::None) {
        ++m_load;
        m_problem = PlayProblem::None;
        m_detail.clear();
    }
}

void FlashPlayer::ReportPlaying(uint64_t load) {
    // A stale load number, or a failure already recorded for this load, leaves m_playing
    // unchanged.
    if (load == m_load && m_problem == PlayProblem::None) m_playing = true;
}

void FlashPlayer::ReportFailed(uint64_t load, PlayProblem problem, std::string detail) {
    // Reports for older loads, and None as a problem, are ignored, so only SetMovie or Play can
    // clear a failure.
    if (load != m_load || problem == PlayProblem::None) return;
    m_playing = false;
    m_problem = problem;
    m_detail = std::move(detail);
}

PlayerState FlashPlayer::State() const {
    // The address checks come first, so a started player with no card still reads NoMovie.
    if (TrimSpaces(m_movie).empty() || m_movie == kNoCardMovie) return PlayerState::NoMovie;
    if (!m_started) return PlayerState::Stopped;
    if (m_problem != PlayProblem::None) return PlayerState::CannotPlay;
    return m_playing ? PlayerState::Playing : PlayerState::Loading;
}

std::string PlayProblemText(PlayProblem problem, const std::string& detail) {
    std::string text;
    switch (problem) {
        case PlayProblem::None:
            return {};
        case PlayProblem::UnsupportedAddress:
            text = "这个地址无法播放，请使用 http、https 地址或本机文件";
            break;
        case PlayProblem::FileMissing:
            text = "找不到贺卡文件";
            break;
        case PlayProblem::NoAnswer:
            text = "贺卡地址没有回应";
            break;
        case PlayProblem::NotFound:
            text = "服务器上找不到这张贺卡";
            break;
        case PlayProblem::TimedOut:
            text = "贺卡地址在限定时间内没有回应";
            break;
        case PlayProblem::TooLarge:
            text = "贺卡文件太大";
            break;
        case PlayProblem::NotFlash:
            text = "这不是 Flash 动画";
            break;
        case PlayProblem::Incomplete:
            text = "贺卡文件不完整";
            break;
        case PlayProblem::RefusedRedirect:
            text = "贺卡地址转到了不允许的地址，已拒绝";
            break;
        case PlayProblem::Blank:
            text = "贺卡动画只有一种颜色，没有内容";
            break;
        case PlayProblem::PlayerFailed:
            text = "播放器无法播放这个动画";
            break;
    }
    // A blank detail adds nothing; otherwise the trimmed detail follows in full-width parentheses.
    if (!TrimSpaces(detail).empty()) text += "（" + TrimSpaces(detail) + "）";
    return text;
}

std::string FlashPlayer::StatusText() const {
    switch (State()) {
        case PlayerState::NoMovie:
            return "没有选择贺卡";
        case PlayerState::Stopped:
            return "■ 已停止";
        case PlayerState::Loading:
            return "正在载入贺卡…";
        case PlayerState::Playing:
            return "▶ 正在播放";
        case PlayerState::CannotPlay:
            break;
    }
    // Only CannotPlay reaches this line.
    return "无法播放：" + PlayProblemText(m_problem, m_detail);
}

}  // namespace velmora
