// A bare QWebEngineView playing a movie through Ruffle, to hold Velmora's player against: from
// the load to the first painted frame, then the memory with it playing.
//   bareview RUFFLE_FOLDER MOVIE.swf
#include <QApplication>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "benchsupport.h"

namespace {

// Ruffle's polyfill plays the page's <embed>; velmora-player.js says when its first frame is up.
class Page : public QWebEnginePage {
  public:
    using QWebEnginePage::QWebEnginePage;
    std::function<void()> onPlaying;

  protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                  const QString&) override {
        if (message.startsWith(QStringLiteral("velmora-player:page:playing")) && onPlaying)
            onPlaying();
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    if (argc < 3) return 2;
    const QString ruffle = QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])).toString();
    const QString movie = QUrl::fromLocalFile(QString::fromLocal8Bit(argv[2])).toString();
    const QString html =
        QStringLiteral(
            "<!DOCTYPE html><html><head><script src=\"%1/velmora-player.js\"></script>"
            "<script src=\"%1/ruffle.js\"></script></head><body style=\"margin:0\">"
            "<embed src=\"%2\" type=\"application/x-shockwave-flash\" width=\"100%\" "
            "height=\"100%\"></body></html>")
            .arg(ruffle, movie);

    QElapsedTimer clock;
    clock.start();
    QWebEngineView view;
    auto* page = new Page(&view);
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    page->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    view.setPage(page);
    view.resize(257, 175);
    view.show();
    page->onPlaying = [&clock] {
        velmora::bench::Say("first_frame_ms", static_cast<double>(clock.elapsed()));
        velmora::bench::MemoryThenQuit(2000);
    };
    page->setHtml(html, QUrl::fromLocalFile(QString::fromLocal8Bit(argv[2])));
    QTimer::singleShot(60000, &app, [] { QCoreApplication::exit(1); });
    return QApplication::exec();
}
