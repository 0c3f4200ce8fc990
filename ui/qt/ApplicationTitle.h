#pragma once
// The application's title (form::ApplicationTitle's rule) for a path as Qt spells it: in
// UTF-8, so only A to Z are lowered.
#include <QString>

namespace kup::ui {

QString ApplicationTitle(const QString& programPath);

}  // namespace kup::ui
