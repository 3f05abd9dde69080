#pragma once

#include <memory>
#include <string>

#include "core/appdir.h"
#include "design/owncards.h"
#include "design/picturerecorder.h"

class QCoreApplication;

// The part of velmora-cli that plays cards: Qt Widgets, the web engine's player and the picture
// recorder, in a module of its own (lib/velmora/velmora_cli_recorder.so) that only the commands
// which record load, so every other command starts without the windowing libraries.
namespace velmora::cli {

class RecorderPart {
  public:
    // Loads the module beside the program; nothing, and `error` says why, when it cannot be.
    static RecorderPart* Load(std::string* error);

    // The application for a command that plays cards (a QApplication, with windows), before
    // any other Qt object is made.
    std::unique_ptr<QCoreApplication> NewApplication(int& argc, char** argv) const;
    std::unique_ptr<PictureRecorder> NewRecorder(const AppDir& dir) const;
    // Qt's image readers, for the photos of a card of the user's own.
    std::unique_ptr<PhotoReader> NewPhotoReader() const;

  private:
    using NewApplicationFunction = QCoreApplication* (*)(int* argc, char** argv);
    using NewRecorderFunction = PictureRecorder* (*)(const AppDir* dir);
    NewApplicationFunction m_newApplication = nullptr;
    NewRecorderFunction m_newRecorder = nullptr;
    using NewPhotoReaderFunction = PhotoReader* (*)();
    NewPhotoReaderFunction m_newPhotoReader = nullptr;
};

}  // namespace velmora::cli

// What the module exports, unmangled so that it is found by name.
#define VELMORA_CLI_NEW_APPLICATION "velmora_cli_new_application"
#define VELMORA_CLI_NEW_RECORDER "velmora_cli_new_recorder"
#define VELMORA_CLI_NEW_PHOTO_READER "velmora_cli_new_photo_reader"
