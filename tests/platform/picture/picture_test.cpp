// Picture recognition and decoding: the kind table, each format's size and
// pixels on small fixtures (tests/data/pictures, written by
// make_fixtures.py there), the icon image choice, transparency, the
// should-fail files of tests/data/pictures/malformed, and how much of a
// chosen file is read.
#include "platform/picture/picture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "platform/files.h"

namespace {

using platform::picture::decode;
using platform::picture::Kind;
using platform::picture::sniff;
using Bytes = std::vector<unsigned char>;

constexpr uint32_t white = 0x00FFFFFF;
constexpr QRgb transparent = 0;

const QString pictures = QStringLiteral(TEST_DATA_DIR "/pictures/");

Bytes read_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = file.readAll();
    return Bytes(all.begin(), all.end());
}

Bytes fixture(const char* name) {
    Bytes bytes = read_file(pictures + QString::fromUtf8(name));
    EXPECT_FALSE(bytes.empty()) << "missing fixture " << name;
    return bytes;
}

QImage decode_bytes(const Bytes& bytes, uint32_t back = white) {
    return decode(bytes.data(), bytes.size(), back);
}

std::string hex(QRgb c) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", c);
    return text;
}

// ------------------------------------------------------------ recognition

struct SniffCase {
    const char* what;
    Bytes bytes;
    Kind kind;
};

TEST(PictureSniff, FirstEightBytesDecideTheKind) {
    const std::vector<SniffCase> cases = {
        {"BMP", {0x42, 0x4D, 0, 0, 0, 0, 0, 0}, Kind::bmp},
        {"JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F'}, Kind::jpeg},
        {"PNG", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, Kind::png},
        {"PNG by its first four bytes", {0x89, 'P', 'N', 'G', 0, 0, 0, 0}, Kind::png},
        {"icon, one image", {0, 0, 1, 0, 1, 0, 0, 0}, Kind::icon},
        {"icon, 256 images (count's high byte)", {0, 0, 1, 0, 0, 1, 0, 0}, Kind::icon},
        {"icon without images", {0, 0, 1, 0, 0, 0, 16, 16}, Kind::none},
        {"cursor", {0, 0, 2, 0, 2, 0, 0, 0}, Kind::cursor},
        {"cursor without images", {0, 0, 2, 0, 0, 0, 0, 0}, Kind::none},
        {"directory of type 3", {0, 0, 3, 0, 1, 0, 0, 0}, Kind::none},
        {"GIF87a", {'G', 'I', 'F', '8', '7', 'a', 1, 0}, Kind::gif},
        {"GIF89a", {'G', 'I', 'F', '8', '9', 'a', 1, 0}, Kind::gif},
        {"GIF88a", {'G', 'I', 'F', '8', '8', 'a', 1, 0}, Kind::none},
        {"GIF89b", {'G', 'I', 'F', '8', '9', 'b', 1, 0}, Kind::none},
        {"PCX 8-bit, version 0", {0x0A, 0, 1, 8, 0, 0, 0, 0}, Kind::pcx8},
        {"PCX 8-bit, version 5", {0x0A, 5, 1, 8, 0, 0, 0, 0}, Kind::pcx8},
        {"PCX 8-bit, version 6", {0x0A, 6, 1, 8, 0, 0, 0, 0}, Kind::none},
        {"PCX 8-bit, not run-length coded", {0x0A, 5, 0, 8, 0, 0, 0, 0}, Kind::none},
        {"PCX 1-bit, version 3", {0x0A, 3, 1, 1, 0, 0, 0, 0}, Kind::pcx1},
        {"PCX 1-bit, version 5", {0x0A, 5, 1, 1, 0, 0, 0, 0}, Kind::none},
        {"PCX 1-bit, version 2", {0x0A, 2, 1, 1, 0, 0, 0, 0}, Kind::none},
        {"PCX 4-bit", {0x0A, 5, 1, 4, 0, 0, 0, 0}, Kind::none},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o'}, Kind::none},
        {"seven bytes of a BMP", {0x42, 0x4D, 0, 0, 0, 0, 0}, Kind::none},
        {"seven bytes of a PNG", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A}, Kind::none},
        {"empty", {}, Kind::none},
    };
    for (const SniffCase& c : cases)
        EXPECT_EQ(sniff(c.bytes.data(), c.bytes.size()), c.kind) << c.what;
    EXPECT_EQ(sniff(nullptr, 0), Kind::none);
}

