#include "core/services/Loggable.h"

#include <QByteArray>
#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QtConcurrent/QtConcurrentRun>

#include <cxxabi.h>
#include <cstdlib>
#include <memory>

namespace {

QString categoryText(LogCategory c) {
    switch (c) {
    case LogCategory::navigation: return QStringLiteral("Navigation");
    case LogCategory::taskMovement: return QStringLiteral("TaskMovement");
    case LogCategory::focusControl: return QStringLiteral("FocusControl");
    case LogCategory::dragDrop: return QStringLiteral("DragDrop");
    case LogCategory::swimlanes: return QStringLiteral("Swimlanes");
    case LogCategory::columns: return QStringLiteral("Columns");
    case LogCategory::general: return QStringLiteral("General");
    }
    return QStringLiteral("General");
}

// Qt logging categories live as long as the process; one per adopting type.
QLoggingCategory& categoryFor(const QString& typeName) {
    static QMutex mutex;
    static QHash<QString, QLoggingCategory*> categories;
    static QHash<QString, QByteArray*> names;
    QMutexLocker lock(&mutex);
    auto it = categories.find(typeName);
    if (it != categories.end()) return **it;
    auto* name = new QByteArray(QByteArrayLiteral("net.maelbrook.apps.Brevant.") + typeName.toUtf8());
    names.insert(typeName, name);
    auto* category = new QLoggingCategory(name->constData(), QtDebugMsg);
    categories.insert(typeName, category);
    return *category;
}

}  // namespace

namespace logging {

QString typeNameOf(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     std::free);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled.get() : type.name());
    const int lt = name.indexOf(QLatin1Char('<'));
    const int sep = name.lastIndexOf(QStringLiteral("::"), lt < 0 ? -1 : lt);
    if (sep >= 0) name = name.mid(sep + 2);
    return name;
}

void log(LogOperation operation, const QString& typeName, const QString& message, LogCategory category,
         const char* file, const char* function, int line) {
    QLoggingCategory& cat = categoryFor(typeName);
    const QString text = QStringLiteral("[%1] %2 [%3:%4]")
                             .arg(categoryText(category), message, QString::fromUtf8(file))
                             .arg(line);
    switch (operation) {
    case LogOperation::debug:
        if (cat.isDebugEnabled()) QMessageLogger(file, line, function, cat.categoryName()).debug("%s", qPrintable(text));
        break;
    case LogOperation::info:
    case LogOperation::notice:
        if (cat.isInfoEnabled()) QMessageLogger(file, line, function, cat.categoryName()).info("%s", qPrintable(text));
        break;
    case LogOperation::warning:
    case LogOperation::error:
        if (cat.isCriticalEnabled())
            QMessageLogger(file, line, function, cat.categoryName()).critical("%s", qPrintable(text));
        break;
    }
}

QFuture<void> logAsync(const QString& typeName, const QString& message, LogCategory category, const char* file,
                       const char* function, int line) {
    return QtConcurrent::run([=] { log(LogOperation::error, typeName, message, category, file, function, line); });
}

}  // namespace logging
