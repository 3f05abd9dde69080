#include "ui/flashplayerwidget.h"

#include <QVBoxLayout>

#include "core/mailaccount.h"
#include "design/carddesign.h"

namespace velmora {

FlashPlayerWidget::FlashPlayerWidget(FlashPlayer& player, QWidget* parent)
    : QFrame(parent),
      m_player(player),
      m_title(new QLabel(QStringLiteral("Flash 贺卡"), this)),
      m_movie(new QLabel(this)),
      m_state(new QLabel(this)) {
    setObjectName(QStringLiteral("flashPlayer"));
    setAutoFillBackground(true);
    setStyleSheet(
        QStringLiteral("#flashPlayer { background: #202830; border: 1px solid #101418; }"
                       "#flashPlayer QLabel { color: #e8eef4; background: transparent; }"
                       "#flashTitle { color: #ffcc55; font-weight: bold; }"));
    m_title->setObjectName(QStringLiteral("flashTitle"));
    m_movie->setObjectName(QStringLiteral("flashMovie"));
    m_state->setObjectName(QStringLiteral("flashState"));
    m_title->setAlignment(Qt::AlignCenter);
    m_movie->setAlignment(Qt::AlignCenter);
    m_state->setAlignment(Qt::AlignCenter);
    m_movie->setWordWrap(true);
    m_movie->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addStretch();
    layout->addWidget(m_title);
    layout->addWidget(m_movie);
    layout->addWidget(m_state);
    layout->addStretch();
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
    const bool loaded =
        !TrimSpaces(m_player.Movie()).empty() && m_player.Movie() != designtext::kNoCardMovie;
    m_movie->setText(loaded ? QString::fromStdString(m_player.Movie())
                            : QStringLiteral("（没有选择贺卡）"));
    m_movie->setToolTip(QString::fromStdString(m_player.Movie()));
    if (!loaded) {
        m_state->setText(QString());
    } else {
        m_state->setText(m_player.Playing() ? QStringLiteral("▶ 正在播放")
                                            : QStringLiteral("■ 已停止"));
    }
}

}  // namespace velmora
