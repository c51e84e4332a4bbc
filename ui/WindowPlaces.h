// Window sizes and places kept across starts in the settings, one entry per kind of window. A
// window without an entry keeps its designed size and place.
#pragma once
#include <QString>

class QWidget;

namespace quillet {

// Puts the window where it was last (or only gives it its last size); false when nothing was
// kept for `key`.
bool RestorePlace(QWidget& window, const QString& key, bool sizeOnly = false);
void KeepPlace(const QWidget& window, const QString& key);

}  // namespace quillet
