/*
 * Builds the window in which the user makes a card from photos, a title, a greeting, a theme,
 * music, a length and a stage size, and shows it playing while it is edited. Each edit calls
 * Changed, which restarts a single-shot 400 ms timer. When the timer fires, Rebuild gathers the
 * controls into a MadeCard through Card() and hands the program's preview to the embedded player.
 * Photos are read at the current stage size and cached per file and size in m_read, and music
 * bytes are cached in m_musicRead. Save discards any pending preview, saves the card under the
 * typed category and emits saved.
 */
#include "ui/makerwindow.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "collections/greetings.h"
#include "design/cardmaker.h"
#include "ui/desktop.h"

namespace velmora {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Stage sizes in the order of the size combo's entries: Stage() and Open both rely on a combo
// index being an index into this array.
constexpr std::pair<int, int> kStages[] = {{550, 400}, {400, 300}, {640, 480}, {800, 600}};

}  // namespace

MakerWindow::MakerWindow(Program& program, PhotoReader& photos, QWidget* parent)
    : QWidget(parent, Qt::Window), m_program(program), m_photos(photos) {
    setObjectName(QStringLiteral("MakerWindow"));
    setWindowTitle(QStringLiteral("制作贺卡"));
    setAttribute(Qt::WA_DeleteOnClose);

    // The player is given m_movie, which the destructor outlives by deleting the player first.
    m_player = new FlashPlayerWidget(m_movie, program.dir(), this);
    m_player->setObjectName(QStringLiteral("makerPlayer"));
    m_player->setFixedSize(440, 340);
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("makerProblem"));
    m_problem->setWordWrap(true);

    m_photoList = new QListWidget(this);
    m_photoList->setObjectName(QStringLiteral("photoList"));
    m_photoList->setViewMode(QListView::IconMode);
    m_photoList->setIconSize(QSize(64, 48));
    m_photoList->setMovement(QListView::Snap);
    m_photoList->setDragDropMode(QAbstractItemView::InternalMove);
    m_photoList->setFixedHeight(90);
    m_photoList->setToolTip(QStringLiteral("拖动照片可以改变顺序"));
    auto* addPhoto = new QPushButton(QStringLiteral("添加照片…"), this);
    addPhoto->setObjectName(QStringLiteral("addPhotoButton"));
    auto* removePhoto = new QPushButton(QStringLiteral("删除照片"), this);
    removePhoto->setObjectName(QStringLiteral("removePhotoButton"));

    m_title = new QLineEdit(this);
    m_title->setObjectName(QStringLiteral("titleText"));
    m_title->setMaxLength(static_cast<int>(kMaxTitleCharacters));
    m_greeting = new QPlainTextEdit(this);
    m_greeting->setObjectName(QStringLiteral("greetingText"));
    m_greetings = new QComboBox(this);
    m_greetings->setObjectName(QStringLiteral("greetingChoice"));
    m_greetings->addItem(QStringLiteral("选用贺词…"));
    // Item 0 is a prompt with no data; each greeting shows at most 40 characters, while its full
    // restored text is kept as item data.
    for (const std::string& greeting : program.list(ListId::Greetings))
        m_greetings->addItem(Q(RestoreGreeting(greeting)).left(40), Q(RestoreGreeting(greeting)));
    m_theme = new QComboBox(this);
    m_theme->setObjectName(QStringLiteral("themeCombo"));
    for (const CardThemeInfo& theme : CardThemes())
        m_theme->addItem(QString::fromUtf8(theme.label), QString::fromUtf8(theme.name));
    m_music = new QComboBox(this);
    m_music->setObjectName(QStringLiteral("musicCombo"));
    const CardCatalogues catalogues = CardCatalogues::Load(program.dir());
    // Catalogue entries carry their catalogue index as text data, which Card passes to
    // ReadCardMusic as the music's name.
    for (size_t i = 0; i < catalogues.music.names.size(); ++i)
        m_music->addItem(Q(catalogues.music.names[i]), QString::number(i));
    // With an empty catalogue, one entry with empty text data stands for no music, which Card
    // skips because the text is empty.
    if (m_music->count() == 0) m_music->addItem(QStringLiteral("无音乐"), QString(""));
    // The last entry has no data at all; the activated handler below recognises it by that.
    m_music->addItem(QStringLiteral("选择声音文件…"));
    m_seconds = new QSpinBox(this);
    m_seconds->setObjectName(QStringLiteral("secondsSpin"));
    m_seconds->setRange(kMinMadeCardSeconds, kMaxMadeCardSeconds);
    m_seconds->setValue(10);
    m_seconds->setSuffix(QStringLiteral(" 秒"));
    m_size = new QComboBox(this);
    m_size->setObjectName(QStringLiteral("sizeCombo"));
    for (const auto& [width, height] : kStages)
        m_size->addItem(QStringLiteral("%1×%2").arg(width).arg(height));
    m_category = new QComboBox(this);
    m_category->setObjectName(QStringLiteral("categoryCombo"));
    m_category->setEditable(true);
    for (const std::string& category : program.library().categories())
        m_category->addItem(Q(category));
    // The combo is editable, so a category not yet in the library can be typed; the own-card
    // category is the default.
    m_category->setCurrentText(QString::fromUtf8(kOwnCardCategory));
    auto* save = new QPushButton(QStringLiteral("保存"), this);
    save->setObjectName(QStringLiteral("saveButton"));
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("closeButton"));

    auto* photoButtons = new QHBoxLayout;
    photoButtons->addWidget(addPhoto);
    photoButtons->addWidget(removePhoto);
    photoButtons->addStretch();
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("照片"), m_photoList);
    form->addRow(QString(), photoButtons);
    form->addRow(QStringLiteral("标题"), m_title);
    form->addRow(QStringLiteral("祝福语"), m_greeting);
    form->addRow(QString(), m_greetings);
    form->addRow(QStringLiteral("动画"), m_theme);
    form->addRow(QStringLiteral("音乐"), m_music);
    form->addRow(QStringLiteral("长度"), m_seconds);
    form->addRow(QStringLiteral("大小"), m_size);
    form->addRow(QStringLiteral("加入类别"), m_category);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(close);
    form->addRow(buttons);
    auto* left = new QVBoxLayout;
    left->addWidget(m_player);
    left->addWidget(m_problem);
    left->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(form, 1);

    // Typing goes on for a while: the card is made once it pauses.
    m_rebuild.setSingleShot(true);
    m_rebuild.setInterval(400);
    connect(&m_rebuild, &QTimer::timeout, this, &MakerWindow::Rebuild);
    connect(addPhoto, &QPushButton::clicked, this, [this] {
        AddPhotos(QFileDialog::getOpenFileNames(
            this, QStringLiteral("添加照片"), QString(),
            QStringLiteral("图片 (*.jpg *.jpeg *.png *.bmp *.gif *.webp);;所有文件 (*)")));
    });
    connect(removePhoto, &QPushButton::clicked, this, [this] {
        // With no row selected currentItem is null and deleting it does nothing, but a rebuild is
        // still scheduled.
        delete m_photoList->currentItem();
        Changed();
    });
    // Dragging photos into a new order emits rowsMoved, so the card's photo order change also
    // schedules a rebuild.
    connect(m_photoList->model(), &QAbstractItemModel::rowsMoved, this, &MakerWindow::Changed);
    connect(m_title, &QLineEdit::textChanged, this, &MakerWindow::Changed);
    connect(m_greeting, &QPlainTextEdit::textChanged, this, &MakerWindow::Changed);
    connect(m_greetings, &QComboBox::activated, this, [this](int index) {
        // Setting the text fires textChanged, which schedules the rebuild; the combo then returns
        // to the prompt so the same greeting can be picked again.
        if (index > 0) m_greeting->setPlainText(m_greetings->itemData(index).toString());
        m_greetings->setCurrentIndex(0);
    });
    connect(m_music, &QComboBox::activated, this, [this](int index) {
        // Every entry except the file chooser has data, so only that entry opens the dialog; other
        // choices reach Changed through currentIndexChanged.
        if (!m_music->itemData(index).isNull()) return;
        // The last entry asks for a file, which joins the list above it.
        const QString file =
            QFileDialog::getOpenFileName(this, QStringLiteral("选择音乐"), QString(),
                                         QStringLiteral("MP3 (*.mp3);;所有文件 (*)"));
        if (file.isEmpty()) {
            // A cancelled dialog leaves the chooser selected otherwise, so the first entry is
            // picked instead.
            m_music->setCurrentIndex(0);
            return;
        }
        // Inserting at the chooser's own index pushes the chooser down one. For example, with
        // catalogue entries at 0 to 2 and the chooser at 3, the file goes in at 3 and the chooser
        // moves to 4; the item's data is the full path.
        m_music->insertItem(index, QFileInfo(file).fileName(), file);
        m_music->setCurrentIndex(index);
    });
    // A size change also matters to the photos: Photo keys its cache by stage size, so the next
    // Card reads them again at the new size.
    for (QComboBox* combo : {m_theme, m_size, m_music})
        connect(combo, &QComboBox::currentIndexChanged, this, &MakerWindow::Changed);
    connect(m_seconds, &QSpinBox::valueChanged, this, &MakerWindow::Changed);
    connect(save, &QPushButton::clicked, this, &MakerWindow::Save);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    m_problem->setText(QStringLiteral("添加照片，写上标题和祝福语，贺卡就在左边动起来。"));
}

