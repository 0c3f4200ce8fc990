/*
 * Hands the path to the shared title rule as UTF-8 and converts the result back.
 */
#include "ui/qt/ApplicationTitle.h"

#include "ui/form/Application.h"

namespace kup::ui {

QString ApplicationTitle(const QString& programPath) {
  return QString::fromStdString(form::ApplicationTitle(programPath.toStdString(), form::LowerAsciiLetters));
}

}  // namespace kup::ui
