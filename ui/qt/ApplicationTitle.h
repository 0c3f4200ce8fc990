#pragma once
// The application's title (form::ApplicationTitle's rule) for a path as Qt spells it.
#include <QString>

namespace kup::ui {

QString ApplicationTitle(const QString& programPath);

}  // namespace kup::ui