TEST(PictureSniff, ContentDecidesNotTheName) {
    const Bytes text = fixture("malformed/text_named.png");
    EXPECT_EQ(sniff(text.data(), text.size()), Kind::none);
    EXPECT_TRUE(decode_bytes(text).isNull());
    const Bytes bmp = fixture("bmp24_3x2.bmp");
    EXPECT_EQ(sniff(bmp.data(), bmp.size()), Kind::bmp);
}

// ------------------------------------------------------------ decoding

struct Pixel {
    int x, y;
    QRgb argb;
};

struct DecodeCase {
    const char* file;
    int width, height;
    std::vector<Pixel> pixels;
    int tolerance;  // per channel, for lossy formats
};

void expect_picture(const DecodeCase& c, uint32_t back = white) {
    SCOPED_TRACE(c.file);
    const QImage image = decode_bytes(fixture(c.file), back);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.format(), QImage::Format_ARGB32);
    EXPECT_EQ(image.width(), c.width);
    EXPECT_EQ(image.height(), c.height);
    for (const Pixel& p : c.pixels) {
        const QRgb got = image.pixel(p.x, p.y);
        const int channels[4][2] = {{qRed(got), qRed(p.argb)},
                                    {qGreen(got), qGreen(p.argb)},
                                    {qBlue(got), qBlue(p.argb)},
                                    {qAlpha(got), qAlpha(p.argb)}};
        bool close = true;
        for (const auto& ch : channels)
            close = close && std::abs(ch[0] - ch[1]) <= c.tolerance;
        // Fully transparent pixels may carry any colour.
        if (qAlpha(p.argb) == 0 && qAlpha(got) == 0)
            close = true;
        EXPECT_TRUE(close) << "pixel (" << p.x << ", " << p.y << ") is " << hex(got)
                           << ", expected " << hex(p.argb);
    }
}

const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255);
const QRgb black = qRgb(0, 0, 0), white_px = qRgb(255, 255, 255);

TEST(PictureDecode, Bmp) {
    const QRgb core_color = qRgb(0xC0, 0x80, 0x40);
    const std::vector<DecodeCase> cases = {
        {"bmp24_3x2.bmp", 3, 2,
         {{0, 0, red}, {1, 0, green}, {2, 0, blue}, {0, 1, white_px}, {1, 1, black},
          {2, 1, qRgb(128, 128, 128)}}, 0},
        // Top-down rows; index 7 is beyond the three colours: black.
        {"bmp8_topdown_short_palette.bmp", 4, 2,
         {{0, 0, red}, {1, 0, green}, {2, 0, blue}, {3, 0, black}, {0, 1, blue}, {3, 1, red}}, 0},
        {"bmp4_3x1.bmp", 3, 1,
         {{0, 0, qRgb(0, 0, 255)}, {1, 0, qRgb(240, 0, 15)}, {2, 0, qRgb(128, 0, 127)}}, 0},
        // 12-byte core header, three-byte colours, a row of 10 bits.
        {"bmp1_core_10x2.bmp", 10, 2,
         {{0, 0, core_color}, {1, 0, black}, {7, 0, black}, {8, 0, core_color}, {9, 0, core_color},
          {1, 1, core_color}, {9, 1, core_color}}, 0},
        // The fourth byte of a plain 32-bit bitmap is not alpha.
        {"bmp32_2x1.bmp", 2, 1, {{0, 0, qRgb(30, 20, 10)}, {1, 0, qRgb(60, 50, 40)}}, 0},
        {"bmp32_bitfields_2x1.bmp", 2, 1, {{0, 0, qRgb(200, 100, 50)}, {1, 0, qRgb(1, 2, 3)}}, 0},
    };
    for (const DecodeCase& c : cases)
        expect_picture(c);
}

