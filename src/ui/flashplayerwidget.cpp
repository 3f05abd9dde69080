#include "ui/flashplayerwidget.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QVBoxLayout>

#include "core/mailaccount.h"
#include "design/cardpictures.h"
#include "design/playback.h"
#include "mail/cardpicture.h"

namespace velmora {
namespace {

// The longest a cold start waits for the card's picture to be painted before fetching the card.
constexpr int kPosterFirstMs = 200;

}  // namespace

FlashPlayerWidget::FlashPlayerWidget(FlashPlayer& player, const AppDir& dir, QWidget* parent)
    : QFrame(parent),
      m_player(player),
      m_dir(dir),
      m_screen(new QStackedWidget(this)),
      m_info(new QWidget(m_screen)),
      m_title(new QLabel(QStringLiteral("Flash 贺卡"), m_info)),
      m_movie(new QLabel(m_info)),
      m_state(new QLabel(this)),
      m_poster(new QWidget(m_screen)),
      m_posterImage(new QLabel(m_poster)) {
    setObjectName(QStringLiteral("flashPlayer"));
    setAutoFillBackground(true);
    setStyleSheet(
        QStringLiteral("#flashPlayer { background: #202830; border: 1px solid #101418; }"
                       "#flashPlayer QLabel { color: #e8eef4; background: transparent; }"
                       "#flashTitle { color: #ffcc55; font-weight: bold; }"
                       "#flashState { background: #101418; padding: 1px 4px; }"
                       // Opaque over the view that loads beneath it.
                       "#flashPlayer #flashPoster { background: black; }"));
    m_title->setObjectName(QStringLiteral("flashTitle"));
    m_movie->setObjectName(QStringLiteral("flashMovie"));
    m_state->setObjectName(QStringLiteral("flashState"));
    m_screen->setObjectName(QStringLiteral("flashScreen"));
    m_poster->setObjectName(QStringLiteral("flashPoster"));
    m_poster->setAttribute(Qt::WA_StyledBackground);
    m_posterImage->setAlignment(Qt::AlignCenter);
    m_poster->hide();
    m_screen->installEventFilter(this);
    m_posterImage->installEventFilter(this);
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
    ShowPoster(state == PlayerState::Loading);
    if (state == PlayerState::Loading && m_startedLoad != load && m_fetchAfterPaint != load) {
        if (!m_view && !m_poster->isHidden()) {
            // The web engine takes a moment to start: the picture is painted first, then the
            // fetch (a file's is at once) starts it. A window that paints nothing soon (hidden)
            // does not hold the card back for long.
            m_fetchAfterPaint = load;
            QTimer::singleShot(kPosterFirstMs, this, [this, load] { StartFetch(load); });
        } else {
            StartFetch(load);
        }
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
    // Above the view the stack may just have raised.
    if (!m_poster->isHidden()) m_poster->raise();
}

void FlashPlayerWidget::ShowPoster(bool loading) {
    if (!loading) {
        // The movie has painted its first frame (or cannot): it takes the picture's place.
        m_poster->hide();
        if (m_posterPlayer) m_posterPlayer->stop();
        return;
    }
    if (m_posterMovie != Movie()) {
        m_posterMovie = Movie();
        m_posterPlayer.reset();
        m_posterBuffer.close();
        m_stage = QSize();
        const std::optional<std::string> gif = CardPictures(m_dir).Find(m_posterMovie);
        m_posterBytes = gif ? QByteArray::fromStdString(*gif) : QByteArray();
        const std::optional<PictureSize> size = gif ? GifSize(*gif) : std::nullopt;
        // No larger than a recorded picture can be: a damaged file's sizes are not decoded.
        const bool fits =
            size && size->width <= kLargestPictureSide && size->height <= kLargestPictureSide;
        m_posterSize = fits ? QSize(size->width, size->height) : QSize();
        if (!m_posterSize.isEmpty()) {
            m_posterBuffer.setBuffer(&m_posterBytes);
            m_posterPlayer = std::make_unique<QMovie>(&m_posterBuffer, QByteArray("gif"));
            // Frames are decoded as they come (a picture's frames cached whole would take tens
            // of megabytes) and drawn at the size the screen has at that moment.
            m_posterPlayer->setCacheMode(QMovie::CacheNone);
            if (!m_posterPlayer->isValid()) m_posterPlayer.reset();
        }
        m_posterImage->clear();
        if (m_posterPlayer)
            connect(m_posterPlayer.get(), &QMovie::frameChanged, this, [this] { DrawPoster(); });
        const MovieLocation location = LocateMovie(m_posterMovie, m_dir);
        if (m_posterPlayer && location.kind == MovieLocation::Kind::File) ReadStage(location.where);
    }
    if (!m_posterPlayer) {
        m_poster->hide();
        return;
    }
    FitPoster();
    if (m_posterPlayer->state() != QMovie::Running) m_posterPlayer->start();
    m_poster->show();
    m_poster->raise();
}

void FlashPlayerWidget::StartFetch(uint64_t load) {
    if (m_fetchAfterPaint == load) m_fetchAfterPaint = 0;
    if (load != m_player.Load() || m_player.State() != PlayerState::Loading) return;
    if (m_startedLoad == load) return;
    m_startedLoad = load;
    m_fetch.Fetch(LocateMovie(m_player.Movie(), m_dir),
                  [this, load](const QUrl& file, PlayProblem problem, const QString& detail) {
                      Fetched(load, file, problem, detail);
                  });
}

// The stage's shape, from the movie's first bytes: the picture holds it in the middle.
void FlashPlayerWidget::ReadStage(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray head = file.read(1024);
    const std::optional<PictureSize> stage =
        MovieStageSize(std::string_view(head.constData(), static_cast<size_t>(head.size())));
    m_stage = stage ? QSize(stage->width, stage->height) : QSize();
}

// The picture goes where the player will draw the stage, at the same size, so nothing jumps
// when the movie takes over. A picture is recorded with the stage fitted into it and what lies
// beyond the stage around it; the player fits the stage into the screen with black bars beside.
void FlashPlayerWidget::FitPoster() {
    m_poster->setGeometry(m_screen->rect());
    if (!m_posterPlayer) return;
    const QSize screen = m_screen->size();
    if (m_stage.isEmpty()) {
        m_posterImage->setGeometry(QRect(QPoint(), screen));
        m_posterShown = m_posterSize.scaled(screen, Qt::KeepAspectRatio);
        DrawPoster();
        return;
    }
    const QSize onScreen = m_stage.scaled(screen, Qt::KeepAspectRatio);
    const QSize inPicture = m_stage.scaled(m_posterSize, Qt::KeepAspectRatio);
    const double scale = static_cast<double>(onScreen.width()) / std::max(1, inPicture.width());
    m_posterImage->setGeometry(QRect(
        QPoint((screen.width() - onScreen.width()) / 2, (screen.height() - onScreen.height()) / 2),
        onScreen));
    // Centred in the stage's place and cut to it.
    m_posterShown =
        QSize(qRound(m_posterSize.width() * scale), qRound(m_posterSize.height() * scale));
    DrawPoster();
}

void FlashPlayerWidget::DrawPoster() {
    if (!m_posterPlayer || m_posterShown.isEmpty()) return;
    const QImage frame = m_posterPlayer->currentImage();
    if (frame.isNull()) return;
    m_posterImage->setPixmap(QPixmap::fromImage(
        frame.scaled(m_posterShown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}

bool FlashPlayerWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_screen && event->type() == QEvent::Resize) FitPoster();
    if (watched == m_posterImage && event->type() == QEvent::Paint && m_fetchAfterPaint != 0) {
        const uint64_t load = m_fetchAfterPaint;
        QTimer::singleShot(0, this, [this, load] { StartFetch(load); });
    }
    return QFrame::eventFilter(watched, event);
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
    // A card from the web: its stage is known once it is here.
    if (m_posterPlayer && m_stage.isEmpty() && file.isLocalFile()) {
        ReadStage(file.toLocalFile().toStdString());
        FitPoster();
    }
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
