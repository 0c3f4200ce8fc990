#pragma once
// The application's title, taken from the program file's name: no directory, nothing from
// the first "." on, every character after the first in lower case ("KUP.EXE" gives "Kup").
#include <QString>

namespace kup::ui {

QString ApplicationTitle(const QString& programPath);

}  // namespace kup::ui