TEST(PictureDecode, Jpeg) {
    const QRgb grey = qRgb(128, 128, 128);
    const std::vector<DecodeCase> cases = {
        {"jpeg_rgb_16x8.jpg", 16, 8, {{3, 3, red}, {12, 4, blue}}, 8},
        {"jpeg_progressive_16x8.jpg", 16, 8, {{3, 3, red}, {12, 4, blue}}, 8},
        {"jpeg_grey_8x8.jpg", 8, 8, {{0, 0, grey}, {4, 4, grey}}, 2},
        {"jpeg_cmyk_8x8.jpg", 8, 8, {{4, 4, red}}, 8},
    };
    for (const DecodeCase& c : cases)
        expect_picture(c);

    // Greyscale is spread to three equal channels.
    const QImage image = decode_bytes(fixture("jpeg_grey_8x8.jpg"));
    ASSERT_FALSE(image.isNull());
    const QRgb p = image.pixel(5, 5);
    EXPECT_EQ(qRed(p), qGreen(p));
    EXPECT_EQ(qGreen(p), qBlue(p));
}

TEST(PictureDecode, PngIsBlendedOverTheBackgroundColour) {
    // Opaque red, transparent green, blue at alpha 128, opaque white.
    const std::vector<Pixel> over_white = {
        {0, 0, red}, {1, 0, white_px}, {0, 1, qRgb(127, 127, 255)}, {1, 1, white_px}};
    expect_picture({"png_rgba_2x2.png", 2, 2, over_white, 0}, white);

    // 0x00BBGGRR: red 0x99 is the low byte.
    const uint32_t back = 0x00336699;
    const std::vector<Pixel> over_colour = {
        {0, 0, red}, {1, 0, qRgb(0x99, 0x66, 0x33)}, {0, 1, qRgb(76, 51, 153)}, {1, 1, white_px}};
    expect_picture({"png_rgba_2x2.png", 2, 2, over_colour, 0}, back);

    // Palette with a transparent entry.
    expect_picture({"png_palette_trns_3x1.png", 3, 1,
                    {{0, 0, qRgb(10, 20, 30)}, {1, 0, qRgb(0x99, 0x66, 0x33)}, {2, 0, qRgb(10, 20, 30)}},
                    0},
                   back);
}

TEST(PictureDecode, IconShowsOneImageThroughItsMask) {
    const std::vector<DecodeCase> cases = {
        // Entries: 16 wide with 16 colours, 32 wide with 2 colours, 32 wide
        // with 16 colours (the one shown, blue); the mask clears its
        // top-left 8 x 8 corner.
        {"icon_third_qualifies.ico", 32, 32,
         {{0, 0, transparent}, {7, 7, transparent}, {8, 7, blue}, {7, 8, blue}, {31, 31, blue}}, 0},
        // Entries: 32 wide with colour byte 0 (256 colours, never
        // preferred), 32 wide with colour byte 15, then 16 wide: none
        // qualifies, the last is shown.
        {"icon_none_qualifies.ico", 16, 16, {{0, 0, qRgb(0, 128, 0)}, {15, 15, qRgb(0, 128, 0)}}, 0},
        // 32-bit with alpha: the alpha decides, the mask (all set) is unused.
        {"icon_32bit_alpha_4x2.ico", 4, 2,
         {{0, 0, red}, {1, 0, transparent}, {2, 0, qRgba(0, 0, 255, 128)}, {3, 0, qRgb(9, 9, 9)},
          {0, 1, white_px}}, 0},
        // 32-bit with alpha zero throughout: the mask decides.
        {"icon_32bit_no_alpha_4x2.ico", 4, 2,
         {{0, 0, transparent}, {1, 0, red}, {2, 0, red}, {3, 0, transparent}, {0, 1, green}, {3, 1, green}},
         0},
        // An embedded PNG keeps its alpha (not blended over the background).
        {"icon_png_2x1.ico", 2, 1, {{0, 0, red}, {1, 0, transparent}}, 0},
        // Cursors are read as icons: white left half, masked right half.
        {"cursor_8x4.cur", 8, 4, {{0, 0, white_px}, {3, 3, white_px}, {4, 0, transparent}, {7, 3, transparent}},
         0},
    };
    for (const DecodeCase& c : cases)
        expect_picture(c);
}

