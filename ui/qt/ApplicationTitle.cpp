#include "ui/qt/ApplicationTitle.h"

#include <algorithm>

namespace kup::ui {

QString ApplicationTitle(const QString& programPath) {
  // Either separator: a Windows path may reach us in either spelling.
  const qsizetype slash = std::max(programPath.lastIndexOf(u'/'), programPath.lastIndexOf(u'\\'));
  QString name = programPath.mid(slash + 1);
  const qsizetype dot = name.indexOf(u'.');
  if (dot >= 0) name.truncate(dot);
  if (name.isEmpty()) return name;
  return name.left(1) + name.mid(1).toLower();
}

}  // namespace kup::ui
