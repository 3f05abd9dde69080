#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>
#include <memory>

#include "design/playback.h"

class QNetworkReply;

namespace velmora {

// Brings a movie to a local file the player page may load: a file is checked where it is; a web
// address is fetched in the background (time limit, size limit, up to five redirects) into a
// folder of this object's own. Either way the first bytes must be a Flash movie's. The page
// itself never reaches the network.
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

    // Seconds of silence after which a web address has not answered (kMovieFetchSeconds).
    void SetTimeLimit(int seconds) { m_seconds = seconds; }

  private:
    void Finish(const QUrl& file, PlayProblem problem, const QString& detail = {});
    void FetchWeb(const QString& address);
    // Stops and lets go of the reply under way without hearing from it again.
    void DropReply();
    void WebFinished();

    std::unique_ptr<QNetworkAccessManager> m_manager;  // made on the first web address
    QPointer<QNetworkReply> m_reply;
    QByteArray m_bytes;
    QTemporaryDir m_folder;
    int m_count = 0;
    QString m_lastFile;
    int m_seconds = kMovieFetchSeconds;
    Done m_done;
};

}  // namespace velmora