// An icon whose directory entries carry the given width and colour-count
// bytes; image i is a 24-bit bitmap of (i + 1) x 1 pixels, so the decoded
// width tells which one was chosen.
Bytes icon_with_entries(const std::vector<std::pair<int, int>>& entries) {
    Bytes file = {0, 0, 1, 0, static_cast<unsigned char>(entries.size()), 0};
    auto put32 = [](Bytes& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    Bytes images;
    const size_t first = 6 + 16 * entries.size();
    for (size_t i = 0; i < entries.size(); ++i) {
        const int width = static_cast<int>(i) + 1;
        const size_t color_row = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
        Bytes dib(40 + color_row + 4, 0);
        put32(dib, 0, 40);
        put32(dib, 4, width);
        put32(dib, 8, 2);  // one colour row, one mask row
        dib[12] = 1;
        dib[14] = 24;
        Bytes entry(16, 0);
        entry[0] = static_cast<unsigned char>(entries[i].first);
        entry[1] = 1;
        entry[2] = static_cast<unsigned char>(entries[i].second);
        put32(entry, 8, static_cast<uint32_t>(dib.size()));
        put32(entry, 12, static_cast<uint32_t>(first + images.size()));
        file.insert(file.end(), entry.begin(), entry.end());
        images.insert(images.end(), dib.begin(), dib.end());
    }
    file.insert(file.end(), images.begin(), images.end());
    return file;
}

TEST(PictureDecode, IconChoiceByWidthAndColourCountBytes) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> entries;  // width byte, colour-count byte
        int chosen;
    } const cases[] = {
        {"the first qualifying", {{32, 16}, {32, 16}}, 0},
        {"after narrower and wider ones", {{16, 16}, {48, 16}, {0, 16}, {32, 16}, {32, 16}}, 3},
        {"after one with too few colours", {{32, 2}, {32, 15}, {32, 16}}, 2},
        {"colour byte 0 never qualifies", {{32, 0}, {16, 16}, {48, 16}}, 2},
        {"none qualifies: the last", {{64, 16}, {32, 15}, {31, 255}}, 2},
        {"a single entry", {{16, 0}}, 0},
        {"255 colours", {{16, 16}, {32, 255}, {16, 16}}, 1},
    };
    for (const Case& c : cases) {
        const QImage image = decode_bytes(icon_with_entries(c.entries));
        ASSERT_FALSE(image.isNull()) << c.what;
        EXPECT_EQ(image.width(), c.chosen + 1) << c.what;
    }
}

TEST(PictureDecode, GifFirstImageOnItsScreen) {
    const std::vector<DecodeCase> cases = {
        // 4 x 3 screen; the first image (2 x 2 at (1, 1)) has index 0 red, 1
        // transparent, 3 beyond the two-colour map (black). The second
        // image, blue all over, is not shown.
        {"gif_first_image_4x3.gif", 4, 3,
         {{0, 0, transparent}, {3, 0, transparent}, {0, 2, transparent}, {1, 1, red},
          {2, 1, transparent}, {1, 2, black}, {2, 2, red}, {3, 2, transparent}}, 0},
        // Interlaced rows with a local map: row y has colour y % 4.
        {"gif87_interlaced_1x10.gif", 1, 10,
         {{0, 0, black}, {0, 1, red}, {0, 2, green}, {0, 3, blue}, {0, 4, black}, {0, 5, red},
          {0, 6, green}, {0, 7, blue}, {0, 8, black}, {0, 9, red}}, 0},
    };
    for (const DecodeCase& c : cases)
        expect_picture(c);
}

