// Writes the bundle info file of a packaged app:
//   pelorin-bundle-info OUTPUT ID VERSION BUILD
// The architecture is the one the app itself compares with a release's, from the same function.
#include "update/AppBundle.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: pelorin-bundle-info OUTPUT ID VERSION BUILD\n");
        return 2;
    }
    const QJsonObject info{
        {QStringLiteral("id"), QString::fromUtf8(argv[2])},
        {QStringLiteral("version"), QString::fromUtf8(argv[3])},
        {QStringLiteral("build"), QString::fromUtf8(argv[4])},
        {QStringLiteral("arch"), pelorin::AppBundle::buildArchitecture()},
    };
    QSaveFile file(QString::fromLocal8Bit(argv[1]));
    const QByteArray bytes = QJsonDocument(info).toJson();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        std::fprintf(stderr, "pelorin-bundle-info: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
