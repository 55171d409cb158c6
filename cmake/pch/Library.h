// Precompiled for every library target: third-party headers only, so that a project header that
// forgets to include another project header still fails to compile. A module's headers are taken
// only when the target can see them (its include paths come from what it links).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QLocale>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#if __has_include(<QNetworkReply>)
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#endif
#if __has_include(<QCoroTask>)
#include <QCoroTask>
#endif
#if __has_include(<QWidget>)
#include <QApplication>
#include <QColor>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#endif
#if __has_include(<QDBusConnection>)
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#endif