TEST(PictureDecode, Pcx) {
    // Palette entry i is (i, 255 - i, 7i mod 256).
    auto entry = [](int i) { return qRgb(i, 255 - i, (7 * i) & 0xFF); };
    const std::vector<DecodeCase> cases = {
        // Corner at (10, 20), 5 x 2, rows stored 6 bytes wide; a run goes on
        // from row 0 into row 1.
        {"pcx8_5x2.pcx", 5, 2,
         {{0, 0, entry(1)}, {1, 0, entry(2)}, {2, 0, entry(0xC5)}, {3, 0, entry(3)}, {4, 0, entry(3)},
          {0, 1, entry(3)}, {1, 1, entry(9)}, {4, 1, entry(9)}}, 0},
        // 1-bit: 0 black, 1 white.
        {"pcx1_10x2.pcx", 10, 2,
         {{0, 0, white_px}, {1, 0, black}, {7, 0, black}, {8, 0, white_px}, {9, 0, white_px},
          {0, 1, black}, {8, 1, black}, {9, 1, white_px}}, 0},
    };
    for (const DecodeCase& c : cases)
        expect_picture(c);
}

// A 1-bit PCX of the given size, all white, runs of 63 bytes.
Bytes white_pcx1(int width, int height) {
    Bytes file(128, 0);
    const int bytes_per_line = (width + 7) / 8;
    const unsigned char head[] = {0x0A, 3, 1, 1};
    std::copy(std::begin(head), std::end(head), file.begin());
    auto put16 = [&](size_t at, int v) {
        file[at] = static_cast<unsigned char>(v & 0xFF);
        file[at + 1] = static_cast<unsigned char>((v >> 8) & 0xFF);
    };
    put16(8, width - 1);
    put16(10, height - 1);
    file[65] = 1;
    put16(66, bytes_per_line);
    for (int y = 0; y < height; ++y)
        for (int left = bytes_per_line; left > 0;) {
            const int n = left < 63 ? left : 63;
            file.push_back(static_cast<unsigned char>(0xC0 | n));
            file.push_back(0xFF);
            left -= n;
        }
    return file;
}

TEST(PictureDecode, SizeCapsAreInclusive) {
    static_assert(platform::picture::max_side == 32768 && platform::picture::max_pixels == 40000000);
    struct Case {
        int width, height;
        bool decodes;
    } const cases[] = {
        {32768, 1, true}, {32769, 1, false}, {1, 32768, true}, {1, 32769, false},
        {8000, 5000, true}, {8001, 5000, false}, {8000, 5001, false},
    };
    for (const Case& c : cases) {
        const QImage image = decode_bytes(white_pcx1(c.width, c.height));
        EXPECT_EQ(!image.isNull(), c.decodes) << c.width << " x " << c.height;
        if (!image.isNull()) {
            EXPECT_EQ(image.pixel(c.width - 1, c.height - 1), white_px);
        }
    }
}

// ------------------------------------------------------------ bad files

QStringList files_in(const QString& folder) {
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

TEST(PictureDecode, EveryMalformedFileIsNoPicture) {
    const QString folder = pictures + QStringLiteral("malformed/");
    const QStringList names = files_in(folder);
    ASSERT_GE(names.size(), 40);
    for (const QString& name : names) {
        const Bytes bytes = read_file(folder + name);
        EXPECT_TRUE(decode_bytes(bytes).isNull()) << name.toStdString();
    }
}

// Cutting a good file anywhere gives no picture or a picture of the same
// size (the part a decoder does not need may be missing), never anything
// else.
TEST(PictureDecode, TruncatedGoodFilesNeverChangeSize) {
    for (const QString& name : files_in(pictures)) {
        if (name.endsWith(QStringLiteral(".py")))
            continue;
        const Bytes whole = read_file(pictures + name);
        const QImage full = decode_bytes(whole);
        ASSERT_FALSE(full.isNull()) << name.toStdString();
        for (size_t size = 0; size < whole.size(); ++size) {
            const QImage part = decode(whole.data(), size, white);
            if (!part.isNull()) {
                EXPECT_EQ(part.size(), full.size()) << name.toStdString() << " cut at " << size;
            }
        }
    }
}

// ------------------------------------------------------------ reading files

using platform::picture::read_limit;

// A file of `size` bytes that starts with `head`; the rest is a hole, so
// even a terabyte costs no disk.
std::string sparse_file(const QTemporaryDir& dir, const char* name, const Bytes& head, uint64_t size) {
    const std::string path = dir.filePath(QString::fromUtf8(name)).toStdString();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0) << path;
    EXPECT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0) << name;
    ::close(fd);
    return path;
}

