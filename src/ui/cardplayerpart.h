#pragma once

#include <QHash>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <QtPlugin>
#include <functional>

namespace velmora {

// A web view that plays one Flash movie file at a time. Made by the card player part; it is a
// child widget of the parent it was made with and goes with it.
class MovieView {
  public:
    struct Listener {
        std::function<void()> playing;               // the movie's first frame is up
        std::function<void(const QString&)> failed;  // the player's own words
        // Just before `playing`: the movie's frame rate and number of frames (0 when unknown).
        std::function<void(double frameRate, int frames)> length;
    };

    virtual QWidget* widget() = 0;
    virtual void SetListener(Listener listener) = 0;
    // Loads a movie (a file: address) and plays it from its first frame. The view's page loads
    // the player's files and this movie, nothing else.
    virtual void Load(const QUrl& movie) = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    // A view that records a card: no sound, and the movie fills the view as a Flash player
    // fills an object of another shape (its background beyond the stage, no bars).
    virtual void SetRecording(bool recording) = 0;

  protected:
    ~MovieView() = default;
};

// A web view that shows a card page with its Flash movies playing.
class PageView {
  public:
    struct Listener {
        std::function<void(bool loaded)> shown;
        std::function<void()> moviePlaying;          // a movie of the page shows its first frame
        std::function<void(const QString&)> failed;  // the player gave up on the page's movie
        // The page's <audio> plays, or cannot (and the media error's words).
        std::function<void(bool playing, const QString& why)> music;
    };

    virtual QWidget* widget() = 0;
    virtual void SetListener(Listener listener) = 0;
    // Shows the page (UTF-8) on a site of its own that holds the player's files and `files`
    // (a local file under the name the page uses for it, such as "card-1.swf"): the page loads
    // those and nothing else. The player's scripts are already in the page.
    virtual void Show(const QByteArray& html, const QHash<QString, QString>& files) = 0;

  protected:
    ~PageView() = default;
};

// The part of the program that links the web engine, loaded the first time a card plays so the
// program starts without it.
class CardPlayerPart {
  public:
    virtual ~CardPlayerPart() = default;
    // `ruffleFolder` holds the player's files (ruffle.js, its .wasm, player.htm).
    virtual MovieView* NewMovieView(const QString& ruffleFolder, QWidget* parent) = 0;
    virtual PageView* NewPageView(const QString& ruffleFolder, QWidget* parent) = 0;
};

// The part, loaded on first call; nothing (and `error` says why) when it cannot be loaded.
CardPlayerPart* LoadCardPlayerPart(QString* error = nullptr);

// Where the player's files are: share/velmora/ruffle beside the program's bin folder (the
// build tree is laid out the same way), or VELMORA_RUFFLE_DIR.
QString RuffleFolder();

// The scripts a page shown by a PageView needs so that its Flash movies play (the preview's
// copy).
QString RuffleScripts();

}  // namespace velmora

#define VELMORA_CARD_PLAYER_PART_IID "org.velmora.CardPlayerPart/1"
Q_DECLARE_INTERFACE(velmora::CardPlayerPart, VELMORA_CARD_PLAYER_PART_IID)
