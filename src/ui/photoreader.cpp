#include "ui/photoreader.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLoggingCategory>
#include <cmath>

namespace velmora {
namespace {

// The image plugins say what they found wrong with a file (libjpeg's "Corrupt JPEG data",
// "Premature end of JPEG file") as warnings while still giving an image: here they mean the
// photo is damaged.
QtMessageHandler g_previous = nullptr;
bool g_damaged = false;

void NoteDamage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && context.category &&
        QByteArray(context.category).startsWith("qt.gui.imageio")) {
        g_damaged = true;
        return;
    }
    if (g_previous) g_previous(type, context, message);
}

}  // namespace

std::optional<CardPhoto> QtPhotoReader::Read(const std::string& file, int width, int height,
                                             std::string& error) {
    const QString path = QString::fromStdString(file);
    const std::string name = QFileInfo(path).fileName().toStdString();
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (!reader.canRead()) {
        error = "不是能读取的图片文件：" + name;
        return std::nullopt;
    }
    const QSize claimed = reader.size();
    if (claimed.isValid() &&
        static_cast<double>(claimed.width()) * claimed.height() > kMaxPhotoPixels) {
        error = "图片太大（" + std::to_string(claimed.width()) + "×" +
                std::to_string(claimed.height()) + "像素），最多一亿像素：" + name;
        return std::nullopt;
    }
    // Decoded no larger than needed to cover the stage (twice over, for the zoom); the reader
    // scales before it turns the image, so a turned photo's sides swap here.
    if (claimed.isValid()) {
        const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
        const double coverWidth = 2.0 * (turned ? height : width);
        const double coverHeight = 2.0 * (turned ? width : height);
        const double scale = std::max(coverWidth / claimed.width(), coverHeight / claimed.height());
        if (scale < 1)
            reader.setScaledSize(QSize(static_cast<int>(std::ceil(claimed.width() * scale)),
                                       static_cast<int>(std::ceil(claimed.height() * scale))));
    }
    g_damaged = false;
    g_previous = qInstallMessageHandler(NoteDamage);
    QImage image = reader.read();
    qInstallMessageHandler(g_previous);
    g_previous = nullptr;
    if (image.isNull() || g_damaged) {
        error = "图片已损坏，无法读取：" + name;
        return std::nullopt;
    }
    image = image.scaled(width, height, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_RGB888);
    const int left = (image.width() - width) / 2;
    const int top = (image.height() - height) / 2;
    CardPhoto photo{width, height, {}};
    photo.rgb.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (int y = 0; y < height; ++y) {
        const uchar* row = image.constScanLine(top + y) + 3 * left;
        photo.rgb.insert(photo.rgb.end(), row, row + 3 * width);
    }
    return photo;
}

}  // namespace velmora