// A file that does not start as a picture is refused after its first eight
// bytes, one longer than any picture of its kind from its size; only GIF,
// whose shown image comes first, is read up to its limit. The descriptor's
// position tells how much was read.
TEST(PictureFile, ReadsNoMoreThanThePictureCanNeed) {
    struct Case {
        const char* what;
        Bytes head;
        uint64_t size;
        uint64_t read, kept;
    };
    const Bytes zeros(8, 0), bmp{'B', 'M', 0, 0, 0, 0, 0, 0}, jpeg{0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F'};
    const Bytes gif{'G', 'I', 'F', '8', '9', 'a', 1, 0}, text{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o'};
    const uint64_t gib = uint64_t{1} << 30;
    const std::vector<Case> cases = {
        {"1 GiB of zeros", zeros, gib, 8, 0},
        {"text", text, 1 << 20, 8, 0},
        {"a BMP one byte longer than the largest", bmp, read_limit(Kind::bmp) + 1, 8, 0},
        {"a JPEG of 1 TiB", jpeg, gib << 10, 8, 0},
        {"a GIF longer than its limit", gif, read_limit(Kind::gif) + gib, read_limit(Kind::gif),
         read_limit(Kind::gif)},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = sparse_file(dir, "file", c.head, c.size);
        {
            const int fd = ::open(path.c_str(), O_RDONLY);
            ASSERT_GE(fd, 0);
            const platform::Bytes bytes = platform::read_picture_from(fd);
            EXPECT_EQ(static_cast<uint64_t>(::lseek(fd, 0, SEEK_CUR)), c.read);
            ::close(fd);
            EXPECT_EQ(bytes.size(), c.kept);
            if (!bytes.empty()) {
                EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8), c.head);
            }
        }
        EXPECT_EQ(platform::read_picture_file(path).size(), c.kept) << "by its path";
    }
}

// Every good fixture comes whole through the file reader and decodes.
TEST(PictureFile, PicturesAreReadWholeAndDecode) {
    for (const QString& name : files_in(pictures)) {
        if (name.endsWith(QStringLiteral(".py")))
            continue;
        SCOPED_TRACE(name.toStdString());
        const platform::Bytes bytes = platform::read_picture_file((pictures + name).toStdString());
        EXPECT_TRUE(Bytes(bytes.begin(), bytes.end()) == fixture(name.toUtf8().constData()));
        EXPECT_FALSE(decode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), white).isNull());
    }
}

// What is no regular file gives no picture, and at once: a FIFO without a
// writer would otherwise hold the caller (the GUI thread) until one comes.
TEST(PictureFile, NoRegularFileIsRead) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string fifo = dir.filePath(QStringLiteral("fifo.png")).toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string folder = dir.filePath(QStringLiteral("folder.png")).toStdString();
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string png_head("\x89PNG\r\n\x1a\n", 8);
    const std::pair<const char*, std::string> cases[] = {
        {"FIFO", fifo},
        {"directory", folder},
        {"endless device", "/dev/zero"},
        {"missing", dir.filePath(QStringLiteral("missing.png")).toStdString()},
        {"empty", sparse_file(dir, "empty.png", {}, 0)},
        {"seven bytes of a PNG", sparse_file(dir, "seven.png", Bytes(png_head.begin(), png_head.end() - 1), 7)},
        {"empty path", ""},
    };
    for (const auto& [what, path] : cases) {
        SCOPED_TRACE(what);
        auto read = std::async(std::launch::async, [path = path] { return platform::read_picture_file(path); });
        if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "still reading";
            ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));  // lets a reader held on the FIFO go
        }
        EXPECT_TRUE(read.get().empty());
    }
}

}  // namespace
