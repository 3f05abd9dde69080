// The card player part: web views that play Flash movies through Ruffle. Built as a plugin so
// that the program links the web engine only once a card plays.
#include <QJsonDocument>
#include <QJsonValue>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "ui/cardplayerpart.h"

// The web engine shares an OpenGL context with the windows. Linked into a program it sets that up
// as the application starts; loaded later from a plugin it leaves it to this call (exported by
// QtWebEngineCore, not in its public headers), so the program need not create OpenGL contexts at
// start-up for a player it may never show.
namespace QtWebEngineCore {
void initialize();
}  // namespace QtWebEngineCore

namespace velmora {
namespace {

constexpr QLatin1StringView kReport("velmora-player:");

// A page of the player: local files may load each other (Ruffle fetches its .wasm), sound
// starts without a click, nothing reaches the network, opens windows or leaves for another
// address; the player's reports come in through the console.
class PlayerPage : public QWebEnginePage {
  public:
    using Report =
        std::function<void(const QString& id, const QString& what, const QString& detail)>;

    PlayerPage(QObject* parent, Report report)
        : QWebEnginePage(parent), m_report(std::move(report)) {
        QWebEngineSettings* s = settings();
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    }

    // The one page it was given may load; links and scripts may not take it elsewhere.
    void Allow(const QUrl& url) { m_allowed = url; }

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        return !isMainFrame || url == m_allowed || url.scheme() == QLatin1String("data");
    }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                  const QString&) override {
        if (!message.startsWith(kReport)) return;
        const QStringList parts = message.mid(kReport.size()).split(QLatin1Char(':'));
        if (parts.size() < 2) return;
        m_report(parts[0], parts[1], parts.mid(2).join(QLatin1Char(':')));
    }

  private:
    Report m_report;
    QUrl m_allowed;
};

class RuffleMovieView : public QWebEngineView, public MovieView {
  public:
    RuffleMovieView(const QString& ruffleFolder, QWidget* parent)
        : QWebEngineView(parent),
          m_player(QUrl::fromLocalFile(ruffleFolder + QStringLiteral("/player.htm"))) {
        auto* page =
            new PlayerPage(this, [this](const QString& id, const QString& what,
                                        const QString& detail) { Heard(id, what, detail); });
        page->Allow(m_player);
        page->setBackgroundColor(QColor(0x20, 0x28, 0x30));
        setPage(page);
        setContextMenuPolicy(Qt::NoContextMenu);
        connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
            m_ready = ok;
            if (!ok && m_listener.failed) m_listener.failed(QStringLiteral("player.htm"));
            if (ok && !m_pending.isEmpty()) RunLoad();
        });
        page->load(m_player);
    }

    QWidget* widget() override { return this; }
    void SetListener(Listener listener) override { m_listener = std::move(listener); }

    void Load(const QUrl& movie) override {
        m_pending = movie.toString(QUrl::FullyEncoded);
        ++m_load;
        if (m_ready) RunLoad();
    }
    void Pause() override { page()->runJavaScript(QStringLiteral("velmoraPause()")); }
    void Resume() override { page()->runJavaScript(QStringLiteral("velmoraResume()")); }
    void SetRecording(bool recording) override {
        page()->setAudioMuted(recording);
        m_letterbox = recording ? "off" : "on";
    }

  private:
    void RunLoad() {
        const QString url = QString::fromUtf8(
            QJsonDocument::fromVariant(QVariantList{m_pending}).toJson(QJsonDocument::Compact));
        page()->runJavaScript(
            QStringLiteral(
                "window.RufflePlayer.config.letterbox = \"%1\"; velmoraLoad(%2[0], \"%3\")")
                .arg(QLatin1String(m_letterbox))
                .arg(url)
                .arg(m_load));
        m_pending.clear();
    }

    void Heard(const QString& id, const QString& what, const QString& detail) {
        if (id != QString::number(m_load)) return;  // about a movie before
        if (what == QLatin1String("playing")) {
            const QStringList length = detail.split(QLatin1Char(','));
            if (m_listener.length) {
                m_listener.length(length.value(0).toDouble(), length.value(1).toInt());
            }
            if (m_listener.playing) m_listener.playing();
        }
        if (what == QLatin1String("failed") && m_listener.failed) m_listener.failed(detail);
    }

    const QUrl m_player;
    Listener m_listener;
    QString m_pending;
    int m_load = 0;
    bool m_ready = false;
    const char* m_letterbox = "on";
};

class RufflePageView : public QWebEngineView, public PageView {
  public:
    explicit RufflePageView(QWidget* parent) : QWebEngineView(parent) {
        m_page = new PlayerPage(
            this, [this](const QString& id, const QString& what, const QString& detail) {
                if (id != QLatin1String("page")) return;
                if (what == QLatin1String("playing") && m_listener.moviePlaying)
                    m_listener.moviePlaying();
                if (what == QLatin1String("failed") && m_listener.failed) m_listener.failed(detail);
                if (what.startsWith(QLatin1String("music")) && m_listener.music)
                    m_listener.music(what == QLatin1String("music"));
            });
        setPage(m_page);
        connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
            if (m_listener.shown) m_listener.shown(ok);
        });
    }

    QWidget* widget() override { return this; }
    void SetListener(Listener listener) override { m_listener = std::move(listener); }
    void Show(const QByteArray& html, const QUrl& base) override {
        m_page->Allow(base);
        m_page->setContent(html, QStringLiteral("text/html;charset=UTF-8"), base);
    }

  private:
    PlayerPage* m_page;
    Listener m_listener;
};

class WebCardPlayerPart : public QObject, public CardPlayerPart {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_CARD_PLAYER_PART_IID)
    Q_INTERFACES(velmora::CardPlayerPart)
  public:
    WebCardPlayerPart() { QtWebEngineCore::initialize(); }

    MovieView* NewMovieView(const QString& ruffleFolder, QWidget* parent) override {
        return new RuffleMovieView(ruffleFolder, parent);
    }
    PageView* NewPageView(QWidget* parent) override { return new RufflePageView(parent); }
};

}  // namespace
}  // namespace velmora

#include "webplayer.moc"
