#pragma once

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>

#include "design/playback.h"

class QNetworkReply;

namespace velmora {

// How far an address reaches: this machine, a private network (10/8, 172.16/12, 192.168/16,
// 100.64/10, link-local, IPv6 unique local), or the internet.
enum class AddressReach { Loopback, Private, Public };
AddressReach ReachOf(const QHostAddress& address);

// Brings a movie to a local file the player page may load: a file is checked where it is; a web
// address is fetched in the background into a folder of this object's own, the whole download
// within the time limit, at most kMovieSizeLimit bytes and five redirects, each to http or https
// and never to a more private network than the addresses before it (a card on the internet may
// not reach this machine or the local network through a redirect). Either way the movie must be
// whole: its first bytes a Flash movie's, and as long as its header says. The page itself never
// reaches the network.
class QtMovieFetch : public QObject {
    Q_OBJECT
  public:
    // The file's address, or why there is none; called once, from the event loop.
    using Done = std::function<void(QUrl file, PlayProblem problem, QString detail)>;

    explicit QtMovieFetch(QObject* parent = nullptr);
    ~QtMovieFetch() override;

    void Fetch(const MovieLocation& location, Done done);
    // Drops the fetch under way; its `done` is not called.
    void Abort();

    // Seconds a web address has to deliver the whole movie (kMovieFetchSeconds).
    void SetTimeLimit(int seconds) { m_seconds = seconds; }

  private:
    void Finish(const QUrl& file, PlayProblem problem, const QString& detail = {});
    void FetchWeb(const QString& address);
    void Request(const QUrl& url);
    // Stops and lets go of the reply under way without hearing from it again.
    void DropReply();
    void WebFinished();
    // A redirect to `target`: followed, or refused with the reason.
    void Redirected(const QUrl& target);
    void CheckReach(const QUrl& target, const QList<QHostAddress>& addresses);

    std::unique_ptr<QNetworkAccessManager> m_manager;  // made on the first web address
    QPointer<QNetworkReply> m_reply;
    QByteArray m_bytes;
    QTemporaryDir m_folder;
    int m_count = 0;
    QString m_lastFile;
    int m_seconds = kMovieFetchSeconds;
    QTimer m_deadline;
    QUrl m_at;                                      // the address being asked
    QList<QUrl> m_asked;                            // every address asked for this movie
    AddressReach m_reach = AddressReach::Loopback;  // the widest reach of the addresses so far
    int m_redirects = 0;
    QUrl m_inUtf8;     // the address again in UTF-8, asked when its code page name is not found
    int m_lookup = 0;  // numbers the address lookups, to drop stale ones
    Done m_done;
};

}  // namespace velmora
