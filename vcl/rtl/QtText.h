// Texts between the class library's String (UTF-8) and Qt's QString, for the code that talks to Qt.
#pragma once

#include "vcl/rtl/SysUtils.h"

#include <QString>

inline QString ToQString(const String& s) { return QString::fromStdString(s); }
inline String FromQString(const QString& s) { return s.toStdString(); }
