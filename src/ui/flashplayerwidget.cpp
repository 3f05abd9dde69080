#include "ui/flashplayerwidget.h"

#include <QFileInfo>
#include <QVBoxLayout>

#include "core/mailaccount.h"
#include "design/playback.h"

namespace velmora {

FlashPlayerWidget::FlashPlayerWidget(FlashPlayer& player, const AppDir& dir, QWidget* parent)
    : QFrame(parent),
      m_player(player),
      m_dir(dir),
      m_screen(new QStackedWidget(this)),
      m_info(new QWidget(m_screen)),
      m_title(new QLabel(QStringLiteral("Flash 贺卡"), m_info)),
      m_movie(new QLabel(m_info)),
      m_state(new QLabel(this)) {
    setObjectName(QStringLiteral("flashPlayer"));
    setAutoFillBackground(true);
    setStyleSheet(
        QStringLiteral("#flashPlayer { background: #202830; border: 1px solid #101418; }"
                       "#flashPlayer QLabel { color: #e8eef4; background: transparent; }"
                       "#flashTitle { color: #ffcc55; font-weight: bold; }"
                       "#flashState { background: #101418; padding: 1px 4px; }"));
    m_title->setObjectName(QStringLiteral("flashTitle"));
    m_movie->setObjectName(QStringLiteral("flashMovie"));
    m_state->setObjectName(QStringLiteral("flashState"));
    m_screen->setObjectName(QStringLiteral("flashScreen"));
    m_title->setAlignment(Qt::AlignCenter);
    m_movie->setAlignment(Qt::AlignCenter);
    m_movie->setWordWrap(true);
    m_movie->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_state->setWordWrap(true);

    auto* info = new QVBoxLayout(m_info);
    info->setContentsMargins(8, 8, 8, 8);
    info->addStretch();
    info->addWidget(m_title);
    info->addWidget(m_movie);
    info->addStretch();
    m_screen->addWidget(m_info);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(m_screen, 1);
    layout->addWidget(m_state);
    Refresh();
}

void FlashPlayerWidget::SetMovie(const std::string& movie) {
    m_player.SetMovie(movie);
    Refresh();
}

void FlashPlayerWidget::Play() {
    m_player.Play();
    Refresh();
}

void FlashPlayerWidget::Stop() {
    m_player.Stop();
    Refresh();
}

void FlashPlayerWidget::Refresh() {
    const PlayerState state = m_player.State();
    const uint64_t load = m_player.Load();
    if (state == PlayerState::Loading && m_fetchedLoad != load) {
        m_fetchedLoad = load;
        m_fetch.Fetch(LocateMovie(m_player.Movie(), m_dir),
                      [this, load](const QUrl& file, PlayProblem problem, const QString& detail) {
                          Fetched(load, file, problem, detail);
                      });
    }
    if (m_view) {
        const bool run =
            m_viewLoad == load && (state == PlayerState::Playing || state == PlayerState::Loading);
        if (run && m_viewPaused) m_view->Resume();
        if (!run && !m_viewPaused) m_view->Pause();
        m_viewPaused = !run;
    }
    // The view shows the movie it was handed from then on (a hidden view would not paint its
    // first frame), and keeps its frame when stopped.
    const bool showMovie = m_view && m_viewLoad == load && state != PlayerState::CannotPlay &&
                           state != PlayerState::NoMovie;
    m_screen->setCurrentWidget(showMovie ? m_view->widget() : m_info);

    const bool none = state == PlayerState::NoMovie;
    m_movie->setText(none ? QStringLiteral("（没有选择贺卡）") : QString::fromStdString(Movie()));
    setToolTip(none ? QString() : QString::fromStdString(Movie()));
    m_state->setText(QString::fromStdString(m_player.StatusText()));
    m_state->setVisible(!none);
}

void FlashPlayerWidget::Fetched(uint64_t load, const QUrl& file, PlayProblem problem,
                                const QString& detail) {
    if (load != m_player.Load()) return;
    if (problem != PlayProblem::None) {
        Report(load, false, problem, detail);
        return;
    }
    QString error;
    if (!EnsureView(&error)) {
        Report(load, false, PlayProblem::PlayerFailed, error);
        return;
    }
    m_viewLoad = load;
    m_viewPaused = false;
    m_view->Load(file);
    Refresh();
}

bool FlashPlayerWidget::EnsureView(QString* error) {
    if (m_view) return true;
    CardPlayerPart* part = LoadCardPlayerPart(error);
    if (!part) return false;
    m_view = part->NewMovieView(RuffleFolder(), m_screen);
    m_view->widget()->setObjectName(QStringLiteral("flashView"));
    m_screen->addWidget(m_view->widget());
    m_view->SetListener({
        [this] { Report(m_viewLoad, true); },
        [this](const QString& words) {
            Report(m_viewLoad, false, PlayProblem::PlayerFailed, words);
        },
        nullptr,
    });
    return true;
}

void FlashPlayerWidget::Report(uint64_t load, bool playing, PlayProblem problem,
                               const QString& detail) {
    if (playing) {
        m_player.ReportPlaying(load);
    } else {
        m_player.ReportFailed(load, problem, detail.toStdString());
    }
    Refresh();
    emit stateChanged();
}

}  // namespace velmora
