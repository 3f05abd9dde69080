#pragma once

#include <QLabel>
#include <QStackedWidget>
#include <QWidget>
#include <functional>
#include <string>

#include "core/appdir.h"
#include "design/flashplayer.h"
#include "platform/qt/qtmoviefetch.h"
#include "ui/cardplayerpart.h"

namespace velmora {

// "预览": the card page as the mail shows it, in a window of the program, with the card playing
// and the chosen music on. It shows a copy of the page; the preview file and the mail stay as
// they are.
class PreviewWindow : public QWidget {
    Q_OBJECT
  public:
    // The page with a given card address put in, as the preview file holds it.
    using PageFor = std::function<std::string(const std::string& movie)>;

    explicit PreviewWindow(QWidget* parent);

    // Shows the page: the card at `movie` is fetched as the player fetches it, then the copy
    // with the player and `music` (a file, relative addresses in `dir`) is shown. The page loads
    // the card and the music and nothing else; with no card it is shown without a player.
    void ShowPage(const std::string& movie, const std::string& music, PageFor page,
                  const AppDir& dir);

    // What the card in the page does, as the status line says it.
    const FlashPlayer& card() const { return m_card; }
    // Whether the page has been shown (loaded).
    bool pageShown() const { return m_shown; }
    // The chosen music: none chosen, on its way, playing, or it cannot play.
    enum class Music { None, Loading, Playing, CannotPlay };
    Music music() const { return m_musicState; }
    QWidget* pageWidget() const { return m_view ? m_view->widget() : nullptr; }

  signals:
    void stateChanged();

  private:
    void Fetched(uint64_t load, const QUrl& file, PlayProblem problem, const QString& detail);
    void Report(uint64_t load, bool playing, PlayProblem problem = PlayProblem::None,
                const QString& detail = {});
    void ShowStatus();

    QtMovieFetch m_fetch;
    PageView* m_view = nullptr;
    FlashPlayer m_card;
    bool m_shown = false;
    std::string m_music;
    Music m_musicState = Music::None;
    QString m_musicProblem;  // why the music cannot play, as said after "无法播放"
    PageFor m_page;
    const AppDir* m_dir = nullptr;
    QStackedWidget* m_screen;
    QLabel* m_message;
    QLabel* m_state;
};

}  // namespace velmora
