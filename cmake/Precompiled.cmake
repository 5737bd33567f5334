# Precompiled headers: the Qt, standard library, SQLite and GoogleTest headers
# that most files of a target include, parsed once per target (or once per
# group of targets built with the same flags) instead of once per file.
# Only third-party headers go in: a change to our own headers must never
# rebuild a precompiled header.
option(BREVANT_PCH "Precompile the Qt, SQLite and GoogleTest headers" ON)

set(BREVANT_PCH_CORE
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QFuture>
  <QHash> <QJsonArray> <QJsonDocument> <QJsonObject> <QJsonValue> <QList> <QLocale>
  <QMetaType> <QMutex> <QObject> <QPointer> <QPromise> <QRegularExpression> <QSet>
  <QString> <QStringList> <QTimeZone> <QUrl> <QUuid> <QVariant> <QVariantMap>
  <algorithm> <atomic> <cmath> <exception> <functional> <limits> <memory> <mutex>
  <optional> <utility> <vector>)
set(BREVANT_PCH_WIDGETS
  <QApplication> <QDialog> <QEvent> <QKeyEvent> <QLabel> <QPainter> <QPainterPath>
  <QPushButton> <QVBoxLayout> <QWidget>)
set(BREVANT_PCH_TESTS
  <QSignalSpy> <QTemporaryDir> <QTest> <QThread> <gtest/gtest.h>)

# brevant_precompile(<target> <kind>...): gives <target> a precompiled header
# of the lists named by the kinds (core, sqlite, widgets, tests).
function(brevant_precompile target)
  if(NOT BREVANT_PCH)
    return()
  endif()
  set(headers ${BREVANT_PCH_CORE})
  foreach(kind IN LISTS ARGN)
    if(kind STREQUAL "sqlite")
      list(APPEND headers <sqlite3.h>)
    elseif(kind STREQUAL "widgets")
      list(APPEND headers ${BREVANT_PCH_WIDGETS})
    elseif(kind STREQUAL "tests")
      list(APPEND headers ${BREVANT_PCH_TESTS})
    else()
      message(FATAL_ERROR "brevant_precompile: unknown kind ${kind}")
    endif()
  endforeach()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# brevant_reuse_precompiled(<target> <from>): <target> uses the precompiled
# header of <from>, which must be built with the same compiler flags.
function(brevant_reuse_precompiled target from)
  if(NOT BREVANT_PCH)
    return()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${from})
endfunction()
