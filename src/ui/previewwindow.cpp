/*
 * Shows the card page in a window of its own. ShowPage tags each request with the card player's
 * load number and starts fetching the card. Fetched then builds a copy of the page that points at
 * local names for the card and the music file, and hands it to a page view. The view is made on
 * the first page that reaches that point, and its listener feeds loading, playing, failure and
 * music news back into the player. ShowStatus rebuilds the status line after every change and
 * emits stateChanged.
 */
#include "ui/previewwindow.h"

#include <QFileInfo>
#include <QVBoxLayout>

#include "core/mailaccount.h"
#include "design/playback.h"

namespace velmora {

PreviewWindow::PreviewWindow(QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_screen(new QStackedWidget(this)),
      m_message(new QLabel(m_screen)),
      m_state(new QLabel(this)) {
    setObjectName(QStringLiteral("PreviewWindow"));
    setWindowTitle(QStringLiteral("预览"));
    resize(720, 640);
    m_screen->setObjectName(QStringLiteral("previewScreen"));
    m_message->setObjectName(QStringLiteral("previewMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_state->setObjectName(QStringLiteral("previewState"));
    // The message label is the stack's first page and stays shown until the view reports a loaded
    // page.
    m_screen->addWidget(m_message);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Stretch 1 gives the stack all spare height, so the status label keeps only its own.
    layout->addWidget(m_screen, 1);
    layout->addWidget(m_state);
}

void PreviewWindow::ShowPage(const std::string& movie, const std::string& music, PageFor page,
                             const AppDir& dir) {
    m_music = music;
    // Music that is empty or only spaces counts as none chosen.
    m_musicState = TrimSpaces(music).empty() ? Music::None : Music::Loading;
    m_musicProblem.clear();
    m_page = std::move(page);
    // Only a pointer is kept and Fetched reads it again later, so dir must outlive the fetch.
    m_dir = &dir;
    m_shown = false;
    m_card.SetMovie(movie);
    m_card.Play();
    m_message->setText(QStringLiteral("正在载入预览…"));
    if (m_view) m_screen->setCurrentWidget(m_message);
    ShowStatus();
    // The load number taken after SetMovie tags this request. Fetched drops any answer whose
    // number no longer matches, so an older, slower fetch cannot replace a newer page.
    const uint64_t load = m_card.Load();
    const MovieLocation location = LocateMovie(movie, dir);
    // No card: the page alone, without a player.
    if (location.kind == MovieLocation::Kind::None) return Fetched(load, {}, PlayProblem::None, {});
    m_fetch.Fetch(location,
                  [this, load](const QUrl& file, PlayProblem problem, const QString& detail) {
                      Fetched(load, file, problem, detail);
                  });
}

void PreviewWindow::Fetched(uint64_t load, const QUrl& file, PlayProblem problem,
                            const QString& detail) {
    if (load != m_card.Load()) return;
    // The page's site holds the card as fetched and the music's file, under names of their own;
    // a card that cannot play keeps its address (which the page cannot load) and the status
    // line says why.
    QHash<QString, QString> files;
    std::string movie = m_card.Movie();
    const bool noCard = m_card.State() == PlayerState::NoMovie;
    if (problem != PlayProblem::None) {
        m_card.ReportFailed(load, problem, detail.toStdString());
    } else if (!noCard) {
        // The card is served under a name built from the load number; for example, load 3 gives
        // card-3.swf, mapped to the fetched local file. A failed card keeps its original address.
        const QString name = QStringLiteral("card-%1.swf").arg(load);
        files.insert(name, file.toLocalFile());
        movie = name.toStdString();
    }
    std::string music = m_music;
    const MovieLocation tune = LocateMovie(m_music, *m_dir);
    // Only music found as a file gets a name of its own, for example music-3.mp3 for load 3. Any
    // other location is passed on as given.
    if (tune.kind == MovieLocation::Kind::File) {
        const QString path = QString::fromStdString(tune.where);
        const QString name = QStringLiteral("music-%1.%2").arg(load).arg(QFileInfo(path).suffix());
        files.insert(name, path);
        music = name.toStdString();
    }
    // The copy is UTF-8 whatever the style's own <meta> says; the first charset named counts.
    const std::string head =
        "<meta charset=\"utf-8\">" + (noCard ? std::string() : RuffleScripts().toStdString());
    const std::string copy = PreviewPlaybackCopy(m_page(movie), head, music);
    if (!m_view) {
        QString error;
        CardPlayerPart* part = LoadCardPlayerPart(&error);
        // Without the player part the view stays null, so the next ShowPage tries to load it
        // again.
        if (!part) {
            m_message->setText(QStringLiteral("无法显示预览：") + error);
            m_card.ReportFailed(load, PlayProblem::PlayerFailed, error.toStdString());
            ShowStatus();
            return;
        }
        m_view = part->NewPageView(RuffleFolder(), m_screen);
        m_view->widget()->setObjectName(QStringLiteral("previewView"));
        m_screen->addWidget(m_view->widget());
        m_view->SetListener({
            [this](bool loaded) {
                m_shown = loaded;
                if (loaded) m_screen->setCurrentWidget(m_view->widget());
                ShowStatus();
            },
            [this] { Report(m_card.Load(), true); },
            [this](const QString& words) {
                Report(m_card.Load(), false, PlayProblem::PlayerFailed, words);
            },
            [this](bool playing, const QString& why) {
                m_musicState = playing ? Music::Playing : Music::CannotPlay;
                m_musicProblem =
                    playing ? QString() : QString::fromStdString(MediaErrorText(why.toStdString()));
                ShowStatus();
            },
        });
    }
    m_view->Show(QByteArray::fromStdString(copy), files);
    ShowStatus();
}

void PreviewWindow::Report(uint64_t load, bool playing, PlayProblem problem,
                           const QString& detail) {
    if (playing) {
        m_card.ReportPlaying(load);
    } else {
        m_card.ReportFailed(load, problem, detail.toStdString());
    }
    ShowStatus();
}

void PreviewWindow::ShowStatus() {
    QString text = QString::fromStdString(m_card.StatusText());
    if (m_card.State() != PlayerState::NoMovie) text = QStringLiteral("贺卡：") + text;
    switch (m_musicState) {
        case Music::None:
            break;
        case Music::Loading:
            text += QStringLiteral("　音乐：正在载入…");
            break;
        case Music::Playing:
            text += QStringLiteral("　音乐：▶ 正在播放");
            break;
        case Music::CannotPlay:
            text += QStringLiteral("　音乐：无法播放") + m_musicProblem;
            break;
    }
    if (!m_shown) text = QStringLiteral("正在载入预览… ") + text;
    m_state->setText(text);
    emit stateChanged();
}

}  // namespace velmora
