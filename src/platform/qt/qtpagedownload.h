#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <optional>
#include <string>

class QNetworkReply;

namespace velmora {

// One web page fetched in the background with a time limit, for the update check: the start-up
// never waits on the network.
class QtPageDownload : public QObject {
    Q_OBJECT
  public:
    using Done = std::function<void(std::optional<std::string> page)>;

    explicit QtPageDownload(QObject* parent = nullptr);
    ~QtPageDownload() override;

    // Fetches the page at the address. `done` is called once, from the event loop: with the
    // page's text (UTF-8; a page that is not UTF-8 is read in the code page), or with nothing
    // when the address is bad, the server failed or answered with an error, or the time ran
    // out.
    void Fetch(const std::string& address, int timeoutMs, Done done);
    // Drops a fetch under way; `done` is not called.
    void Abort();

  private:
    void Finish(std::optional<std::string> page);
    // Stops and lets go of the reply under way, if any, without hearing from it again.
    void DropReply();

    QNetworkAccessManager m_manager;
    QPointer<QNetworkReply> m_reply;
    QTimer m_limit;
    Done m_done;
};

}  // namespace velmora
