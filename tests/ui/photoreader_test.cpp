#include "ui/photoreader.h"

#include <zlib.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QTest>

#include "support/tempdir.h"

namespace velmora::test {

// Photos as the card maker reads them: upright, at the stage's size, and bad files refused
// before they cost memory.
class PhotoReaderTest : public QObject {
    Q_OBJECT

  private:
    TempDir m_folder;

    std::string Path(const char* name) { return (m_folder.path() / name).string(); }

    std::string Jpeg(const QImage& image) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 90);
        return bytes.toStdString();
    }

    // A PNG whose header claims `side` x `side` pixels, with one small row of data.
    static std::string ClaimingPng(uint32_t side) {
        const auto chunk = [](const std::string& type, const std::string& data) {
            std::string out;
            for (int shift : {24, 16, 8, 0})
                out += static_cast<char>((data.size() >> shift) & 0xff);
            out += type + data;
            uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4);
            crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()),
                        static_cast<uInt>(data.size()));
            for (int shift : {24, 16, 8, 0}) out += static_cast<char>((crc >> shift) & 0xff);
            return out;
        };
        std::string header;
        for (uint32_t value : {side, side})
            for (int shift : {24, 16, 8, 0}) header += static_cast<char>((value >> shift) & 0xff);
        header += std::string("\x08\x02\x00\x00\x00", 5);
        return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) +
               chunk("IDAT", std::string("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9)) +
               chunk("IEND", "");
    }

  private slots:
    void badFilesAreRefusedWithWhy() {
        QImage photo(640, 480, QImage::Format_RGB32);
        photo.fill(QColor(10, 200, 10));
        const std::string jpeg = Jpeg(photo);
        m_folder.Write("text.jpg", "a letter, not a photo");
        m_folder.Write("cut.jpg", jpeg.substr(0, jpeg.size() / 2));
        std::string changed = jpeg;
        for (size_t i = jpeg.size() / 2; i < jpeg.size() / 2 + 64; ++i) changed[i] = '\xff';
        m_folder.Write("changed.jpg", changed);
        m_folder.Write("bomb.png", ClaimingPng(20000));
        const struct {
            const char* file;
            const char* error;
        } cases[] = {
            {"text.jpg", "不是能读取的图片文件：text.jpg"},
            {"cut.jpg", "图片已损坏，无法读取：cut.jpg"},
            {"changed.jpg", "图片已损坏，无法读取：changed.jpg"},
            {"bomb.png", "图片太大（20000×20000像素），最多一亿像素：bomb.png"},
            {"missing.jpg", "不是能读取的图片文件：missing.jpg"},
        };
        QtPhotoReader reader;
        for (const auto& c : cases) {
            std::string error;
            QVERIFY2(!reader.Read(Path(c.file), 550, 400, error), c.file);
            QCOMPARE(error, std::string(c.error));
        }
    }

    void aPhotoFillsTheStageUprightAndCentred() {
        // A large JPEG, its left half red and right half blue, is read at the stage's size.
        QImage photo(4000, 2000, QImage::Format_RGB32);
        photo.fill(Qt::red);
        for (int y = 0; y < 2000; ++y)
            for (int x = 2000; x < 4000; ++x) photo.setPixelColor(x, y, Qt::blue);
        m_folder.Write("wide.jpg", Jpeg(photo));
        // A PNG stored 200 wide and 400 high with a green top, turned a quarter clockwise by
        // its orientation: shown 400 wide with the green down its right side.
        QImage tall(200, 400, QImage::Format_RGB32);
        tall.fill(Qt::white);
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 200; ++x) tall.setPixelColor(x, y, Qt::green);
        QImageWriter writer(QString::fromStdString(Path("turned.jpg")));
        writer.setTransformation(QImageIOHandler::TransformationRotate90);
        QVERIFY(writer.write(tall));

        QtPhotoReader reader;
        std::string error;
        const auto wide = reader.Read(Path("wide.jpg"), 400, 300, error);
        QVERIFY2(wide, error.c_str());
        QCOMPARE(wide->width, 400);
        QCOMPARE(wide->height, 300);
        QCOMPARE(wide->rgb.size(), size_t{400 * 300 * 3});
        // Cropped at the sides, not squeezed: the middle is where red meets blue.
        const auto at = [](const CardPhoto& p, int x, int y) {
            const uint8_t* rgb = p.rgb.data() + 3 * (y * p.width + x);
            return QColor(rgb[0], rgb[1], rgb[2]);
        };
        QVERIFY(at(*wide, 190, 150).red() > 200);
        QVERIFY(at(*wide, 210, 150).blue() > 200);
        const auto turned = reader.Read(Path("turned.jpg"), 400, 200, error);
        QVERIFY2(turned, error.c_str());
        QVERIFY(at(*turned, 395, 100).green() > 200 && at(*turned, 395, 100).red() < 80);
        QVERIFY(at(*turned, 5, 100).red() > 200);
    }
};

}  // namespace velmora::test

QTEST_GUILESS_MAIN(velmora::test::PhotoReaderTest)
#include "photoreader_test.moc"
