#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Outbridge"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Outbridge"));
    window.resize(900, 600);
    window.show();
    return app.exec();
}
