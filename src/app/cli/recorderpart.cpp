/*
 * Loads the card-playing module once per process and hands out the objects it makes. Load looks up
 * the module's three exported factory functions by name in the library beside the executable. It
 * keeps them in a function-local static RecorderPart, and any failure message in a static string,
 * so later calls return the same part or the same error without trying again. NewApplication,
 * NewRecorder and NewPhotoReader call those pointers and wrap the raw results in unique_ptr for
 * the caller to own.
 */
#include "recorderpart.h"

#include <QCoreApplication>
#include <QLibrary>

#include "platform/qt/qtappdir.h"

namespace velmora::cli {

RecorderPart* RecorderPart::Load(std::string* error) {
    static RecorderPart part;
    static std::string failure;
    if (!part.m_newApplication && failure.empty()) {
        // Found from the program's own folder, as the card player's part is; no application
        // exists yet to ask where that is.
        QLibrary library(
            QString::fromStdString(ExecutableFolder() + "/" VELMORA_RECORDER_PART_FROM_BIN));
        const auto newApplication =
            reinterpret_cast<NewApplicationFunction>(library.resolve(VELMORA_CLI_NEW_APPLICATION));
        const auto newRecorder =
            reinterpret_cast<NewRecorderFunction>(library.resolve(VELMORA_CLI_NEW_RECORDER));
        const auto newPhotoReader =
            reinterpret_cast<NewPhotoReaderFunction>(library.resolve(VELMORA_CLI_NEW_PHOTO_READER));
        // The pointers are stored only when all three names resolve. Otherwise m_newApplication
        // stays null, which is what later calls test, and the failure text, never empty because of
        // its fixed prefix, stops any further attempt.
        if (newApplication && newRecorder && newPhotoReader) {
            part.m_newApplication = newApplication;
            part.m_newRecorder = newRecorder;
            part.m_newPhotoReader = newPhotoReader;
        } else {
            failure = "cannot load the card player (" + library.errorString().toStdString() + ")";
        }
    }
    if (!part.m_newApplication) {
        if (error) *error = failure;
        return nullptr;
    }
    return &part;
}

std::unique_ptr<QCoreApplication> RecorderPart::NewApplication(int& argc, char** argv) const {
    return std::unique_ptr<QCoreApplication>(m_newApplication(&argc, argv));
}

std::unique_ptr<PictureRecorder> RecorderPart::NewRecorder(const AppDir& dir) const {
    return std::unique_ptr<PictureRecorder>(m_newRecorder(&dir));
}

std::unique_ptr<PhotoReader> RecorderPart::NewPhotoReader() const {
    return std::unique_ptr<PhotoReader>(m_newPhotoReader());
}

}  // namespace velmora::cli
