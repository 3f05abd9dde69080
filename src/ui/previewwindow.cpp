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
    m_screen->addWidget(m_message);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_screen, 1);
    layout->addWidget(m_state);
}

void PreviewWindow::ShowPage(const std::string& movie, const std::string& music, PageFor page,
                             const std::filesystem::path& previewFile, const AppDir& dir) {
    m_music = music;
    m_musicState = TrimSpaces(music).empty() ? Music::None : Music::Loading;
    m_page = std::move(page);
    m_base = QUrl::fromLocalFile(
        QFileInfo(QString::fromStdString(previewFile.string())).absoluteFilePath());
    m_shown = false;
    m_card.SetMovie(movie);
    m_card.Play();
    m_message->setText(QStringLiteral("正在载入预览…"));
    if (m_view) m_screen->setCurrentWidget(m_message);
    ShowStatus();
    const uint64_t load = m_card.Load();
    m_fetch.Fetch(LocateMovie(movie, dir),
                  [this, load](const QUrl& file, PlayProblem problem, const QString& detail) {
                      Fetched(load, file, problem, detail);
                  });
}

void PreviewWindow::Fetched(uint64_t load, const QUrl& file, PlayProblem problem,
                            const QString& detail) {
    if (load != m_card.Load()) return;
    // The copy plays the card from where it was found; a card that cannot play keeps its address
    // and the status line says why.
    std::string movie = m_card.Movie();
    if (problem == PlayProblem::None) {
        movie = file.toString(QUrl::FullyEncoded).toStdString();
    } else {
        m_card.ReportFailed(load, problem, detail.toStdString());
    }
    const std::string copy =
        PreviewPlaybackCopy(m_page(movie), RuffleScripts().toStdString(), m_music);
    if (!m_view) {
        QString error;
        CardPlayerPart* part = LoadCardPlayerPart(&error);
        if (!part) {
            m_message->setText(QStringLiteral("无法显示预览：") + error);
            m_card.ReportFailed(load, PlayProblem::PlayerFailed, error.toStdString());
            ShowStatus();
            return;
        }
        m_view = part->NewPageView(m_screen);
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
            [this](bool playing) {
                m_musicState = playing ? Music::Playing : Music::CannotPlay;
                ShowStatus();
            },
        });
    }
    m_view->Show(QByteArray::fromStdString(copy), m_base);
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
            text += QStringLiteral("　音乐：无法播放");
            break;
    }
    if (!m_shown) text = QStringLiteral("正在载入预览… ") + text;
    m_state->setText(text);
    emit stateChanged();
}

}  // namespace velmora