MakerWindow::~MakerWindow() {
    // The player goes before the movie state it reports to.
    delete m_player;
}

std::pair<int, int> MakerWindow::Stage() const {
    // currentIndex is -1 on an empty combo, so it is raised to 0; the upper bound keeps any index
    // inside kStages.
    const int index = std::max(0, m_size->currentIndex());
    return kStages[std::min<size_t>(static_cast<size_t>(index), std::size(kStages) - 1)];
}

const CardPhoto* MakerWindow::Photo(const QString& file) {
    const auto [width, height] = Stage();
    const auto key = std::make_tuple(file, width, height);
    // The cache key is the file with the stage's width and height, so one file can be held at
    // several sizes.
    if (const auto found = m_read.find(key); found != m_read.end()) return &found->second;
    std::string error;
    auto photo = m_photos.Read(file.toStdString(), width, height, error);
    // A failed read is reported and not cached, so every later call for that file and size tries
    // the read again and reports again.
    if (!photo) {
        m_program.prompter().Inform(error, "制作贺卡");
        return nullptr;
    }
    // The returned pointer is into a std::map node, which later insertions do not move.
    return &m_read.emplace(key, std::move(*photo)).first->second;
}

void MakerWindow::AddPhotos(const QStringList& files) {
    for (const QString& file : files) {
        // Once the list holds kMaxMadeCardPhotos photos, the remaining files are dropped with a
        // single message.
        if (m_photoList->count() >= static_cast<int>(kMaxMadeCardPhotos)) {
            m_program.prompter().Inform("一张贺卡最多放六张照片！", "制作贺卡");
            break;
        }
        const CardPhoto* photo = Photo(file);
        if (!photo) continue;
        // The thumbnail wraps the cached photo's bytes, three per pixel with rows width*3 long;
        // the scaled copy is what the icon keeps.
        const QImage thumbnail(photo->rgb.data(), photo->width, photo->height, photo->width * 3,
                               QImage::Format_RGB888);
        auto* item = new QListWidgetItem(
            QIcon(QPixmap::fromImage(thumbnail.scaled(64, 48, Qt::KeepAspectRatio))),
            QFileInfo(file).fileName(), m_photoList);
        // The full path goes in UserRole, which Card reads back to find each photo in the cache.
        item->setData(Qt::UserRole, file);
        item->setToolTip(file);
    }
    // Called even when no photo was added, so a rebuild is scheduled after every call.
    Changed();
}

