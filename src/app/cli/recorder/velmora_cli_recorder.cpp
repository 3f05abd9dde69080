// The module velmora-cli loads for the commands that play cards (see recorderpart.h).
#include <QApplication>

#include "../recorderpart.h"
#include "ui/photoreader.h"
#include "ui/picturerecorder.h"

extern "C" {

Q_DECL_EXPORT QCoreApplication* velmora_cli_new_application(int* argc, char** argv) {
    auto* app = new QApplication(*argc, argv);
    // The unseen window a card plays in is the only one: its end is not the program's.
    QApplication::setQuitOnLastWindowClosed(false);
    return app;
}

Q_DECL_EXPORT velmora::PictureRecorder* velmora_cli_new_recorder(const velmora::AppDir* dir) {
    return new velmora::QtPictureRecorder(*dir);
}

Q_DECL_EXPORT velmora::PhotoReader* velmora_cli_new_photo_reader() {
    return new velmora::QtPhotoReader();
}
}
