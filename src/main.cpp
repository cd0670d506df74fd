#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QUrl>
#include <cstdio>

// The module is linked statically; its qrc files live under the module URI.
static const char* const mainQml = "qrc:/Varn/Main.qml";

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("VARN"));
    QGuiApplication::setOrganizationName(QStringLiteral("orvane"));
    QQuickStyle::setStyle(QStringLiteral("Material"));

    QQmlApplicationEngine engine;
    engine.load(QUrl(QString::fromLatin1(mainQml)));
    if (engine.rootObjects().isEmpty()) {
        // The engine has already printed the QML errors; say which file failed and why we stop.
        std::fprintf(stderr, "varn: could not load the user interface (%s)\n", mainQml);
        return 1;
    }
    return QGuiApplication::exec();
}
