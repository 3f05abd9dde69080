// The card player part: web views that play Flash movies through Ruffle. Built as a plugin so
// that the program links the web engine only once a card plays.
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonValue>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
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
// The player's own scheme: every page of the player, its files and the movie it plays are
// served under it, each view under a host of its own; nothing else may be loaded.
constexpr char kScheme[] = "velmora";

QByteArray ContentType(const QString& name) {
    const QString lower = name.toLower();
    if (lower.endsWith(QLatin1String(".htm")) || lower.endsWith(QLatin1String(".html")))
        return "text/html;charset=utf-8";
    if (lower.endsWith(QLatin1String(".js"))) return "text/javascript";
    if (lower.endsWith(QLatin1String(".wasm"))) return "application/wasm";
    if (lower.endsWith(QLatin1String(".swf"))) return "application/x-shockwave-flash";
    return QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension).name().toLatin1();
}

// What one view may load: the player's files and the few files it was handed, by path.
struct Site {
    QString ruffleFolder;
    QHash<QString, QString> files;     // "/card-1.swf" -> a local file
    QHash<QString, QByteArray> pages;  // "/page.htm" -> its bytes
};

// Serves each view's site under its host, and nothing else.
class SiteHandler : public QWebEngineUrlSchemeHandler {
  public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    QString Add(Site* site) {
        const QString host = QStringLiteral("v%1").arg(QRandomGenerator::system()->generate64(), 16,
                                                       16, QLatin1Char('0'));
        m_sites.insert(host, site);
        return host;
    }
    void Remove(const QString& host) { m_sites.remove(host); }

    void requestStarted(QWebEngineUrlRequestJob* job) override {
        const QUrl url = job->requestUrl();
        const Site* site = m_sites.value(url.host());
        const QString path = url.path();
        if (!site || job->requestMethod() != "GET") {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        if (const auto page = site->pages.constFind(path); page != site->pages.constEnd()) {
            auto* buffer = new QBuffer(job);
            buffer->setData(*page);
            job->reply(ContentType(path), buffer);
            return;
        }
        QString file = site->files.value(path);
        // The player's own files: a plain name in its folder.
        static const QRegularExpression plainName(QStringLiteral("^/[A-Za-z0-9_.-]+$"));
        if (file.isEmpty() && plainName.match(path).hasMatch() &&
            !path.startsWith(QLatin1String("/.")))
            file = site->ruffleFolder + path;
        auto* device = new QFile(file, job);
        if (file.isEmpty() || !QFileInfo(file).isFile() || !device->open(QIODevice::ReadOnly)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        job->reply(ContentType(path), device);
    }

  private:
    QHash<QString, const Site*> m_sites;
};

// Below the player: a page may ask for its own site's files and nothing else (no file:, no
// network, no other view's site).
class OwnSiteOnly : public QWebEngineUrlRequestInterceptor {
  public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QUrl url = info.requestUrl();
        const QUrl from = info.firstPartyUrl();
        const bool own =
            url.scheme() == QLatin1String(kScheme) && (from.isEmpty() || from.host() == url.host());
        const bool inline_ =
            url.scheme() == QLatin1String("data") || url.scheme() == QLatin1String("blob");
        if (!own && !inline_) info.block(true);
    }
};

// The profile every player view uses: nothing kept on disk, the site handler and the
// interceptor installed.
class PlayerProfile {
  public:
    static void RegisterScheme() {
        QWebEngineUrlScheme scheme(kScheme);
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
        QWebEngineUrlScheme::registerScheme(scheme);
    }
    static PlayerProfile& Get() {
        static PlayerProfile profile;
        return profile;
    }
    QWebEngineProfile* profile() { return m_profile; }
    SiteHandler* sites() { return m_sites; }

  private:
    PlayerProfile()
        : m_profile(new QWebEngineProfile(qApp)),
          m_sites(new SiteHandler(m_profile)),
          m_interceptor(new OwnSiteOnly(m_profile)) {
        m_profile->setHttpCacheType(QWebEngineProfile::NoCache);
        m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        m_profile->setSpellCheckEnabled(false);
        m_profile->installUrlSchemeHandler(kScheme, m_sites);
        m_profile->setUrlRequestInterceptor(m_interceptor);
    }
    QWebEngineProfile* m_profile;
    SiteHandler* m_sites;
    OwnSiteOnly* m_interceptor;
};

// A page of the player, on a site of its own: it loads its own files only (Ruffle fetches its
// .wasm), sound starts without a click, it opens no window and cannot be taken to another
// address; the player's reports come in through the console.
class PlayerPage : public QWebEnginePage {
  public:
    using Report =
        std::function<void(const QString& id, const QString& what, const QString& detail)>;

