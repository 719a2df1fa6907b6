// window_grab: writes a rectangle of the X screen, as it shows now, as a
// binary PPM (P6), for the end-to-end scripts to compare pixels with.
//
//   window_grab X Y WIDTH HEIGHT OUT.ppm     (root window coordinates)
//
// Exit code 0 when the file was written.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: window_grab X Y WIDTH HEIGHT OUT.ppm\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    const int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
    const int width = std::atoi(argv[3]), height = std::atoi(argv[4]);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || width <= 0 || height <= 0) return 1;
    const QImage image = screen->grabWindow(0, x, y, width, height).toImage().convertToFormat(QImage::Format_RGB888);
    if (image.width() != width || image.height() != height) return 1;
    std::ofstream out(argv[5], std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    for (int row = 0; row < height; ++row)
        out.write(reinterpret_cast<const char*>(image.constScanLine(row)), static_cast<std::streamsize>(width) * 3);
    return out ? 0 : 1;
}
