#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QWidget>
#include <map>

#include "design/flashplayer.h"
#include "program/program.h"
#include "ui/flashplayerwidget.h"

namespace velmora {

// "制作贺卡": a card of the user's own from photos and words. The card plays as it is being made
// (a change shows within a second), and 保存 adds it to the library.
class MakerWindow : public QWidget {
    Q_OBJECT
  public:
    MakerWindow(Program& program, PhotoReader& photos, QWidget* parent = nullptr);
    ~MakerWindow() override;

    // The photos chosen in the file dialog; those that cannot be read are said and left out.
    void AddPhotos(const QStringList& files);
    // A card made before, to be made again with changes (保存 makes it a new card).
    void Open(const Program::OwnCardInputs& inputs);
    // The card as the window holds it now, with its photos read at the stage's size.
    MadeCard Card();
    FlashPlayerWidget* player() const { return m_player; }

  signals:
    void saved(const QString& address, const QString& category);

  private:
    void Changed();
    void Rebuild();
    void Save();
    std::pair<int, int> Stage() const;
    // A photo read once for each stage size.
    const CardPhoto* Photo(const QString& file);

    Program& m_program;
    PhotoReader& m_photos;
    FlashPlayer m_movie;
    FlashPlayerWidget* m_player;
    QLabel* m_problem;
    QListWidget* m_photoList;
    QLineEdit* m_title;
    QPlainTextEdit* m_greeting;
    QComboBox* m_greetings;
    QComboBox* m_theme;
    QComboBox* m_music;  // the catalogue's entries by number, then files chosen
    std::map<QString, std::vector<uint8_t>> m_musicRead;
    QSpinBox* m_seconds;
    QComboBox* m_size;
    QComboBox* m_category;
    QTimer m_rebuild;
    std::map<std::tuple<QString, int, int>, CardPhoto> m_read;
};

}  // namespace velmora