    PlayerPage(const QString& ruffleFolder, QObject* parent, Report report)
        : QWebEnginePage(PlayerProfile::Get().profile(), parent), m_report(std::move(report)) {
        m_site.ruffleFolder = ruffleFolder;
        m_host = PlayerProfile::Get().sites()->Add(&m_site);
        QWebEngineSettings* s = settings();
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        s->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
        s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
        s->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
        s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
        s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    }
    ~PlayerPage() override { PlayerProfile::Get().sites()->Remove(m_host); }

    // The address of a path on this page's site.
    QUrl At(const QString& path) const {
        QUrl url;
        url.setScheme(QLatin1String(kScheme));
        url.setHost(m_host);
        url.setPath(path);
        return url;
    }
    Site& site() { return m_site; }
    // The one page of the site that may be shown.
    void Open(const QString& path) {
        m_allowed = At(path);
        load(m_allowed);
    }

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        if (isMainFrame) return url == m_allowed;
        return url.scheme() == QLatin1String(kScheme) && url.host() == m_host;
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
    Site m_site;
    QString m_host;
    QUrl m_allowed;
};

// A view shows the player's page and nothing else: no menu of its own, nothing dropped on it.
void LockView(QWebEngineView* view, PlayerPage* page) {
    view->setPage(page);
    view->setContextMenuPolicy(Qt::NoContextMenu);
    view->setAcceptDrops(false);
}

class RuffleMovieView : public QWebEngineView, public MovieView {
  public:
    RuffleMovieView(const QString& ruffleFolder, QWidget* parent) : QWebEngineView(parent) {
        m_page = new PlayerPage(ruffleFolder, this,
                                [this](const QString& id, const QString& what,
                                       const QString& detail) { Heard(id, what, detail); });
        m_page->setBackgroundColor(QColor(0x20, 0x28, 0x30));
        LockView(this, m_page);
        connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
            m_ready = ok;
            if (!ok && m_listener.failed) m_listener.failed(QStringLiteral("player.htm"));
            if (ok && !m_pending.isEmpty()) RunLoad();
        });
        m_page->Open(QStringLiteral("/player.htm"));
    }

    QWidget* widget() override { return this; }
    void SetListener(Listener listener) override { m_listener = std::move(listener); }

    void Load(const QUrl& movie) override {
        ++m_load;
        // The one movie being played is the one the site serves.
        const QString path = QStringLiteral("/card-%1.swf").arg(m_load);
        m_page->site().files.clear();
        m_page->site().files.insert(path, movie.toLocalFile());
        m_pending = m_page->At(path).toString(QUrl::FullyEncoded);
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

    PlayerPage* m_page;
    Listener m_listener;
    QString m_pending;
    int m_load = 0;
    bool m_ready = false;
    const char* m_letterbox = "on";
};

class RufflePageView : public QWebEngineView, public PageView {
  public:
    RufflePageView(const QString& ruffleFolder, QWidget* parent) : QWebEngineView(parent) {
        m_page =
            new PlayerPage(ruffleFolder, this,
                           [this](const QString& id, const QString& what, const QString& detail) {
                               if (id != QLatin1String("page")) return;
                               if (what == QLatin1String("playing") && m_listener.moviePlaying)
                                   m_listener.moviePlaying();
                               if (what == QLatin1String("failed") && m_listener.failed)
                                   m_listener.failed(detail);
                               if (what.startsWith(QLatin1String("music")) && m_listener.music)
                                   m_listener.music(what == QLatin1String("music"), detail);
                           });
        LockView(this, m_page);
        connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
            if (m_listener.shown) m_listener.shown(ok);
        });
    }

    QWidget* widget() override { return this; }
    void SetListener(Listener listener) override { m_listener = std::move(listener); }
    void Show(const QByteArray& html, const QHash<QString, QString>& files) override {
        const QString path = QStringLiteral("/page-%1.htm").arg(++m_shown);
        Site& site = m_page->site();
        site.files.clear();
        site.pages.clear();
        for (auto file = files.begin(); file != files.end(); ++file)
            site.files.insert(QLatin1Char('/') + file.key(), file.value());
        site.pages.insert(path, html);
        m_page->Open(path);
    }

  private:
    PlayerPage* m_page;
    Listener m_listener;
    int m_shown = 0;
};

class WebCardPlayerPart : public QObject, public CardPlayerPart {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_CARD_PLAYER_PART_IID)
    Q_INTERFACES(velmora::CardPlayerPart)
  public:
    WebCardPlayerPart() {
        // Before the web engine starts: a scheme registered later is not known to it.
        PlayerProfile::RegisterScheme();
        QtWebEngineCore::initialize();
    }

    MovieView* NewMovieView(const QString& ruffleFolder, QWidget* parent) override {
        return new RuffleMovieView(ruffleFolder, parent);
    }
    PageView* NewPageView(const QString& ruffleFolder, QWidget* parent) override {
        return new RufflePageView(ruffleFolder, parent);
    }
};

}  // namespace
}  // namespace velmora

#include "webplayer.moc"