void MakerWindow::Open(const Program::OwnCardInputs& inputs) {
    const MadeCard& card = inputs.card;
    m_photoList->clear();
    m_title->setText(Q(card.title));
    m_greeting->setPlainText(Q(card.greeting));
    // Each theme item's name is mapped back to a theme and compared with the card's; when none
    // matches, the current theme stays.
    for (int i = 0; i < m_theme->count(); ++i)
        if (CardThemeNamed(m_theme->itemData(i).toString().toStdString()) == card.theme)
            m_theme->setCurrentIndex(i);
    m_seconds->setValue(card.seconds);
    if (!card.music.empty()) {
        // The music kept beside the card: the part of it the card played.
        const QString kept = QStringLiteral("（原来的音乐）");
        // The kept music is put in the cache under its own label, which is also the item's data,
        // so Card finds the bytes without reading a file.
        m_musicRead[kept] = card.music;
        m_music->insertItem(m_music->count() - 1, kept, kept);
        // The item went in just before the chooser, so it sits at count-2. For example, three
        // catalogue entries plus the chooser make count 4; the insert goes at 3, count becomes 5,
        // and index 3 is selected.
        m_music->setCurrentIndex(m_music->count() - 2);
    }
    // The size changes only when the card's width and height exactly equal one of the stages.
    for (size_t i = 0; i < std::size(kStages); ++i)
        if (kStages[i] == std::make_pair(card.width, card.height))
            m_size->setCurrentIndex(static_cast<int>(i));
    QStringList photos;
    for (const auto& photo : inputs.photos) photos << QString::fromStdString(photo.string());
    // AddPhotos ends with Changed, so opening a card schedules its first preview.
    AddPhotos(photos);
}

