// tobrel_skin_host ARCHIVE: shows a window wearing the skin of ARCHIVE, as the file module's window
// wears it, for the tests that drive the frame on an X server of their own. Prints "shown" once the
// window is on the screen, then its X window id; answers each line "geometry" on its input with
// "X Y WIDTH HEIGHT" as Qt sees the window.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#include "filetransfer/ui/SkinManager.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tobrel_skin_host ARCHIVE\n");
        return 2;
    }
    QWidget window;
    window.setWindowTitle(QStringLiteral("tobrel-skin-host"));
    rurovaz::tobrel::TSkinManager skin(&window);
    if (!skin.Load(argv[1], "CP949")) return 1;
    window.move(100, 100);
    window.show();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        std::string line;
        if (!std::getline(std::cin, line)) {
            QApplication::quit();
            return;
        }
        if (line == "geometry") {
            const QRect g = window.geometry();
            std::printf("%d %d %d %d\n", g.x(), g.y(), g.width(), g.height());
            std::fflush(stdout);
        }
    });
    QMetaObject::invokeMethod(
        &window,
        [&window] {
            std::printf("shown\n%llu\n", static_cast<unsigned long long>(window.winId()));
            std::fflush(stdout);
        },
        Qt::QueuedConnection);
    return app.exec();
}