MadeCard MakerWindow::Card() {
    MadeCard card;
    std::tie(card.width, card.height) = Stage();
    for (int row = 0; row < m_photoList->count(); ++row) {
        // Photos that can no longer be read are left out of the card, and each one is reported
        // again.
        if (const CardPhoto* photo = Photo(m_photoList->item(row)->data(Qt::UserRole).toString()))
            card.photos.push_back(*photo);
    }
    card.title = m_title->text().toStdString();
    card.greeting = m_greeting->toPlainText().toStdString();
    // A theme name that maps to no theme falls back to Lanterns.
    card.theme = CardThemeNamed(m_theme->currentData().toString().toStdString())
                     .value_or(CardTheme::Lanterns);
    card.seconds = m_seconds->value();
    const QString music = m_music->currentData().toString();
    if (!music.isEmpty()) {
        auto read = m_musicRead.find(music);
        // Music data is a catalogue index, a chosen file's path or the kept label; only the first
        // two reach ReadCardMusic, and the bytes are then cached.
        if (read == m_musicRead.end()) {
            std::string error;
            auto bytes = ReadCardMusic(m_program.dir(), music.toStdString(), error);
            if (!bytes) {
                m_program.prompter().Inform(error, "制作贺卡");
                // Going back to the first entry fires currentIndexChanged, so another rebuild
                // follows. This card is returned without music.
                m_music->setCurrentIndex(0);
                return card;
            }
            read = m_musicRead.emplace(music, std::move(*bytes)).first;
        }
        card.music = read->second;
    }
    return card;
}

// Restarting a running timer moves its deadline, so a burst of edits less than 400 ms apart ends
// in a single rebuild.
void MakerWindow::Changed() { m_rebuild.start(); }

void MakerWindow::Rebuild() {
    const Program::OwnCardResult preview = m_program.PreviewOwnCard(Card());
    // An empty address means the preview failed; the error is shown and the player keeps the movie
    // it already had.
    if (preview.address.empty()) {
        m_problem->setText(Q(preview.error));
        return;
    }
    m_problem->clear();
    m_player->SetMovie(preview.address);
    m_player->Play();
}

void MakerWindow::Save() {
    // Save builds its own card from the controls, so a preview still waiting would only repeat
    // that work after saving.
    m_rebuild.stop();
    const QString category = m_category->currentText().trimmed();
    const Program::OwnCardResult made = m_program.SaveOwnCard(Card(), category.toStdString());
    if (made.address.empty()) {
        m_program.prompter().Inform(made.error, "制作贺卡");
        return;
    }
    m_problem->setText(QStringLiteral("已加入“%1”：%2").arg(category, Q(made.address)));
    emit saved(Q(made.address), category);
}

}  // namespace velmora
